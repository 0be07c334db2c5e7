/*
 * Plays the page's half of a web view. Requests made in the page's name (messages, navigations,
 * panels, new windows) are checked or resolved here, then handed to the host web view, which
 * reaches the delegates. In the other direction, the host stores each loaded document through
 * setDocument and asks answer for the result of an evaluated script. The stored address is the
 * base for relative addresses, and the stored title answers "document.title". The helpers at the
 * top serve documentTitle, the trimming of scripts and the panels' completions.
 */
#include "os/web/Page.h"

#include <cctype>
#include <cstdint>

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/web/WebViewBase.h"

namespace os::web {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Position of `needle` (lower case) in `text`, case-insensitively, from `from`.
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  // The bound is a sum rather than a difference of sizes, so a `from` past the end ends the loop
  // at once instead of wrapping around.
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// A character reference's code point in UTF-8; one that names no character
// (NUL, a surrogate, past U+10FFFF) is written as U+FFFD.
void appendReferencedCharacter(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  os::appendUTF8(out, cp);
}

// Decodes the character references of a text ("&amp;", "&#39;", "&#x4e2d;").
// Unknown references stay as they are.
std::string decodeReferences(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> kNamed[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
  };
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    std::size_t semi = text.find(';', i);
    // Ten characters leave room for the longest plain forms: in "&#x10FFFF;" and "&#1114111;" the
    // semicolon is 9 past the ampersand. A stray ampersand in running text is thus not paired with
    // a distant semicolon.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += text[i++];
      continue;
    }
    std::string_view name = text.substr(i + 1, semi - i - 1);
    bool done = false;
    if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      bool valid = !digits.empty();
      for (char c : digits) {
        int v = std::isdigit(static_cast<unsigned char>(c))           ? c - '0'
                : hex && std::isxdigit(static_cast<unsigned char>(c)) ? lower(c) - 'a' + 10
                                                                      : -1;
        // Checked before the multiplication, so cp is at most 0x10FFFF there and 0x10FFFF * 16 +
        // 15 still fits 32 bits. For "&#x4e2d;" cp goes 0x4, 0x4E, 0x4E2, 0x4E2D.
        if (v < 0 || cp > 0x10FFFF) {
          valid = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
      }
      if (valid) {
        appendReferencedCharacter(out, cp);
        done = true;
      }
    } else {
      for (const auto& [key, value] : kNamed) {
        if (name == key) {
          out += value;
          done = true;
          break;
        }
      }
    }
    if (done) {
      i = semi + 1;
    } else {
      // Only the ampersand is copied, and scanning resumes right behind it: in "&&amp;" the first
      // try reads the name "&amp", which is unknown, and the second decodes "&amp;", giving "&&".
      out += text[i++];
    }
  }
  return out;
}

// The script without surrounding blanks and trailing semicolons.
std::string_view bareScript(std::string_view script) {
  while (!script.empty() && (isSpace(script.front()))) script.remove_prefix(1);
  // Blanks and semicolons go in any mix, so "document.title ; " becomes "document.title". The
  // result is a view into the argument and must not outlive it.
  while (!script.empty() && (isSpace(script.back()) || script.back() == ';'))
    script.remove_suffix(1);
  return script;
}

// Wraps a completion so it runs at most once.
template <typename... Args>
std::function<void(Args...)> onlyOnce(std::function<void(Args...)> fn) {
  // The flag is shared because copies of a std::function must count as one completion. It is set
  // before fn runs, so a call made from inside fn is ignored too.
  auto called = std::make_shared<bool>(false);
  return [called, fn = std::move(fn)](Args... args) {
    if (*called) return;
    *called = true;
    if (fn) fn(args...);
  };
}

}  // namespace

std::string documentTitle(std::string_view html) {
  std::size_t pos = 0;
  while (true) {
    std::size_t open = findNoCase(html, "<title", pos);
    if (open == std::string_view::npos) return "";
    std::size_t after = open + 6;
    // The character after the name must end it; otherwise "<titlebar>" would pass for a title. On
    // a mismatch the search goes on behind it.
    if (after < html.size() && (html[after] == '>' || isSpace(html[after]))) {
      std::size_t start = html.find('>', after);
      if (start == std::string_view::npos) return "";
      ++start;
      // Without a closing tag, the rest of the document is taken as the title.
      std::size_t end = findNoCase(html, "</title", start);
      std::string_view raw =
          html.substr(start, end == std::string_view::npos ? html.npos : end - start);
      // Decoding comes before collapsing, so a blank written as "&#10;" collapses as well. A
      // no-break space is not a blank for isSpace and stays.
      std::string decoded = decodeReferences(raw);
      std::string collapsed;
      bool space = false;
      for (char c : decoded) {
        if (isSpace(c)) {
          // A blank is only noted here and written before the next visible character, so leading
          // and trailing ones vanish: " A \n B " gives "A B".
          space = !collapsed.empty();
        } else {
          if (space) collapsed += ' ';
          space = false;
          collapsed += c;
        }
      }
      return collapsed;
    }
    pos = after;
  }
}

std::vector<UserScript> Page::userScripts() const { return host_.pageUserScripts(); }

void Page::answerScript(std::string script, os::Value result) {
  // Results and failures share one table, so the latest call for a script text replaces the
  // earlier one of either sort.
  answers_[std::move(script)] = ScriptAnswer::value(std::move(result));
}

void Page::failScript(std::string script, os::ErrorPtr error) {
  answers_[std::move(script)] = ScriptAnswer::failure(std::move(error));
}

ScriptAnswer Page::answer(const std::string& script) {
  std::optional<ScriptAnswer> result;
  if (responder_) {
    auto responder = responder_;  // the responder may replace itself
    result = responder(script);
  }
  if (!result) {
    // The table is matched on the untrimmed text: an answer for "f()" does not serve "f();". It is
    // read after the responder ran, so answers the responder adds before passing already count.
    auto it = answers_.find(script);
    if (it != answers_.end()) result = it->second;
  }
  if (!result) {
    std::string_view bare = bareScript(script);
    if (bare == "document.title") {
      result = ScriptAnswer::value(title_);
    } else if (bare == "navigator.userAgent") {
      result = ScriptAnswer::value(host_.userAgent());
    }
  }
  if (hook_) {
    // Copied as the responder is, since the hook may replace itself while running. The result is
    // already fixed, so answers the hook sets apply from the next evaluation.
    auto hook = hook_;
    hook(script);
  }
  return result ? *result : ScriptAnswer{};
}

// Replaces the document only: script answers, the responder, the hook and the recorded scripts
// carry over to the next load.
void Page::setDocument(os::URLPtr url, std::string body, std::string title) {
  hasDocument_ = true;
  url_ = std::move(url);
  body_ = std::move(body);
  title_ = std::move(title);
}

bool Page::postMessage(std::string_view name, os::Value body, std::optional<FrameInfo> frame) {
  // A body exactly 512 levels deep passes; 513 is dropped.
  if (body.nestingDepth(kMaxMessageNesting) > kMaxMessageNesting) {
    os::log("Page: message to \"%@\" dropped: its body is nested deeper than %zu levels",
            std::string(name), kMaxMessageNesting);
    return false;
  }
  return host_.pagePostMessage(name, std::move(body), std::move(frame));
}

bool Page::navigate(std::string_view address, NavigationType type,
                    std::function<void(bool)> decided) {
  os::URLPtr url = url_ ? os::URL::parse(address, url_) : os::URL::parse(address);
  if (!url) {
    os::log("Page: not an address: %@", std::string(address));
    if (decided) decided(false);
    return false;
  }
  return navigate(os::net::URLRequest(url), type, std::move(decided));
}

bool Page::navigate(const os::net::URLRequest& request, NavigationType type,
                    std::function<void(bool)> decided) {
  // On the heap because the host may call the completion after this function has returned, when a
  // local variable would be gone.
  auto outcome = std::make_shared<std::optional<bool>>();
  host_.navigate(request, type, WebViewBase::HistoryChange::Push, 0, true,
                 [outcome, decided = std::move(decided)](bool allowed) {
                   *outcome = allowed;
                   if (decided) decided(allowed);
                 });
  // No value yet means the decision is pending, which reads as false here; `decided` still hears
  // the real one later.
  return outcome->value_or(false);
}

void Page::alert(std::string message, std::function<void()> done, std::optional<FrameInfo> frame) {
  // The wrapper can be called even when `done` is empty, so the host gets a working completion in
  // either case.
  host_.pageAlert(std::move(message), onlyOnce<>(std::move(done)), std::move(frame));
}

void Page::confirm(std::string message, std::function<void(bool)> done,
                   std::optional<FrameInfo> frame) {
  host_.pageConfirm(std::move(message), onlyOnce<bool>(std::move(done)), std::move(frame));
}

void Page::prompt(std::string prompt, std::optional<std::string> defaultText,
                  std::function<void(std::optional<std::string>)> done,
                  std::optional<FrameInfo> frame) {
  host_.pagePrompt(std::move(prompt), std::move(defaultText),
                   onlyOnce<std::optional<std::string>>(std::move(done)), std::move(frame));
}

std::shared_ptr<WebView> Page::openWindow(std::string_view address, WindowFeatures features,
                                          std::optional<FrameInfo> frame) {
  os::URLPtr url = url_ ? os::URL::parse(address, url_) : os::URL::parse(address);
  // The host is not asked to open anything for an address that does not parse.
  if (!url) {
    os::log("Page: not an address: %@", std::string(address));
    return nullptr;
  }
  return host_.pageOpenWindow(os::net::URLRequest(url), std::move(features), std::move(frame));
}

void Page::setContentSize(os::ui::Size size) { host_.scrollView()->setContentSize(size); }

}  // namespace os::web

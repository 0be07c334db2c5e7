#include "tests/servers/GamePage.h"

#include <cstdint>

#include "os/base/Ascii.h"
#include "os/base/Strings.h"
#include "os/foundation/JSONSerialization.h"
#include "os/web/WebView.h"

namespace {

// n hex digits at body[i..]; -1 when not all are hex.
long readHex(std::string_view body, std::size_t i, std::size_t n) {
  if (i + n > body.size()) return -1;
  long value = 0;
  for (std::size_t k = 0; k < n; ++k) {
    int d = os::ascii::hexValue(body[i + k]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

bool startsWithLineSeparator(std::string_view body, std::size_t i) {
  return i + 2 < body.size() && static_cast<unsigned char>(body[i]) == 0xE2 &&
         static_cast<unsigned char>(body[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(body[i + 2]) == 0xA8 ||
          static_cast<unsigned char>(body[i + 2]) == 0xA9);
}

}  // namespace

GamePage::GamePage(std::shared_ptr<os::web::WebView> webView) : webView_(std::move(webView)) {
  webView_->page().setEvaluationHook([this](const std::string& script) { heard(script); });
}

GamePage::~GamePage() {
  if (webView_) webView_->page().setEvaluationHook(nullptr);
}

bool GamePage::post(std::string_view action, const os::Value& data) {
  os::Value message = os::Value::dict({{"action", std::string(action)}, {"data", data}});
  auto json = os::foundation::JSONSerialization::dataWithJSONObject(message);
  if (!json) return false;
  return postRaw(os::Value(std::string(json->begin(), json->end())));
}

bool GamePage::postRaw(const os::Value& body, std::string_view name) {
  return webView_->page().postMessage(name, body);
}

std::vector<os::Value> GamePage::replyJSON() const {
  std::vector<os::Value> out;
  for (const auto& reply : replies_) out.push_back(reply.json);
  return out;
}

std::vector<os::Value> GamePage::repliesWithAction(std::string_view action) const {
  std::vector<os::Value> out;
  for (const auto& reply : replies_) {
    if (reply.json["action"].isString() && reply.json["action"].str() == action) {
      out.push_back(reply.json);
    }
  }
  return out;
}

void GamePage::clear() {
  replies_.clear();
  malformed_.clear();
}

void GamePage::heard(const std::string& script) {
  auto text = callbackArgument(script);
  if (!text) {
    malformed_.push_back(script);
    return;
  }
  os::Data data(text->begin(), text->end());
  replies_.push_back(
      Reply{script, *text, os::foundation::JSONSerialization::JSONObjectWithData(data)});
}

std::optional<std::string> GamePage::callbackArgument(std::string_view script) {
  constexpr std::string_view prefix = "CallbackFromIOS('";
  constexpr std::string_view suffix = "')";
  if (script.size() < prefix.size() + suffix.size() || script.substr(0, prefix.size()) != prefix ||
      script.substr(script.size() - suffix.size()) != suffix) {
    return std::nullopt;
  }
  return unescapeSingleQuotedLiteral(
      script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()));
}

std::optional<std::string> GamePage::unescapeSingleQuotedLiteral(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\'' || c == '\n' || c == '\r' || startsWithLineSeparator(body, i)) {
      return std::nullopt;  // the literal (and the call) would end here
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= body.size()) return std::nullopt;
    char e = body[i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case '0':
        if (i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '9') return std::nullopt;
        out += '\0';
        break;
      case 'x': {
        long v = readHex(body, i + 1, 2);
        if (v < 0) return std::nullopt;
        os::appendUTF8(out, static_cast<std::uint32_t>(v));
        i += 2;
        break;
      }
      case 'u': {
        long v = readHex(body, i + 1, 4);
        if (v < 0) return std::nullopt;
        i += 4;
        std::uint32_t cp = static_cast<std::uint32_t>(v);
        // A surrogate pair written as two escapes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < body.size() && body[i + 1] == '\\' &&
            body[i + 2] == 'u') {
          long low = readHex(body, i + 3, 4);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
            i += 6;
          }
        }
        os::appendUTF8(out, cp);
        break;
      }
      case '\r':  // line continuation
        if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        break;
      case '\n':
        break;
      default:
        if (startsWithLineSeparator(body, i)) {
          i += 2;  // line continuation
        } else if (e >= '1' && e <= '9') {
          return std::nullopt;  // octal escapes are refused in strict code
        } else {
          out += e;  // \\ \' \" \/ and identity escapes
        }
    }
  }
  return out;
}

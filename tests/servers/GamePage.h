// GamePage: the game page's side of the script bridge, played on a web
// view's page (os::web::Page). It posts the page's requests as the real page
// does (a JSON text {"action", "data"} to the handler "eventComplete") and
// collects the host's answers: every evaluated "CallbackFromIOS('...')" is
// taken apart, its single-quoted JavaScript string literal read back to the
// text a script engine would pass to the function, and that text parsed as
// JSON.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

namespace os::web {
class WebView;
}

class GamePage {
 public:
  static constexpr const char* kHandlerName = "eventComplete";

  // One answer of the host.
  struct Reply {
    std::string script;  // as evaluated
    std::string text;    // the argument of CallbackFromIOS, as a script engine reads it
    os::Value json;      // the text parsed (nil when it is no JSON)
  };

  explicit GamePage(std::shared_ptr<os::web::WebView> webView);
  ~GamePage();
  GamePage(const GamePage&) = delete;
  GamePage& operator=(const GamePage&) = delete;

  // Posts {"action": action, "data": data} as a JSON text; false when the
  // web view has no handler under the name.
  bool post(std::string_view action, const os::Value& data = os::Value::dict());
  // Posts any body under any name.
  bool postRaw(const os::Value& body, std::string_view name = kHandlerName);

  // Answers of the host, in order. A script that does not call
  // CallbackFromIOS with one well-formed single-quoted literal is kept in
  // malformedScripts() instead.
  std::vector<Reply> replies() const { return replies_; }
  std::vector<os::Value> replyJSON() const;
  // The answers whose "action" is the given one.
  std::vector<os::Value> repliesWithAction(std::string_view action) const;
  const std::vector<std::string>& malformedScripts() const { return malformed_; }
  void clear();

  // The value of a single-quoted JavaScript string literal's body (without
  // the quotes), as a script engine reads it; nullopt when the body would
  // end the literal early (an unescaped quote or line terminator) or holds a
  // broken escape.
  static std::optional<std::string> unescapeSingleQuotedLiteral(std::string_view body);
  // The text passed by "CallbackFromIOS('<literal>')" (nothing before or
  // after it), or nullopt.
  static std::optional<std::string> callbackArgument(std::string_view script);

 private:
  void heard(const std::string& script);

  std::shared_ptr<os::web::WebView> webView_;
  std::vector<Reply> replies_;
  std::vector<std::string> malformed_;
};

#include "tests/servers/H5CashierPage.h"

#include <algorithm>

#include "os/base/Data.h"
#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/foundation/JSONSerialization.h"

namespace {

std::string listenerScript(const std::string& event) {
  return "window.VedizeJSBridge.hasListener('" + event + "');";
}

}  // namespace

H5CashierPage::H5CashierPage(os::web::LegacyWebViewPtr webView) : webView_(std::move(webView)) {
  setListens("h5PageFinished", false);
  setListens("h5BackAction", false);
  setBackActionAnswer("false");
  // The page answers nothing but the scripts it knows.
  webView_->page().setScriptResponder(
      [](const std::string& script) -> std::optional<os::web::ScriptAnswer> {
        if (script == "navigator.userAgent" || script == "document.title") return std::nullopt;
        if (script.rfind("window.VedizeJSBridge.hasListener(", 0) == 0 || script == kBackAction) {
          return std::nullopt;  // the table
        }
        return os::web::ScriptAnswer::value(os::Value());
      });
}

void H5CashierPage::setListens(const std::string& event, bool listens) {
  webView_->page().answerScript(listenerScript(event), os::Value(listens));
}

void H5CashierPage::setBackActionAnswer(std::string answer) {
  webView_->page().answerScript(kBackAction, os::Value(std::move(answer)));
}

std::vector<std::string> H5CashierPage::evaluatedScripts() const {
  return webView_->page().evaluatedScripts();
}

bool H5CashierPage::evaluated(const std::string& script) const {
  const auto& scripts = webView_->page().evaluatedScripts();
  return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

void H5CashierPage::clearScripts() { webView_->page().clearEvaluatedScripts(); }

bool H5CashierPage::navigate(const std::string& address) {
  return webView_->page().navigate(address);
}

std::string H5CashierPage::encodeComponent(const std::string& text) {
  static const std::string kUnreserved =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (kUnreserved.find(static_cast<char>(c)) != std::string::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool H5CashierPage::bridge(const std::string& command,
                           const std::vector<std::pair<std::string, std::string>>& arguments,
                           bool raw) {
  std::string address = "vedizejsbridge://" + command;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    address += i == 0 ? "?" : "&";
    address += arguments[i].first + "=" +
               (raw ? arguments[i].second : encodeComponent(arguments[i].second));
  }
  return navigate(address);
}

bool H5CashierPage::nativeCall(const std::string& function, const os::Value& data,
                               const std::string& callbackId) {
  std::string json;
  if (data.isString()) {
    json = data.str();
  } else if (auto bytes = os::foundation::JSONSerialization::dataWithJSONObject(data)) {
    json = os::stringFromData(*bytes);
  }
  return navigate("vedizejsbridge://callNativeFunc?func=" + function + "&cbId=" + callbackId +
                  "&data=" + encodeComponent(json));
}

std::string H5CashierPage::exitData(const std::string& statements) {
  auto bytes = os::foundation::JSONSerialization::dataWithJSONObject(
      os::Value::dict({{"name", os::Value(statements)}}));
  return os::crypto::base64Encode(bytes ? *bytes : os::Data());
}

std::string H5CashierPage::setResult(const std::string& memo, const std::string& status,
                                     const std::string& result) {
  return "loc:setResult('" + memo + "','" + status + "','" + result + "')";
}

bool H5CashierPage::exitWithStatements(const std::string& statements) {
  return bridge("onExit", {{"result", exitData(statements)}});
}

bool H5CashierPage::quit(const std::string& query) { return navigate("sdklite://h5quit?" + query); }

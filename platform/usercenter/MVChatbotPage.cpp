/*
 * Keeps one process-wide chatbot host and builds the page address from it. The dictionary and the
 * command line both store through setHost, so whichever is applied last wins.
 */
#include "platform/usercenter/MVChatbotPage.h"

#include <mutex>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"

namespace {

struct Configured {
  std::mutex mutex;
  std::string host;
};

// The instance is made on first use and its destructor is not run, so calls late in process exit
// still find it.
Configured& configured() {
  static os::NoDestructor<Configured> instance;
  return *instance;
}

// A setting as one query component; a missing one is empty.
std::string settingComponent(const os::Value& value) {
  return NSString_URLEncode::queryComponent(value);
}

}  // namespace

std::string MVChatbotPage::host() {
  auto& state = configured();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.host;
}

void MVChatbotPage::setHost(std::string_view host) {
  // Trailing slashes go because address adds its own: " kf.example.com// " is stored as
  // "kf.example.com".
  std::string text = os::trimWhitespaceAndNewlines(host);
  while (!text.empty() && text.back() == '/') text.pop_back();
  auto& state = configured();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.host = std::move(text);
}

void MVChatbotPage::configureWithDictionary(const os::Value& configuration) {
  const os::Value host = configuration[kHostKey];
  // A missing or non-text entry leaves the present host in place.
  if (host.isString()) setHost(host.str());
}

void MVChatbotPage::configureWithArguments(const std::vector<std::string>& arguments) {
  const std::string flag = kHostFlag;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The separate form takes the next argument as the host and steps over it; a flag at the very
    // end has no value and changes nothing.
    if (arguments[i] == flag && i + 1 < arguments.size()) {
      setHost(arguments[++i]);
    } else if (arguments[i].rfind(flag + "=", 0) == 0) {
      setHost(std::string_view(arguments[i]).substr(flag.size() + 1));
    }
  }
}

bool MVChatbotPage::isConfigured() {
  // One copy serves both checks, so a setHost on another thread cannot change the host between
  // them.
  const std::string h = host();
  return !h.empty() && !MVEndpointTable::isPlaceholderAddress("https://" + h);
}

std::string MVChatbotPage::address() {
  const std::string h = host();
  if (h.empty()) return std::string();
  const os::Value plist = ShareVale::getMVPlist();
  return "https://" + h + "/" + kPath + "?sysNum=" + settingComponent(plist["sysNum"]) +
         "&sourceId=" + settingComponent(plist["sourceId"]) + "&lang=zh_CN";
}

// Shared by the facade tests: the doubles installed, a fresh shared facade,
// and blocks that record what they receive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/base/Strings.h"
#include "os/ui/Application.h"
#include "paysdk/PaySDKTestSupport_test.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/testing/PaySDKDoubles.h"

namespace paysdk::testsupport {

// Collects every dictionary a completion block receives.
struct Results {
  std::shared_ptr<std::vector<os::Value>> received = std::make_shared<std::vector<os::Value>>();
  VedizeSDK::CompletionBlock block() {
    auto r = received;
    return [r](const os::Value& result) { r->push_back(result); };
  }
  std::size_t size() const { return received->size(); }
  const os::Value& last() const { return received->back(); }
};

class VedizeSDKTest : public PaySDKTest {
 protected:
  PaySDKDoubles doubles;
  std::shared_ptr<VedizeSDK> sdk = VedizeSDK::defaultService();
  os::ui::Application& app = os::ui::Application::sharedInstance();

  static os::Value dict(std::initializer_list<std::pair<std::string, os::Value>> entries) {
    return os::Value::dict(entries);
  }
  // The wallet's return URL for an outcome text.
  static os::URLPtr returnURL(const std::string& outcome, const std::string& scheme = "host",
                              const std::string& host = "safepay") {
    return os::URL::parse(scheme + "://" + host + "?" +
                          os::stringByAddingPercentEncodingWithAllowedCharacters(
                              outcome, os::CharacterSet::fromCharacters(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789-._~")));
  }
};

}  // namespace paysdk::testsupport

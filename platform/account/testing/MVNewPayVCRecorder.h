// MVNewPayVCRecorder: a recording cashier opener for tests. It keeps every
// opening with its arguments and the facade's relays, so a test plays the
// cashier: it reports a payment made or failed through the relays.
//
// Install with MVNewPayVCInterface::install(recorder); remove with
// install(nullptr). Header only; main queue only.
#pragma once

#include <string>
#include <vector>

#include "platform/account/MVNewPayVCInterface.h"

class MVNewPayVCRecorder : public MVNewPayVCInterface {
 public:
  struct Opening {
    std::string roleid, ServiceID, vedIzeMoney, cpExtend, productName, productDesc;
    MVmsSDK::PaySuccessRelay success;
    MVmsSDK::PayFailedRelay faild;
  };

  const std::vector<Opening>& openings() const { return openings_; }

  // The last opening's relays; false when the cashier was never opened.
  bool succeed(const os::Value& message) {
    if (openings_.empty() || !openings_.back().success) return false;
    openings_.back().success(message, os::Value(openings_.back().vedIzeMoney));
    return true;
  }
  bool fail(const os::Value& message, const os::Value& code) {
    if (openings_.empty() || !openings_.back().faild) return false;
    openings_.back().faild(message, code, os::Value(openings_.back().vedIzeMoney));
    return true;
  }

  void openWithRoleid(const std::string& roleid, const std::string& ServiceID,
                      const std::string& vedIzeMoney, const std::string& cpExtend,
                      const std::string& productName, const std::string& productDesc,
                      MVmsSDK::PaySuccessRelay success, MVmsSDK::PayFailedRelay faild) override {
    openings_.push_back({roleid, ServiceID, vedIzeMoney, cpExtend, productName, productDesc,
                         std::move(success), std::move(faild)});
  }

 private:
  std::vector<Opening> openings_;
};

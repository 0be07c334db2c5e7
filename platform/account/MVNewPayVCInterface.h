// MVNewPayVCInterface: how the facade opens the platform's cashier
// (MVNewPayVC, platform/pay) without linking to it. The cashier installs
// itself at launch (install); until one is installed, opening it writes one
// log line ("MVNewPayVC: no cashier installed, loadToPayVCWithroleid
// ignored") and calls no relay. Tests install the recording double of
// platform/account/testing/MVNewPayVCRecorder.h. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "platform/account/MVmsSDK.h"

class MVNewPayVCInterface {
 public:
  static constexpr const char* kNotInstalledLog =
      "MVNewPayVC: no cashier installed, loadToPayVCWithroleid ignored";

  virtual ~MVNewPayVCInterface() = default;

  // Installs the cashier's opener (nullptr: none).
  static void install(std::shared_ptr<MVNewPayVCInterface> opener);
  static std::shared_ptr<MVNewPayVCInterface> installed();

  // Opens the cashier for one order through the installed opener (or logs
  // that none is installed). The cashier's own argument order: role id,
  // server id, money, cpExtend (the channel order id), product name and
  // description, then the facade's pay relays.
  static void loadToPayVCWithroleid(const std::string& roleid, const std::string& ServiceID,
                                    const std::string& vedIzeMoney, const std::string& cpExtend,
                                    const std::string& productName, const std::string& productDesc,
                                    MVmsSDK::PaySuccessRelay success,
                                    MVmsSDK::PayFailedRelay faild);

  // Opens one cashier: the success relay at most once, the failed relay on
  // each failure it reports (code as text).
  virtual void openWithRoleid(const std::string& roleid, const std::string& ServiceID,
                              const std::string& vedIzeMoney, const std::string& cpExtend,
                              const std::string& productName, const std::string& productDesc,
                              MVmsSDK::PaySuccessRelay success, MVmsSDK::PayFailedRelay faild) = 0;
};

// MVPayPlugInterface: where the facade delivers the payment wallet's result
// (the payment result dictionary the payment SDK hands to the standby block
// of a "safepay" return URL): vedizeResultDic of the payment bridge
// (MVPayPlug, platform/pay), without linking to it. The bridge installs
// itself when it is first made (MVPayPlug::sharedInstance); before that, a
// result writes one log line ("MVPayPlug: no payment bridge installed,
// setVedizeResultDic ignored"): no screen has paid through a bridge then, so
// there is nobody to tell. Main queue only.
#pragma once

#include <memory>

#include "os/base/Value.h"

class MVPayPlugInterface {
 public:
  static constexpr const char* kNotInstalledLog =
      "MVPayPlug: no payment bridge installed, setVedizeResultDic ignored";

  virtual ~MVPayPlugInterface() = default;

  // Installs the bridge (nullptr: none).
  static void install(std::shared_ptr<MVPayPlugInterface> bridge);
  static std::shared_ptr<MVPayPlugInterface> installed();

  // Hands the result to the installed bridge (or logs that none is).
  static void deliverVedizeResultDic(const os::Value& result);

  // Stores the result and reports it to the screen that paid last.
  virtual void setVedizeResultDic(const os::Value& vedizeResultDic) = 0;
};

#include "platform/account/ROZHelperBtnInterface.h"

#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "platform/account/InstalledSlot.h"

namespace {

// Stands in for the floating button until one is installed.
class LoggingHelperBtn : public ROZHelperBtnInterface {
 public:
  void show() override { ignored("show"); }
  void hide() override { ignored("hide"); }
  void setFailedBlock(MVmsSDK::LoginFailedRelay) override { ignored("setFailedBlock"); }
  void setLoginData(std::shared_ptr<LoginResult>) override { ignored("setLoginData"); }
  void startTimer() override { ignored("startTimer"); }
  bool hasTimer() const override {
    ignored("timer");
    return false;
  }
  void cancelTimer() override { ignored("cancelTimer"); }

 private:
  static void ignored(const char* operation) {
    os::log(ROZHelperBtnInterface::kNotInstalledLogFormat, operation);
  }
};

}  // namespace

std::shared_ptr<ROZHelperBtnInterface> ROZHelperBtnInterface::shared() {
  static os::NoDestructor<std::shared_ptr<ROZHelperBtnInterface>> standIn(
      std::make_shared<LoggingHelperBtn>());
  auto button = installedSlot<ROZHelperBtnInterface>().get();
  return button ? button : *standIn;
}

void ROZHelperBtnInterface::install(std::shared_ptr<ROZHelperBtnInterface> button) {
  installedSlot<ROZHelperBtnInterface>().set(std::move(button));
}

// Incoming application URLs: arbitrary bytes as a URL (half of them behind
// the application's own scheme) through the facade's URL callbacks, with a
// wallet payment under way in the payment SDK and a payment bridge that
// records the results it is handed. A handled URL is either a "safepay"
// hand-off (one result for the bridge) or a quick-login pair that now sits in
// the session; nothing else changes the session. No crash, no hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "os/base/URL.h"
#include "os/foundation/Environment.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Application.h"
#include "platform/account/MVPayPlugInterface.h"
#include "platform/account/MVSourceApplications.h"
#include "platform/account/MVmsSDK.h"
#include "platform/net/ShareVale.h"

namespace {

class RecordingPayments : public MVPayPlugInterface {
 public:
  void setVedizeResultDic(const os::Value&) override { ++handed; }
  int handed = 0;
};

std::shared_ptr<RecordingPayments> setUp() {
  static const std::shared_ptr<RecordingPayments> payments = [] {
    const std::string& root = useTemporaryHome("account-url-fuzz");
    std::filesystem::create_directories(root + "/Container");
    std::filesystem::create_directories(root + "/Device");
    os::foundation::Environment::setContainerPath(root + "/Container");
    os::foundation::Environment::setDevicePath(root + "/Device");
    ShareVale::sharedInstance().setGameID("10086");
    // The sender "x" of the older callback is both the wallet and a platform
    // application, so its URLs are judged on their own.
    MVSourceApplications::configureWithArguments(
        {"--wallet-app-bundle-id=x", "--platform-app-bundle-ids=x"});
    os::foundation::UserDefaults::standardUserDefaults()->setObject(os::Value("pay"), "zid_type");
    auto bridge = std::make_shared<RecordingPayments>();
    MVPayPlugInterface::install(bridge);
    return bridge;
  }();
  return payments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto payments = setUp();
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) text = "CkplwhSnkKklHekyvg10086://" + text;
  auto url = os::URL::parse(text);
  if (!url) return 0;

  auto& store = ShareVale::sharedInstance();
  if (store.userName() != os::Value("before")) store.setUserName(os::Value("before"));
  const int handedBefore = payments->handed;
  auto& app = os::ui::Application::sharedInstance();
  bool handled = false;
  switch ((data[0] >> 1) % 3) {
    case 0:
      handled = MVmsSDK::application_handleOpenURL(app, url);
      break;
    case 1:
      handled = MVmsSDK::application_openURL_options(app, url, os::Value());
      break;
    default:
      handled =
          MVmsSDK::application_openURL_sourceApplication_annotation(app, url, "x", os::Value());
  }
  const bool ours = url->scheme() == "CkplwhSnkKklHekyvg10086";
  const std::string host = url->host();
  if (!handled) {
    FUZZ_CHECK(store.userName() == os::Value("before"));
    FUZZ_CHECK(payments->handed == handedBefore);
  } else if (host == "safepay") {
    FUZZ_CHECK(ours);
    FUZZ_CHECK(payments->handed == handedBefore + 1);
  } else {
    FUZZ_CHECK(ours);
    FUZZ_CHECK(host.find("MER_QUICK") != std::string::npos);
    const std::size_t first = host.find('&');
    FUZZ_CHECK(first != std::string::npos);
    const std::size_t second = host.find('&', first + 1);
    FUZZ_CHECK(store.userName() ==
               os::Value(host.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                            : second - first - 1)));
    FUZZ_CHECK(store.passWord() == os::Value(host.substr(host.rfind('&') + 1)));
  }
  return 0;
}

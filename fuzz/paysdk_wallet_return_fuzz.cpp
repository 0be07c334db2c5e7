// The payment SDK's wallet return reader on any query: the return URL
// "host://safepay?<input>" through processOrderWithPaymentResult (JSON form,
// pair form, 12306 "return_url"), then the final step with its trade token
// and URL-pay form. Nothing crashes; the block is called exactly once, and
// a dictionary outcome never keeps "ResultStatus".
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "os/base/URL.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/UserDefaults.h"
#include "paysdk/VedizeSDK.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  useTemporaryHome("paysdk-return-fuzz");
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const std::string query(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto url = os::URL::parse("host://safepay?" + query);
  if (!url) return 0;

  auto defaults = os::foundation::UserDefaults::standardUserDefaults();
  defaults->setObject(os::Value((mode & 1) ? "urlpay" : "pay"), "zid_type");
  defaults->setBool((mode & 2) != 0, "zid_is12306");
  defaults->setObject((mode & 4) ? os::Value(query) : os::Value(), "zid_returl");

  static auto sdk = std::make_shared<VedizeSDK>();
  int calls = 0;
  os::Value received;
  sdk->processOrderWithPaymentResult(url, [&](const os::Value& result) {
    ++calls;
    received = result;
  });
  FUZZ_CHECK(calls == 1);
  if (received.isDict()) FUZZ_CHECK(received["ResultStatus"].isNil());
  if (mode & 1) {
    FUZZ_CHECK(received["isProcessUrlPay"] == os::Value("1"));
    FUZZ_CHECK(received["resultCode"].isString());
  }
  os::testing::discardPendingWork();
  return 0;
}

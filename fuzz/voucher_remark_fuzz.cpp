// Voucher tab, "get_remark": any role context (read with the tab's reader)
// is answered as the body of a JavaScript single-quoted literal that the
// game page's decoder (tests/servers/GamePage) reads back to exactly the
// answer's text, which is JSON without whitespace: an object whose only
// member "data" is an object. No crash, no hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "channel/JavaScriptEscaping.cpp"
#include "channel/store/ZELTVoucherRemark.cpp"
#include "fuzz/FuzzCheck.h"
#include "os/foundation/JSONSerialization.h"
#include "tests/servers/GamePage.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 14) return 0;
  const std::string userInfo(reinterpret_cast<const char*>(data), size);
  const std::string text = ZELTVoucherRemark::remarkText(userInfo);
  for (char c : text) FUZZ_CHECK(c != ' ' && c != '\t' && c != '\n' && c != '\r');
  const std::string literal = ZELTVoucherRemark::remarkLiteral(userInfo);
  const auto script = GamePage::callbackArgument("CallbackFromIOS('" + literal + "')");
  FUZZ_CHECK(script.has_value());
  // The page reads the text as the native side wrote it (text that is not
  // UTF-8 arrives repaired, never split).
  if (os::isValidUTF8(text)) FUZZ_CHECK(*script == text);
  const os::Value parsed = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(script->begin(), script->end()), 0);
  FUZZ_CHECK(parsed.isDict() && parsed.count() == 1 && parsed["data"].isDict());
  return 0;
}

// The payment SDK's order and result-string readers on any text: the
// bizcontext merge (appendBizContextIntoOrderStr, getBizContextWithExBizContext),
// parseOrder, and the result-string fields (isNewModelResult, valueFromResult,
// processTradeToken) with the pair-form reader. Nothing crashes, and:
// - an order without "bizcontext=" gets exactly the default field at its end;
// - a merge that answers gives a JSON object holding the default members;
// - parseOrder never keeps an empty key, an empty value or a double quote.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "os/base/Strings.h"
#include "os/foundation/JSONSerialization.h"
#include "paysdk/BizContext.h"
#include "paysdk/NSString+APEX.h"
#include "paysdk/VedizeSDK.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  useTemporaryHome("paysdk-order-fuzz");
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::string appended = BizContext::appendBizContextIntoOrderStr(input);
  if (!os::containsString(input, "bizcontext=")) {
    const bool quoted = os::containsString(input, "\"&");
    const std::string field = quoted ? "&bizcontext=\"" + BizContext::getBizContext() + "\""
                                     : "&bizcontext=" + BizContext::getBizContext();
    FUZZ_CHECK(appended == input + field);
  }

  if (auto merged = BizContext().getBizContextWithExBizContext(input)) {
    os::Value object = os::foundation::JSONSerialization::JSONObjectWithData(
        os::Data(merged->begin(), merged->end()));
    FUZZ_CHECK(object.isDict());
    FUZZ_CHECK(object.contains("appkey") && object.contains("ty") && object.contains("sv"));
  }

  os::Value fields = NSStringAPEX::parseOrder(os::Value(input));
  FUZZ_CHECK(fields.isDict());
  for (const auto& [key, value] : fields.entries()) {
    FUZZ_CHECK(!key.empty());
    FUZZ_CHECK(value.isString() && !value.str().empty());
    FUZZ_CHECK(value.str().find('"') == std::string::npos);
  }

  const bool quoted = VedizeSDK::isNewModelResult(input);
  (void)VedizeSDK::valueFromResult(input, "trade_token", quoted);
  (void)VedizeSDK::valueFromResult(input, "call_back_url", !quoted);
  (void)VedizeSDK::processTradeToken(os::Value::dict({{"result", os::Value(input)}}));
  os::Value pairs = VedizeSDK::dictionaryFromRegular(input, "(\\w+)=\\{(.+?)(?=\\}(;|$))");
  FUZZ_CHECK(pairs.isDict());
  (void)NSStringAPEX::urlStrWithUnencode(input);
  return 0;
}

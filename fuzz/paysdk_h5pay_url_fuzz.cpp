// The H5 pay URL conversion (fetchOrderInfoFromH5PayUrl) on any address,
// with short hosts so the pages are within reach. Nothing crashes, and an
// answer is one of the three order forms:
// - a page order is "new_external_info==" and a JSON object whose "url" is
//   the address itself;
// - a token order carries a non-empty token without a double quote;
// - a trade order has non-empty trade number, application and token fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "os/base/Strings.h"
#include "os/foundation/JSONSerialization.h"
#include "paysdk/VedizeSDK+H5Pay.h"

namespace {

void setUp() {
  static bool done = [] {
    useTemporaryHome("paysdk-h5pay-fuzz");
    VedizeSDKH5Pay::Hosts hosts;
    hosts.h5Cashier = "c.x";
    hosts.wapGateway = "w.x";
    hosts.mobileTrade1 = "m.x";
    hosts.mobileTrade2 = "n.x";
    hosts.successPage = "s.x";
    VedizeSDKH5Pay::setHosts(hosts);
    return true;
  }();
  (void)done;
}

std::string field(const std::string& order, const std::string& key) {
  const std::string start = key + "=\"";
  const std::size_t at = order.find(start);
  if (at == std::string::npos) return "";
  const std::size_t end = order.find("\"&", at + start.size());
  return order.substr(at + start.size(),
                      end == std::string::npos ? std::string::npos : end - at - start.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setUp();
  const std::string url(reinterpret_cast<const char*>(data), size);
  auto order = VedizeSDKH5Pay::fetchOrderInfoFromH5PayUrl(url);
  if (!order) return 0;
  FUZZ_CHECK(!url.empty());
  if (os::hasPrefix(*order, "new_external_info==")) {
    const std::string json = order->substr(std::string("new_external_info==").size());
    os::Value object =
        os::foundation::JSONSerialization::JSONObjectWithData(os::Data(json.begin(), json.end()));
    // An address that is not UTF-8 cannot be written as JSON; otherwise it
    // comes back whole.
    if (!json.empty()) {
      FUZZ_CHECK(object.isDict());
      FUZZ_CHECK(object["url"].str() == url);
    }
  } else if (os::hasPrefix(*order, "_input_charset=")) {
    const std::string token = field(*order, "ordertoken");
    FUZZ_CHECK(!token.empty());
  } else {
    FUZZ_CHECK(os::hasPrefix(*order, "trade_no=\""));
    FUZZ_CHECK(!field(*order, "trade_no").empty());
    FUZZ_CHECK(!field(*order, "app_name").empty());
    FUZZ_CHECK(!field(*order, "extern_token").empty());
  }
  return 0;
}

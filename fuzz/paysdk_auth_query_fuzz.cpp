// The quick-login return query on any text. Nothing crashes, and every pair
// it keeps came from one "&" part of exactly one "=": neither its key nor its
// value holds "&" or "=", and there are no more pairs than parts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "os/base/Strings.h"
#include "paysdk/VedizeSDK+Auth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string query(reinterpret_cast<const char*>(data), size);
  const os::Value pairs = VedizeSDKAuth::dictionaryFromAuthQuery(query);
  FUZZ_CHECK(pairs.isDict());
  FUZZ_CHECK(pairs.count() <= os::componentsSeparatedByString(query, "&").size());
  for (const auto& [key, value] : pairs.entries()) {
    FUZZ_CHECK(key.find('&') == std::string::npos && key.find('=') == std::string::npos);
    FUZZ_CHECK(value.isString());
    FUZZ_CHECK(value.str().find('&') == std::string::npos);
    FUZZ_CHECK(value.str().find('=') == std::string::npos);
    FUZZ_CHECK(query.find(key + "=" + value.str()) != std::string::npos);
  }
  return 0;
}

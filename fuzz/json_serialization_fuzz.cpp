// os::foundation::JSONSerialization on arbitrary bytes: a document that reads
// is written back (plain, pretty or sorted) as text that reads to an equal
// value; one that does not read answers nil with a read error. Nothing
// crashes, leaks or hangs, however deep or broken the input.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "os/foundation/JSONSerialization.h"

using os::foundation::JSONSerialization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // First byte: reading options (low three bits), writing options (next four).
  const std::uint32_t readOptions = data[0] & 7;
  const std::uint32_t writeOptions = (data[0] >> 3) & 15;
  const os::Data bytes(data + 1, data + size);

  os::ErrorPtr error;
  os::Value value = JSONSerialization::JSONObjectWithData(bytes, readOptions, &error);
  if (value.isNil()) {
    FUZZ_CHECK(error && error->domain() == os::kCocoaErrorDomain &&
               error->code() == os::foundation::kJSONReadCorruptError);
    FUZZ_CHECK(!error->userInfo()["NSDebugDescription"].str().empty());
    return 0;
  }
  FUZZ_CHECK(!error);
  const bool container = value.isArray() || value.isDict();
  FUZZ_CHECK(container || (readOptions & os::foundation::kJSONReadingFragmentsAllowed));
  if (container) {
    FUZZ_CHECK(value.isMutableContainer() ==
               bool(readOptions & os::foundation::kJSONReadingMutableContainers));
  }

  // Everything read can be written, and reads back the same.
  FUZZ_CHECK(JSONSerialization::isValidJSONObject(value) == container);
  auto written = JSONSerialization::dataWithJSONObject(
      value, writeOptions | os::foundation::kJSONWritingFragmentsAllowed, &error);
  FUZZ_CHECK(written);
  os::Value back = JSONSerialization::JSONObjectWithData(
      *written, os::foundation::kJSONReadingFragmentsAllowed, &error);
  FUZZ_CHECK(!back.isNil());
  FUZZ_CHECK(back.isEqual(value));
  return 0;
}

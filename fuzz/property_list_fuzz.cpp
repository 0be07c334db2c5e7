// os::foundation::PropertyListSerialization on arbitrary bytes (XML or
// binary): a list that reads is written in both forms when, and only when,
// propertyList_isValidForFormat says so, and what is written reads back the
// same (dates to the second in XML, the microsecond in binary). A list that does not read answers
// nil with a read error. Nothing crashes, leaks or hangs: not deep nesting,
// not cycles, not offsets out of the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/FuzzCheck.h"
#include "os/base/Describe.h"
#include "os/foundation/PropertyListSerialization.h"

using os::foundation::PropertyListFormat;
using os::foundation::PropertyListMutability;
using os::foundation::PropertyListSerialization;

namespace {

// Equal as a property list written in the form keeps it: numbers by value
// (a NaN equals a NaN), dates to the second in XML and the microsecond in
// the binary form.
bool same(const os::Value& a, const os::Value& b, bool xml) {
  if (a.isDouble() && b.isDouble() && std::isnan(a.asDouble())) return std::isnan(b.asDouble());
  if (a.isDate() && b.isDate()) {
    double x = a.date().timeIntervalSinceReferenceDate();
    double y = b.date().timeIntervalSinceReferenceDate();
    // XML keeps whole seconds; libplist hands binary dates back as whole
    // microseconds, cut rather than rounded.
    return std::fabs(x - y) < (xml ? 1.0 : 2e-6);
  }
  if (a.isArray() && b.isArray()) {
    auto left = a.items(), right = b.items();
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (!same(left[i], right[i], xml)) return false;
    }
    return true;
  }
  if (a.isDict() && b.isDict()) {
    auto left = a.entries(), right = b.entries();
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (left[i].first != right[i].first || !same(left[i].second, right[i].second, xml))
        return false;
    }
    return true;
  }
  // Integers by value: a keyed-archive UID reads as {"CF$UID": unsigned}, and
  // written back is a plain dictionary whose small integer reads as signed.
  if (a.isBool() != b.isBool()) return false;
  return (a.kind() == b.kind() || (a.isNumber() && b.isNumber())) && a.isEqual(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto mutability = static_cast<PropertyListMutability>(data[0] % 3);
  const os::Data bytes(data + 1, data + size);

  os::ErrorPtr error;
  PropertyListFormat format{};
  os::Value value =
      PropertyListSerialization::propertyListWithData(bytes, mutability, &format, &error);
  if (value.isNil()) {
    FUZZ_CHECK(error && error->domain() == os::kCocoaErrorDomain &&
               error->code() == os::foundation::kPropertyListReadCorruptError);
    return 0;
  }
  FUZZ_CHECK(!error);
  FUZZ_CHECK(format == PropertyListFormat::XML || format == PropertyListFormat::Binary);
  if ((value.isArray() || value.isDict()) && mutability != PropertyListMutability::Immutable)
    FUZZ_CHECK(value.isMutableContainer());

  for (auto form : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
    const bool valid = PropertyListSerialization::propertyList_isValidForFormat(value, form);
    os::ErrorPtr writeError;
    auto written = PropertyListSerialization::dataWithPropertyList(value, form, &writeError);
    FUZZ_CHECK(written.has_value() == valid);
    if (!written) {
      FUZZ_CHECK(writeError &&
                 writeError->code() == os::foundation::kPropertyListWriteInvalidError);
      continue;
    }
    PropertyListFormat readForm{};
    os::Value back = PropertyListSerialization::propertyListWithData(
        *written, PropertyListMutability::Immutable, &readForm, nullptr);
    FUZZ_CHECK(!back.isNil());
    FUZZ_CHECK(readForm == form);
    if (!same(value, back, form == PropertyListFormat::XML)) {
      std::fprintf(stderr, "read:\n%s\nwritten and read back (%s):\n%s\n",
                   os::describe(value).c_str(), form == PropertyListFormat::XML ? "XML" : "binary",
                   os::describe(back).c_str());
      FUZZ_CHECK(!"the list read back differs");
    }
  }
  return 0;
}

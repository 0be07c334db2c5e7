/*
 * Keeps one platform Value and offers it as typed factories, typed readings, comparison, text and
 * archiving. The factories build the Value from the C++ type they receive, so its kind follows the
 * argument, and the readings convert that one Value on request. A number made from a float also
 * carries a mark, which stringValue reads and which setNumber and initWithCoder clear. The
 * registration block makes the base and its subclasses known to the runtime by name, and className
 * asks the runtime for that name.
 */
#include "rpc/ZRNumber.h"

#include <charconv>
#include <cmath>

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"
#include "os/runtime/KeyValueCoding.h"
#include "rpc/ZRBoolean.h"
#include "rpc/ZRByte.h"
#include "rpc/ZRCharacter.h"
#include "rpc/ZRDouble.h"
#include "rpc/ZRFloat.h"
#include "rpc/ZRInteger.h"
#include "rpc/ZRLong.h"
#include "rpc/ZRShort.h"

OS_RUNTIME_REGISTER(ZRNumbers) {
  using os::runtime::ClassBuilder;
  // Access by key goes through number() and setNumber, so a write by name is refused for a
  // non-number just as a direct one is.
  ClassBuilder<ZRNumber>("ZRNumber")
      .property(
          "number", [](ZRNumber& n) { return n.number(); },
          [](ZRNumber& n, os::Value v) { n.setNumber(std::move(v)); }, "NSNumber");
  // The subclasses name ZRNumber as parent and list no properties, so "number" is declared in one
  // place.
  ClassBuilder<ZRBoolean>("ZRBoolean", "ZRNumber");
  ClassBuilder<ZRByte>("ZRByte", "ZRNumber");
  ClassBuilder<ZRCharacter>("ZRCharacter", "ZRNumber");
  ClassBuilder<ZRShort>("ZRShort", "ZRNumber");
  ClassBuilder<ZRInteger>("ZRInteger", "ZRNumber");
  ClassBuilder<ZRLong>("ZRLong", "ZRNumber");
  ClassBuilder<ZRFloat>("ZRFloat", "ZRNumber");
  ClassBuilder<ZRDouble>("ZRDouble", "ZRNumber");
}

namespace {

template <typename I>
std::shared_ptr<ZRNumber> made(I v) {
  return std::make_shared<ZRNumber>(os::Value(v));
}

}  // namespace

std::shared_ptr<ZRNumber> ZRNumber::initWithChar(std::int8_t v) {
  // Widened first so that Value sees a plain integer, not a character type; the sign survives, -1
  // stays -1.
  return made(static_cast<std::int64_t>(v));
}
std::shared_ptr<ZRNumber> ZRNumber::initWithUnsignedChar(std::uint8_t v) {
  return made(static_cast<std::uint64_t>(v));
}
std::shared_ptr<ZRNumber> ZRNumber::initWithShort(std::int16_t v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithUnsignedShort(std::uint16_t v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithInt(std::int32_t v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithUnsignedInt(std::uint32_t v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithLong(std::int64_t v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithUnsignedLong(std::uint64_t v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithLongLong(std::int64_t v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithUnsignedLongLong(std::uint64_t v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithFloat(float v) {
  // Made empty and then filled through setFloatNumber, because the constructor taking a Value
  // cannot set the float mark.
  auto n = std::make_shared<ZRNumber>();
  n->setFloatNumber(v);
  return n;
}
std::shared_ptr<ZRNumber> ZRNumber::initWithDouble(double v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithBool(bool v) {
  return std::make_shared<ZRNumber>(os::Value(v));
}
std::shared_ptr<ZRNumber> ZRNumber::initWithInteger(std::int64_t v) { return made(v); }
std::shared_ptr<ZRNumber> ZRNumber::initWithUnsignedInteger(std::uint64_t v) { return made(v); }

void ZRNumber::setNumber(os::Value number) {
  // Nil is let through and empties the object; anything else that is not a number leaves both the
  // value and the float mark as they were.
  if (!number.isNil() && !number.isNumber()) return;
  number_ = std::move(number);
  isFloat_ = false;
}

void ZRNumber::setFloatNumber(float v) {
  number_ = os::Value(v);
  isFloat_ = true;
}

// Narrowed from the 32-bit reading, keeping the low byte: 300 comes back as 44.
std::int8_t ZRNumber::charValue() const { return static_cast<std::int8_t>(number_.intValue()); }
std::uint8_t ZRNumber::unsignedCharValue() const {
  return static_cast<std::uint8_t>(number_.intValue());
}
std::int16_t ZRNumber::shortValue() const { return static_cast<std::int16_t>(number_.intValue()); }
std::uint16_t ZRNumber::unsignedShortValue() const {
  return static_cast<std::uint16_t>(number_.intValue());
}
std::int32_t ZRNumber::intValue() const { return number_.intValue(); }
std::uint32_t ZRNumber::unsignedIntValue() const {
  // Read through 64 bits, since an unsigned value such as 4000000000 does not fit the signed
  // 32-bit reading.
  return static_cast<std::uint32_t>(number_.integerValue());
}
std::int64_t ZRNumber::longValue() const { return number_.integerValue(); }
std::uint64_t ZRNumber::unsignedLongValue() const { return number_.unsignedValue(); }
std::int64_t ZRNumber::longLongValue() const { return number_.integerValue(); }
std::uint64_t ZRNumber::unsignedLongLongValue() const { return number_.unsignedValue(); }
float ZRNumber::floatValue() const { return static_cast<float>(number_.doubleValue()); }
double ZRNumber::doubleValue() const { return number_.doubleValue(); }
bool ZRNumber::boolValue() const { return number_.boolValue(); }
std::int64_t ZRNumber::integerValue() const { return number_.integerValue(); }
std::uint64_t ZRNumber::unsignedIntegerValue() const { return number_.unsignedValue(); }

std::string ZRNumber::stringValue() const {
  // Formats at float precision: 0.1f widened to double is 0.10000000149..., while the shortest
  // text for the float itself is "0.1". Infinities and NaN go on to the general description below.
  if (isFloat_ && number_.isDouble()) {
    float f = static_cast<float>(number_.asDouble());
    if (std::isfinite(f)) {
      char buf[32];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
      if (ec == std::errc()) return std::string(buf, end);
    }
  }
  return os::describe(number_);
}

std::string ZRNumber::className() const {
  // Asks for the class of the actual object, so a subclass gives its own registered name; the
  // literal serves when the runtime has none.
  const auto* cls = os::runtime::Class::of(*this);
  return cls ? cls->name() : "ZRNumber";
}

int ZRNumber::compare(const ZRNumber& other) const {
  const os::Value& a = number_;
  const os::Value& b = other.number_;
  // Two missing numbers are equal; otherwise the missing one sorts first.
  if (a.isNil() || b.isNil()) return a.isNil() == b.isNil() ? 0 : (a.isNil() ? -1 : 1);
  if (a.isDouble() || b.isDouble()) {
    double x = a.doubleValue(), y = b.doubleValue();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Integers (and Booleans): compare exactly, signed against unsigned too.
  bool aNeg = a.isInt() && a.asInt() < 0;
  // The sign is settled before any unsigned reading. Otherwise -1 against 18446744073709551615
  // could compare as equal, both having the same 64 bits.
  bool bNeg = b.isInt() && b.asInt() < 0;
  if (aNeg != bNeg) return aNeg ? -1 : 1;
  if (aNeg) {
    // Both are negative here, hence both signed, so asInt fits either side.
    auto x = a.asInt(), y = b.asInt();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  auto x = a.unsignedValue(), y = b.unsignedValue();
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool ZRNumber::isEqual(const os::Value& other) const {
  // An object without a number equals nothing, not even nil.
  return !number_.isNil() && number_.isEqual(other);
}

void ZRNumber::encodeWithCoder(os::foundation::KeyedArchiver& coder) const {
  coder.encodeObject(number_, "value");
}

bool ZRNumber::initWithCoder(os::foundation::KeyedUnarchiver& coder) {
  os::Value v = coder.decodeObjectForKey("value");
  // Checked before anything is assigned, so a refused archive leaves the object unchanged. Nil is
  // accepted, as encodeWithCoder also writes an object without a number.
  if (!v.isNil() && !v.isNumber()) return false;
  number_ = std::move(v);
  isFloat_ = false;
  return true;
}

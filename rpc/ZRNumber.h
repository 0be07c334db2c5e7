// ZRNumber: a number for RPC model properties whose type also says which
// kind of number a JSON value is to become. The base holds one platform
// number; its eight subclasses (ZRBoolean, ZRByte, ZRCharacter, ZRShort,
// ZRInteger, ZRLong, ZRFloat, ZRDouble) add nothing but their type and a
// factory that reads a number or a text the platform's way.
//
// Equality follows the platform class: isEqual compares the held number with
// the other value itself, so a ZRNumber equals a plain number of the same
// value but not another ZRNumber; isEqualToNumber compares two ZRNumbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/foundation/KeyedArchiver.h"

class ZRNumber : public os::Object, public os::foundation::Coding {
 public:
  ZRNumber() = default;
  explicit ZRNumber(os::Value number) : number_(std::move(number)) {}

  // initWithChar: ... initWithUnsignedInteger: (each keeps a number of that kind).
  static std::shared_ptr<ZRNumber> initWithChar(std::int8_t v);
  static std::shared_ptr<ZRNumber> initWithUnsignedChar(std::uint8_t v);
  static std::shared_ptr<ZRNumber> initWithShort(std::int16_t v);
  static std::shared_ptr<ZRNumber> initWithUnsignedShort(std::uint16_t v);
  static std::shared_ptr<ZRNumber> initWithInt(std::int32_t v);
  static std::shared_ptr<ZRNumber> initWithUnsignedInt(std::uint32_t v);
  static std::shared_ptr<ZRNumber> initWithLong(std::int64_t v);
  static std::shared_ptr<ZRNumber> initWithUnsignedLong(std::uint64_t v);
  static std::shared_ptr<ZRNumber> initWithLongLong(std::int64_t v);
  static std::shared_ptr<ZRNumber> initWithUnsignedLongLong(std::uint64_t v);
  static std::shared_ptr<ZRNumber> initWithFloat(float v);
  static std::shared_ptr<ZRNumber> initWithDouble(double v);
  static std::shared_ptr<ZRNumber> initWithBool(bool v);
  static std::shared_ptr<ZRNumber> initWithInteger(std::int64_t v);
  static std::shared_ptr<ZRNumber> initWithUnsignedInteger(std::uint64_t v);

  // The held number (nil when none); a non-number is refused and leaves it.
  const os::Value& number() const { return number_; }
  void setNumber(os::Value number);
  // Whether the number was made as a 32-bit float (printed as one).
  bool isFloat() const { return isFloat_; }

  std::int8_t charValue() const;
  std::uint8_t unsignedCharValue() const;
  std::int16_t shortValue() const;
  std::uint16_t unsignedShortValue() const;
  std::int32_t intValue() const;
  std::uint32_t unsignedIntValue() const;
  std::int64_t longValue() const;
  std::uint64_t unsignedLongValue() const;
  std::int64_t longLongValue() const;
  std::uint64_t unsignedLongLongValue() const;
  float floatValue() const;
  double doubleValue() const;
  bool boolValue() const;
  std::int64_t integerValue() const;
  std::uint64_t unsignedIntegerValue() const;
  // The number's text: integers in decimal, Booleans "1"/"0", floating point
  // the shortest text that reads back the same ("(null)" without a number).
  std::string stringValue() const;
  std::string description() const override { return stringValue(); }
  std::string className() const override;

  // -1, 0 or 1 comparing the numbers' values (a missing one is the smallest).
  int compare(const ZRNumber& other) const;
  bool isEqualToNumber(const ZRNumber& other) const { return compare(other) == 0; }
  bool isEqual(const os::Value& other) const;

  // NSCoding: the number under the key "value".
  void encodeWithCoder(os::foundation::KeyedArchiver& coder) const override;
  bool initWithCoder(os::foundation::KeyedUnarchiver& coder) override;

 protected:
  void setFloatNumber(float v);

 private:
  os::Value number_;
  bool isFloat_ = false;
};

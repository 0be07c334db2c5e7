// PPTextBackedString: the plain text that a run of attributed text stands
// for (an emoji run stands for its emoji). It is the value of the
// text-backed attribute "PPTextBackedString" (NSAttributedString+PPAddition.h),
// archives itself under the key "string" and copies into a new object.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/base/Value.h"
#include "os/foundation/KeyedArchiver.h"

class PPTextBackedString : public os::Object, public os::foundation::Coding {
 public:
  static std::shared_ptr<PPTextBackedString> stringWithString(std::optional<std::string> string);

  // nullopt: no string (a run backed by nothing shows its own characters).
  const std::optional<std::string>& string() const { return string_; }
  void setString(std::optional<std::string> string) { string_ = std::move(string); }

  void encodeWithCoder(os::foundation::KeyedArchiver& coder) const override;
  // A missing or non-text "string" leaves the string absent.
  bool initWithCoder(os::foundation::KeyedUnarchiver& coder) override;
  // copyWithZone: a new object holding the same string.
  std::shared_ptr<PPTextBackedString> copy() const;

  std::string className() const override { return "PPTextBackedString"; }
  std::string description() const override;

 private:
  std::optional<std::string> string_;
};

using PPTextBackedStringPtr = std::shared_ptr<PPTextBackedString>;

// MVPropertyType: the classification of one type-encoding code of a declared
// property ("i", "B", "@\"NSString\"", ":" ...). One shared instance per
// distinct code, made on first request and kept until the process ends.
#pragma once

#include <string>
#include <string_view>

#include "os/runtime/Class.h"

class MVPropertyType {
 public:
  // The shared instance for the code, classified on first request (under the
  // mapping lock). Never nullptr; the pointer stays valid for ever.
  static const MVPropertyType* cachedTypeWithCode(std::string_view code);

  // Classifies the code:
  //   "@"                     an id type
  //   ""                      KVC-disabled
  //   @"Name"                 code becomes Name; typeClass the class of that
  //                           name (none when there is none); fromFoundation
  //                           per MVFoundation; a number when NSNumber or a
  //                           subclass
  //   ":" ^{objc_ivar=} ^{objc_method=}   KVC-disabled
  // and then, for every code, lower-cased "i" "s" "f" "d" "l" "q" "c" "b" make
  // a number, "c" and "b" also a boolean (so "I", "Q", "C", "B" ... too).
  void setCode(std::string code);

  const std::string& code() const { return code_; }
  bool isIdType() const { return idType_; }
  bool isNumberType() const { return numberType_; }
  bool isBoolType() const { return boolType_; }
  const os::runtime::Class* typeClass() const { return typeClass_; }
  bool isFromFoundation() const { return fromFoundation_; }
  bool isKVCDisabled() const { return KVCDisabled_; }

 private:
  std::string code_;
  bool idType_ = false;
  bool numberType_ = false;
  bool boolType_ = false;
  const os::runtime::Class* typeClass_ = nullptr;
  bool fromFoundation_ = false;
  bool KVCDisabled_ = false;
};

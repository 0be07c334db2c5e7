/*
 * Classifies property type codes and keeps one result per code in a table guarded by the mapping
 * lock. A code is classified completely before it enters the table, so a later request finds a
 * finished entry.
 */
#include "platform/net/MVPropertyType.h"

#include <map>
#include <memory>

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "platform/net/MVFoundation.h"
#include "platform/net/MVMappingLock.h"

const MVPropertyType* MVPropertyType::cachedTypeWithCode(std::string_view code) {
  static os::NoDestructor<std::map<std::string, std::unique_ptr<MVPropertyType>, std::less<>>>
      types;
  std::lock_guard lock(mv_mapping::lock());
  if (auto it = types->find(code); it != types->end()) return it->second.get();
  auto type = std::make_unique<MVPropertyType>();
  type->setCode(std::string(code));
  // Taken before the move below empties type. The map owns the object on the heap, so this pointer
  // stays good as entries are added.
  const MVPropertyType* shared = type.get();
  types->emplace(std::string(code), std::move(type));
  return shared;
}

void MVPropertyType::setCode(std::string code) {
  code_ = std::move(code);
  idType_ = numberType_ = boolType_ = fromFoundation_ = KVCDisabled_ = false;
  typeClass_ = nullptr;
  if (code_ == "@") {
    idType_ = true;
  } else if (code_.empty()) {
    KVCDisabled_ = true;
  } else if (code_.size() >= 4 && code_[0] == '@' && code_[1] == '"') {
    // @"NSString" has 11 characters, so 8 are taken from index 2, leaving NSString.
    code_ = code_.substr(2, code_.size() - 3);
    typeClass_ = os::runtime::Class::named(code_);
    fromFoundation_ = MVFoundation::isClassFromFoundation(typeClass_);
    numberType_ = typeClass_ && typeClass_->isSubclassOf("NSNumber");
  } else if (code_ == ":" || code_ == "^{objc_ivar=}" || code_ == "^{objc_method=}") {
    KVCDisabled_ = true;
  }
  const std::string lower = os::lowercaseASCII(code_);
  for (const char* number : {"i", "s", "f", "d", "l", "q", "c", "b"}) {
    // The whole code has to match, so "^i" is no number.
    if (lower == number) {
      numberType_ = true;
      boolType_ = lower == "c" || lower == "b";
    }
  }
}

/*
 * Wraps the low 16 bits of an integer reading, unsigned, so -1 becomes 65535.
 */
#include "rpc/ZRCharacter.h"

std::shared_ptr<ZRCharacter> ZRCharacter::characterWithObject(const os::Value& object) {
  if (!object.isNumber() && !object.isString()) return nullptr;
  auto n = std::make_shared<ZRCharacter>();
  n->setNumber(os::Value(static_cast<std::uint16_t>(object.intValue())));
  return n;
}

/*
 * Wraps an optional string as an archivable, copyable object. Encoding writes no key for an absent
 * string, and decoding reads a missing key as absent, so absence survives a round trip.
 */
#include "platform/ui/input/PPTextBackedString.h"

#include "os/runtime/ClassBuilder.h"

OS_RUNTIME_REGISTER(PPTextBackedString) {
  os::runtime::ClassBuilder<PPTextBackedString>("PPTextBackedString");
}

std::shared_ptr<PPTextBackedString> PPTextBackedString::stringWithString(
    std::optional<std::string> string) {
  auto s = std::make_shared<PPTextBackedString>();
  s->setString(std::move(string));
  return s;
}

void PPTextBackedString::encodeWithCoder(os::foundation::KeyedArchiver& coder) const {
  if (string_) coder.encodeObject(os::Value(*string_), "string");
}

bool PPTextBackedString::initWithCoder(os::foundation::KeyedUnarchiver& coder) {
  os::Value v = coder.decodeObjectForKey("string");
  if (v.isString()) {
    string_ = v.str();
  } else {
    // Drops what the object held before; the decode itself still succeeds.
    string_.reset();
  }
  return true;
}

// Passes the optional along, so the copy of an absent string is absent too.
std::shared_ptr<PPTextBackedString> PPTextBackedString::copy() const {
  return stringWithString(string_);
}

std::string PPTextBackedString::description() const {
  return "<PPTextBackedString: " + string_.value_or("(null)") + ">";
}

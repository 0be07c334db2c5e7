// Default array and dictionary storages made from elements that a caller
// moves in from a buffer of its own (a parser's stack of members, say),
// for readers that build many containers at once. What they make is the
// storage makeArrayStorage / makeDictStorage (Value.h) makes from the same
// elements in a vector, and behaves as it does in every way; it only keeps
// the elements beside itself, in the one allocation it is made in, until
// its count first changes.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "os/base/Value.h"

namespace os {

// The moved-from elements stay in the caller's buffer, for it to drop.
std::shared_ptr<ArrayStorage> moveIntoArrayStorage(std::span<Value> items, bool isMutable);
std::shared_ptr<DictStorage> moveIntoDictStorage(std::span<std::pair<std::string, Value>> entries,
                                                 bool isMutable);

}  // namespace os

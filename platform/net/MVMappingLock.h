// The one lock of the model mapping: the metadata caches (property lists,
// name-list totals, per-class behaviour), the shared MVPropertyType and
// MVProperty tables and the settings the mapping attaches to classes are read
// and filled under it. Recursive, because building a class's metadata calls
// the class's hooks, which may themselves ask for metadata.
//
// Hazard: hooks and blocks run while it is held; one that waits for another
// thread that converts would deadlock. The platform converts on the main queue.
#pragma once

#include <cstdint>
#include <mutex>

namespace mv_mapping {

std::recursive_mutex& lock();

// Counts the changes of the metadata caches: every setup that empties one
// moves it on (under the lock). A conversion keeps what it gathered of a
// class while the count stays the same, and asks again when it moves.
std::uint64_t generation();
void metadataChanged();

}  // namespace mv_mapping

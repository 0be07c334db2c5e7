/*
 * Settles on one identifier per device by reading what applications have left in shared named
 * pasteboards. valueWithError does the work: scanSlots gathers the votes, the first free slot and
 * this application's own slot in one pass, and the outcome is written to the user-defaults record
 * and possibly to a slot. The answer is then cached in shareUDIDState, so later calls return
 * before touching storage until reset, setOptOut or resetCacheForTesting clears it.
 */
#include "ZURAVLib/ZURAVShareUDID.h"

#include <map>
#include <mutex>
#include <vector>

#include "ZURAVLib/ZURAVMain.h"
#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/crypto/Digest.h"
#include "os/crypto/Hex.h"
#include "os/crypto/Random.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/UUID.h"
#include "os/foundation/UserDefaults.h"

using os::device::Pasteboard;
using os::foundation::UserDefaults;

namespace {

// The lock is recursive because setOptOut calls value while holding it. An empty answer means that
// a lookup is due; a lookup that finds nothing leaves it empty, so the next call tries the sources
// again.
struct ShareUDIDState {
  std::recursive_mutex lock;          // every lookup, reset and opt-out
  std::optional<std::string> answer;  // the cached answer
};

ShareUDIDState& shareUDIDState() {
  static os::NoDestructor<ShareUDIDState> state;
  return *state;
}

using Guard = std::lock_guard<std::recursive_mutex>;

const std::string kOptedOutAnswer(40, '0');

// The text of a record entry: a string as it is, anything else as its "%@"
// description; nullopt when absent.
std::optional<std::string> textOf(const os::Value& v) {
  if (v.isNilOrNull()) return std::nullopt;
  if (v.isString()) return v.str();
  return os::describe(v);
}

// Fills the error on success as well, with code 0, so callers must test the returned optional and
// not the presence of an error.
void setError(os::ErrorPtr* error, std::int64_t code, std::string description) {
  if (!error) return;
  *error = os::Error::make(ZURAVShareUDID::kErrorDomain, code,
                           os::Value::dict({{"description", std::move(description)}}));
}

// What one pass over the slots yields. The counts sit in a vector and not a map because winner
// settles ties by the order of first meeting.
struct SlotScan {
  // Identifiers in the order first met, with their counts.
  std::vector<std::pair<std::string, int>> counts;
  std::optional<std::string> availableSlot;
  std::optional<std::string> mySlot;
  std::optional<os::Value> slotOptOutDate;  // set when my slot was found

  std::optional<std::string> winner() const {
    const std::pair<std::string, int>* best = nullptr;
    for (const auto& entry : counts) {
      // The strict comparison keeps the earlier entry on a tie: with counts B 2, A 2 in that
      // order, A does not replace B.
      if (!best || entry.second > best->second) best = &entry;
    }
    if (!best) return std::nullopt;
    return best->first;
  }
};

// Opens pasteboards without creating them, so a scan leaves the device unchanged.
SlotScan scanSlots(const std::string& instanceID) {
  SlotScan scan;
  for (int n = 0; n < ZURAVShareUDID::kSlotCount; ++n) {
    const std::string name = ZURAVShareUDID::slotName(n);
    auto pasteboard = Pasteboard::pasteboardWithName(name, false);
    if (!pasteboard) {
      if (!scan.availableSlot) scan.availableSlot = name;
      continue;
    }
    const os::Value dict = ZURAVShareUDID::_getDictFromPasteboard(pasteboard);
    const os::Value identifier = dict[ZURAVShareUDID::kIdentifierKey];
    if (!identifier.isString()) {
      // A slot that exists but holds no identifier is as free as a missing one. The first free
      // slot is kept: with 0 held and 1 and 2 free, this stays at 1.
      if (!scan.availableSlot) scan.availableSlot = name;
    } else {
      bool counted = false;
      for (auto& entry : scan.counts) {
        if (entry.first == identifier.str()) {
          ++entry.second;
          counted = true;
        }
      }
      if (!counted) scan.counts.emplace_back(identifier.str(), 1);
    }
    const os::Value appUID = dict[ZURAVShareUDID::kAppUIDKey];
    if (appUID.isString() && appUID.str() == instanceID) {
      // No break here, since the remaining slots still have to vote. If slots 4 and 9 both carry
      // this instance id, 9 is the one kept.
      scan.mySlot = name;
      scan.slotOptOutDate = dict[ZURAVShareUDID::kOptOutKey];
    }
  }
  return scan;
}

}  // namespace

std::string ZURAVShareUDID::slotName(int index) { return kSlotPrefix + std::to_string(index); }

std::optional<std::string> ZURAVShareUDID::value() { return valueWithError(nullptr); }

std::optional<std::string> ZURAVShareUDID::valueWithError(os::ErrorPtr* error) {
  Guard lock(shareUDIDState().lock);
  if (shareUDIDState().answer) {
    setError(error, kErrorAnswered, "ShareUDID in cache from first call");
    return shareUDIDState().answer;
  }

  auto defaults = UserDefaults::standardUserDefaults();
  std::optional<os::MutableDict> record;
  std::optional<std::string> identifier;
  std::optional<std::string> mySlot;
  os::Value optOutDate;
  const os::Value stored = defaults->objectForKey(kDefaultsKey);
  if (stored.isDict()) {
    record = os::MutableDict::from(stored.mutableCopy());
    identifier = textOf(record->get(kIdentifierKey));
    mySlot = textOf(record->get(kSlotKey));
    optOutDate = record->get(kOptOutKey);
    // The record's identifier is taken as it is, with no check of its form and no comparison with
    // the slots.
    if (identifier) {
      shareUDIDState().answer = identifier;
      return identifier;
    }
  }
  bool optedOut = !optOutDate.isNil();

  // Fetched once and reused for the scan and the new record: with no stored id, a second appUid
  // call would return a different UUID.
  const std::string instanceID = appUid();
  SlotScan scan = scanSlots(instanceID);
  if (scan.mySlot) {
    mySlot = scan.mySlot;
    if (optedOut) {
      optOutDate = scan.slotOptOutDate.value_or(os::Value());
      optedOut = !optOutDate.isNil();
    }
  }

  identifier = scan.winner();
  // The identifier store is consulted when no slot casts a vote, as on a device where the slots
  // are empty.
  if (!identifier) {
    ZURAVMain store;
    identifier = store.value();
  }

  bool save = false;
  if (!record) {
    // Returning before the record is built keeps a record without an identifier from being saved,
    // so a later call starts afresh.
    if (!identifier) {
      setError(error, kErrorNoIdentifier, "ShareUDID could not be retrieved");
      return std::nullopt;
    }
    record = os::MutableDict{{kIdentifierKey, os::Value(*identifier)},
                             {kAppUIDKey, os::Value(instanceID)},
                             {kCreatedKey, os::Value(os::Date::now())}};
    save = true;
  }

  // Claims a slot when the application has none, or when its own slot is the first free one. With
  // own slot 3 and slots 0 to 2 held, a missing slot 3 is made again; with own slot 3 and slot 0
  // free, the names differ and nothing is claimed.
  if (scan.availableSlot && (!mySlot || *mySlot == *scan.availableSlot)) {
    auto pasteboard = Pasteboard::pasteboardWithName(*scan.availableSlot, true);
    if (pasteboard) {
      // A persistent pasteboard outlives the process that made it, which lets other applications
      // find the vote later.
      pasteboard->setPersistent(true);
      // Set before _setDict, so that the copy in the slot names its slot and equals the local
      // record.
      record->set(kSlotKey, os::Value(*scan.availableSlot));
      save = true;
      if (identifier) _setDict(record->value(), pasteboard);
    }
  }

  // Comes after the claim so that one write covers both a new record and its slot name.
  if (save) defaults->setObject(record->value(), kDefaultsKey);

  if (optedOut) {
    setError(error, kErrorOptedOut,
             os::format("Application with unique id %@ is opted-out from ShareUDID as of %@",
                        os::Value(instanceID), optOutDate));
    shareUDIDState().answer = kOptedOutAnswer;
    return shareUDIDState().answer;
  }
  setError(error, kErrorAnswered, "ShareUDID succesfully retrieved");
  shareUDIDState().answer = identifier;
  return identifier;
}

void ZURAVShareUDID::reset() {
  Guard lock(shareUDIDState().lock);
  shareUDIDState().answer.reset();
  auto defaults = UserDefaults::standardUserDefaults();
  defaults->removeObjectForKey(kAppUIDKey);
  defaults->removeObjectForKey(kDefaultsKey);
  for (int n = 0; n < kSlotCount; ++n) {
    const std::string name = slotName(n);
    // Looked up without creating, so slots that do not exist are skipped. Slots written by other
    // applications are removed too.
    if (Pasteboard::pasteboardWithName(name, false)) Pasteboard::removePasteboardWithName(name);
  }
  ZURAVMain store;
  store.preInit();
  store.removeZurav();
}

void ZURAVShareUDID::setOptOut(bool optOut) {
  Guard lock(shareUDIDState().lock);
  // Run for its side effect: it makes the record, identifier included, before the date goes in.
  // With nothing else stored, a record holding the date alone would be answered with 40 zeros.
  value();
  auto defaults = UserDefaults::standardUserDefaults();
  const os::Value stored = defaults->objectForKey(kDefaultsKey);
  os::MutableDict record =
      stored.isDict() ? os::MutableDict::from(stored.mutableCopy()) : os::MutableDict();
  if (optOut) {
    record.set(kOptOutKey, os::Value(os::Date::now()));
  } else {
    record.remove(kOptOutKey);
  }
  defaults->setObject(record.value(), kDefaultsKey);
  // Drops the answer value has just cached, so the next lookup reads the changed record.
  shareUDIDState().answer.reset();
}

std::string ZURAVShareUDID::appUid() {
  const os::Value stored = UserDefaults::standardUserDefaults()->objectForKey(kAppUIDKey);
  if (stored.isString()) return stored.str();
  return os::foundation::UUID().UUIDString();
}

std::optional<std::string> ZURAVShareUDID::getZURAVFromNSUserDefaults() {
  const os::Value stored = UserDefaults::standardUserDefaults()->objectForKey(kDefaultsKey);
  if (!stored.isDict()) return std::nullopt;
  return textOf(stored[kIdentifierKey]);
}

std::optional<std::string> ZURAVShareUDID::getZURAVFromUIPasteboard() {
  // The empty instance id is harmless to the vote: it affects the own-slot fields, which are not
  // read here.
  return scanSlots(std::string()).winner();
}

// A null pasteboard, missing data, a failed unarchive and a root that is not a dictionary give the
// same empty dictionary, so scanSlots finds no identifier and treats the slot as free.
os::Value ZURAVShareUDID::_getDictFromPasteboard(const os::device::PasteboardPtr& pasteboard) {
  if (!pasteboard) return os::MutableDict().value();
  auto bytes = pasteboard->dataForPasteboardType(kPasteboardType);
  if (!bytes) return os::MutableDict().value();
  const os::Value root = os::foundation::KeyedUnarchiver::unarchiveObjectWithData(*bytes);
  if (!root.isDict()) return os::MutableDict().value();
  return root.mutableCopy();
}

void ZURAVShareUDID::_setDict(const os::Value& dictionary,
                              const os::device::PasteboardPtr& pasteboard) {
  if (!pasteboard) return;
  auto bytes = os::foundation::KeyedArchiver::archivedDataWithRootObject(dictionary);
  // When archiving fails, the slot keeps its previous contents.
  if (bytes) pasteboard->setData(*bytes, kPasteboardType);
}

std::string ZURAVShareUDID::_generateFreshShareUDID() {
  const std::string uuid = os::foundation::UUID().UUIDString();
  // The padding keeps the length fixed: MD5 gives 32 digits, and a random 0x1f becomes 0000001f,
  // making 40.
  return os::crypto::md5Hex(uuid) + os::format("%08x", os::crypto::random32());
}

void ZURAVShareUDID::resetCacheForTesting() {
  Guard lock(shareUDIDState().lock);
  shareUDIDState().answer.reset();
}

// ZURAVShareUDID: the shared-slot layer of the device identifier.
//
// Where an identifier is found, in order:
//   1. the cached answer of this process;
//   2. the local record, the dictionary under the user-defaults key "ZURAV"
//      ("ZURAV" identifier, "ZURAV_appUID" instance id, "ZURAV_createdTS",
//      "ZURAV_slot" the slot this application writes, "ZURAV_optOutTS");
//   3. a vote among the slots, the persistent named pasteboards
//      "com.ZURAV.0" to "com.ZURAV.99" of the device folder, each holding
//      some application's local record as a keyed archive under the type
//      "com.ZURAV": the identifier most slots hold wins (equal counts: the
//      one met first, in the lowest-numbered slot);
//   4. the identifier store (ZURAVMain), which finds or makes one.
// A lookup that reaches the slots makes the local record when missing and
// claims the first free slot (a missing one, or one without an identifier)
// unless the application already writes another slot, writing its record
// there. An opted-out application with no identifier in its record is
// answered 40 "0" characters.
//
// Threads: every lookup, reset and opt-out runs under one process-wide lock,
// so the cached answer and the local record are never raced on, and threads
// asking at once get one identifier.
#pragma once

#include <optional>
#include <string>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/device/Pasteboard.h"

class ZURAVShareUDID {
 public:
  static constexpr const char* kDefaultsKey = "ZURAV";
  static constexpr const char* kIdentifierKey = "ZURAV";
  static constexpr const char* kAppUIDKey = "ZURAV_appUID";
  static constexpr const char* kCreatedKey = "ZURAV_createdTS";
  static constexpr const char* kSlotKey = "ZURAV_slot";
  static constexpr const char* kOptOutKey = "ZURAV_optOutTS";
  static constexpr const char* kSlotPrefix = "com.ZURAV.";
  static constexpr const char* kPasteboardType = "com.ZURAV";
  static constexpr const char* kErrorDomain = "com.ZURAV";
  static constexpr int kSlotCount = 100;
  // Error codes of valueWithError.
  static constexpr std::int64_t kErrorAnswered = 0;
  static constexpr std::int64_t kErrorOptedOut = 1;
  // Neither the record, the slots nor the identifier store gave an
  // identifier, and no local record could be made.
  static constexpr std::int64_t kErrorNoIdentifier = 2;

  static std::optional<std::string> value();
  // The identifier; *error (when given) says how it was found: code 0 from
  // the cache or the slot scan, 1 opted out, 2 none could be had (answer
  // nullopt). Answered straight from the local record: *error untouched.
  static std::optional<std::string> valueWithError(os::ErrorPtr* error);
  // Forgets the cached answer, removes the local record, the top-level
  // "ZURAV_appUID" and every slot, and takes the identifier out of the
  // settings store (the legacy stores keep theirs).
  static void reset();
  static void setOptOut(bool optOut);
  // The top-level user-defaults "ZURAV_appUID", else a new UUID text (not
  // stored).
  static std::string appUid();
  static std::optional<std::string> getZURAVFromNSUserDefaults();
  // The winner of the slot vote alone, without claiming a slot.
  static std::optional<std::string> getZURAVFromUIPasteboard();
  // The slot's record as a mutable dictionary; empty when it holds nothing
  // readable.
  static os::Value _getDictFromPasteboard(const os::device::PasteboardPtr& pasteboard);
  static void _setDict(const os::Value& dictionary, const os::device::PasteboardPtr& pasteboard);
  // 40 lower-case hex digits: MD5 of a new UUID text, then 32 random bits.
  static std::string _generateFreshShareUDID();

  // "com.ZURAV.<n>".
  static std::string slotName(int index);
  // Forgets the cached answer (a new process, for tests).
  static void resetCacheForTesting();
};

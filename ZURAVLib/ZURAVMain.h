// ZURAVMain: the identifier store under the shared slots. It finds the
// device identifier, packed (ZURAVHelper), in three stores, in this order:
//   1. the legacy user-defaults entry "ZN_843188766"        (never written)
//   2. the settings store "Nudre", key "c" (ZURAVPersistentConf)
//   3. the legacy pasteboard "F_279741984", type "O_4986709815" (only created)
// The first that unpacks wins; one found only in the legacy pasteboard is
// copied into the settings store (the one repair). When none unpacks, a new
// 18-byte identifier is generated, packed and saved in the settings store.
// Stores holding values that do not unpack are left as they are.
//
// Identifier layout (18 bytes; its text is the 24-character Base64 form):
//   0..3   creation time, whole seconds since 1970, big-endian
//   4..7   random number below 0xFFFFFFFF, big-endian
//   8, 9   0x03, 0x00
//   10..13 string hash of a new UUID text, big-endian
//   14..17 check field: string hash of the Base64 HMAC-SHA1 of bytes 0..13
//          under the identifier key, big-endian (no reader checks it)
//
// The found text is cached for the process. value() runs under the
// process-wide lock "S_ZURAV_OPT_LOCK", so concurrent first lookups make one
// identifier. Objects are short-lived: ZURAVShareUDID makes one per lookup.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ZURAVLib/ZURAVHelper.h"
#include "ZURAVLib/ZURAVPersistentConf.h"
#include "os/base/Data.h"
#include "os/device/Pasteboard.h"

class ZURAVMain {
 public:
  static constexpr const char* kOldDefaultsKey = "ZN_843188766";
  static constexpr const char* kConfIdentifier = "Nudre";
  static constexpr const char* kConfKey = "c";
  static constexpr const char* kOldPasteboardName = "F_279741984";
  static constexpr const char* kOldPasteboardType = "O_4986709815";
  static constexpr const char* kUnpackFailed = "eeeeeeeeee";
  static constexpr const char* kNotUnpackable = "dddddddddddddddddddddddd";
  static constexpr const char* kIdentifierKey = "7b2e9c4f10ad3e85c6f2avb9d0e4c7a1b3f85e6d2c09";

  // Opens the settings store, the legacy pasteboard (made persistent) and
  // the packer, unless the pasteboard is already open.
  void preInit();
  // The same three, each only when still missing.
  void testInit();

  // The identifier text (24 Base64 characters), or nullopt when none could
  // be found or made.
  std::optional<std::string> value();
  // A new identifier, packed and saved; nullopt (nothing saved) when the
  // packed form does not unpack.
  std::optional<os::Data> generateZuravAndSave();
  bool isZuravValid(const std::optional<os::Data>& packed) const;
  // Settings store "c" = packed, committed.
  void saveZurav(const os::Data& packed);
  // Removes "c" from the settings store, commits, and forgets the cached text.
  void removeZurav();

  // The text from each store: nullopt when it holds nothing, the
  // identifier's Base64 text when it unpacks, "eeeeeeeeee" when not.
  std::optional<std::string> getZURAVFromOldNSUserDefaults();
  std::optional<std::string> getZURAVFromOldUIPasteboard();
  std::optional<std::string> getZURAVFromOldKeyChain();
  // The identifier's Base64 text, or "dddddddddddddddddddddddd".
  std::string NSData2Str(const os::Data& packed) const;

  // A new UUID text.
  static std::string uniqueGlobalDeviceIdentifier();
  // A new 18-byte identifier.
  static os::Data generateZurav();

  // Forgets the cached identifier text (a new process, for tests).
  static void resetCacheForTesting();

  const std::shared_ptr<ZURAVPersistentConf>& settingsStore() const {
    return mDevicePersistentConfig_;
  }

 private:
  std::optional<std::string> textFrom(const std::optional<os::Data>& packed);
  std::optional<os::Data> oldDefaultsData() const;
  std::optional<os::Data> confData() const;
  std::optional<os::Data> oldPasteboardData() const;

  os::device::PasteboardPtr mUIPasteBoard_;
  std::string mFilePath_;
  std::unique_ptr<ZURAVHelper> mZuravHelper_;
  std::shared_ptr<ZURAVPersistentConf> mDevicePersistentConfig_;
};

// os::security::KeyFile: the per-device key that seals keychain item data.
//
// The key is 32 random bytes in a file of its own beside the store
// (<device>/Keychain/keychain.key), mode 0600. It is made on first use and
// never overwritten: the bytes are written to a temporary file in the same
// folder, flushed, and moved to the key's name only if no file holds that
// name yet (rename without replacing), so two processes making it at once
// end up sharing the one that got there first, and a crash leaves either no
// key file or a whole one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "os/security/ItemCipher.h"

namespace os::security {

class KeyFile {
 public:
  using Key = std::array<std::uint8_t, ItemCipher::kKeySize>;

  enum class State {
    Present,     // `key` holds the key
    Missing,     // no file of that name
    Damaged,     // a file that is not a key (wrong size)
    Unreadable,  // the file exists but cannot be read (permissions, I/O)
  };
  struct ReadResult {
    State state = State::Missing;
    Key key{};
    std::string problem;  // what went wrong, for the log
  };

  static ReadResult read(const std::string& path);

  // Makes the key file with fresh random bytes unless one exists, and reads
  // back the key the file holds afterwards (this call's or the one that was
  // there first). Anything but Present means no key could be had.
  static ReadResult create(const std::string& path);
};

}  // namespace os::security

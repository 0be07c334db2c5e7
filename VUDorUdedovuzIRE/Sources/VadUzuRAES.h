// AES-128 (CBC, zero IV, PKCS#7 padding) keyed by a text: the key is the
// first 16 bytes of the text (zero bytes after a shorter one). Every stored
// item of the security SDK goes through these two functions.
#pragma once

#include <optional>
#include <string_view>

#include "os/base/Data.h"

// Absent input gives absent, empty input empty output; an empty key or a
// cipher failure gives absent.
std::optional<os::Data> aesEncryptWithKeyString(const std::optional<os::Data>& input,
                                                std::string_view key);
std::optional<os::Data> aesDecryptWithKeyString(const std::optional<os::Data>& input,
                                                std::string_view key);

// The storage key of the security SDK's items.
inline constexpr std::string_view kVadUzuRStorageKey =
    "Tk8(Wm2]b!xQe7&Lr9^vN0#pZs4<Gh1=Jd6>Cf3;Yu5~Ka-Ew8*Ho2|Mi7+Bn0_R";

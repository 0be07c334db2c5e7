/*
 * Turns text or bytes into MD5 hex digits, answering nullopt for empty input.
 */
#include "rpc/ZRMD5Util.h"

#include "os/crypto/Digest.h"

std::optional<std::string> ZRMD5Util::MD5StringFromString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Without a zero byte, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));
  return os::crypto::md5Hex(os::Data(text.begin(), text.end()));
}

std::optional<std::string> ZRMD5Util::MD5StringFromData(const os::Data& data) {
  if (data.empty()) return std::nullopt;
  return os::crypto::md5Hex(data);
}

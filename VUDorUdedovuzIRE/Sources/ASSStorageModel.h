// ASSStorageModel: the security SDK's cached device record (asdid, static
// data hash, token, server time), stored as JSON text with the keys "asdid",
// "statichash", "token" and "time" (absent fields as empty texts).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/base/Value.h"

class ASSStorageModel;
using ASSStorageModelPtr = std::shared_ptr<const ASSStorageModel>;

class ASSStorageModel {
 public:
  std::optional<std::string> asdid;
  std::optional<std::string> staticInfoHash;
  std::optional<std::string> localToken;
  std::optional<std::string> timeStamp;

  // asdid, time and token from a gateway reply dictionary, and the hash.
  static ASSStorageModelPtr storageModelWithResponse(const os::Value& response,
                                                     const std::string& hash);
  // The record of a stored JSON text: fields for the keys present; a text
  // that is not JSON gives a record with every field absent.
  static ASSStorageModel fromJsonText(const std::string& text);
  os::Value dictionaryDescription() const;
  std::optional<std::string> jsonDescription() const;
};

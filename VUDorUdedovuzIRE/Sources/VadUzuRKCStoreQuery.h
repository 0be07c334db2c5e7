// VadUzuRKCStoreQuery: one keychain operation on a generic-password item
// (save, delete, fetch one, fetch all) over os::security's SecItem calls.
// Failures are reported through an optional error out-parameter in the domain
// "com.vedize.vaduzur.kcstore" with the status as code and, as description,
// the entry of the bundle's "KCStore" table (the key itself without one).
//
// Saving replaces an existing item in one step (an update of its data, or an
// add when there is none), so the old or the new item always exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"

class VadUzuRKCStoreQuery {
 public:
  static constexpr const char* kErrorDomain = "com.vedize.vaduzur.kcstore";
  static constexpr std::int64_t kBadArguments = -1001;

  std::optional<std::string> account;
  std::optional<std::string> service;
  std::optional<std::string> label;
  std::optional<os::Data> passwordData;
  std::optional<std::string> accessGroup;

  // passwordData as UTF-8 text; absent when it is empty or absent.
  std::optional<std::string> password() const;
  void setPassword(const std::optional<std::string>& text);

  bool save(os::ErrorPtr* error = nullptr) const;
  bool deleteItem(os::ErrorPtr* error = nullptr) const;
  bool fetch(os::ErrorPtr* error = nullptr);
  os::Value fetchAll(os::ErrorPtr* error = nullptr) const;  // array, or nil
  os::Value query() const;

  // nullptr for status 0.
  static os::ErrorPtr errorWithCode(std::int64_t status);
  // The table key of a status ("errSecItemNotFound", ...).
  static const char* errorKey(std::int64_t status);
};

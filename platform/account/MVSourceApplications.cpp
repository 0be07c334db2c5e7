/*
 * Keeps the process-wide identifiers of the wallet and the platform applications and answers
 * whether the sender of a URL matches them. Both configure calls write the same mutex-guarded
 * state and the later write wins, so the dictionary has to be applied before the arguments for
 * flags to override it. The getters return copies, which lets the comparisons run without the
 * lock.
 */
#include "platform/account/MVSourceApplications.h"

#include <algorithm>
#include <mutex>

#include "os/base/NoDestructor.h"

namespace {

struct Configured {
  std::mutex mutex;
  std::string wallet;
  std::vector<std::string> platform;
};

// The state is built on the first call, and the language guarantees a single construction even
// when threads race for it.
Configured& configured() {
  static os::NoDestructor<Configured> state;
  return *state;
}

void setWallet(std::string id) {
  std::lock_guard lock(configured().mutex);
  configured().wallet = std::move(id);
}

void setPlatform(std::vector<std::string> ids) {
  // Empty entries go before the lock is taken, so a list given as "a,,b" is stored as "a" and "b".
  ids.erase(std::remove(ids.begin(), ids.end(), std::string()), ids.end());
  std::lock_guard lock(configured().mutex);
  configured().platform = std::move(ids);
}

std::vector<std::string> commaSeparated(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = text.find(',', start);
    // When no comma is left, npos as the length takes the rest of the text. An empty text gives
    // one empty item, which setPlatform() then drops.
    items.emplace_back(text.substr(start, stop == std::string_view::npos ? stop : stop - start));
    if (stop == std::string_view::npos) return items;
    start = stop + 1;
  }
}

// The value of a flag, "FLAG VALUE" or "FLAG=VALUE", the last one given.
bool flagValue(const std::vector<std::string>& arguments, const std::string& flag,
               std::string* value) {
  bool found = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The value is consumed with ++i, so it is not read as a flag itself. A flag at the very end
    // has no value and is passed over.
    if (arguments[i] == flag && i + 1 < arguments.size()) {
      *value = arguments[++i];
      found = true;
    } else if (arguments[i].rfind(flag + "=", 0) == 0) {
      *value = arguments[i].substr(flag.size() + 1);
      found = true;
    }
  }
  return found;
}

}  // namespace

void MVSourceApplications::configureWithDictionary(const os::Value& configuration) {
  const os::Value wallet = configuration[kWalletAppBundleIDKey];
  if (wallet.isString()) setWallet(wallet.str());
  const os::Value platform = configuration[kPlatformAppBundleIDsKey];
  if (platform.isArray()) {
    std::vector<std::string> ids;
    for (const os::Value& id : platform.items()) {
      if (id.isString()) ids.push_back(id.str());
    }
    setPlatform(std::move(ids));
  }
}

void MVSourceApplications::configureWithArguments(const std::vector<std::string>& arguments) {
  std::string value;
  if (flagValue(arguments, kWalletAppBundleIDFlag, &value)) setWallet(value);
  // The variable is reused, but it is read only after flagValue() has found this flag, so the
  // wallet's text cannot end up in the list.
  if (flagValue(arguments, kPlatformAppBundleIDsFlag, &value)) setPlatform(commaSeparated(value));
}

std::string MVSourceApplications::walletAppBundleID() {
  std::lock_guard lock(configured().mutex);
  return configured().wallet;
}

std::vector<std::string> MVSourceApplications::platformAppBundleIDs() {
  std::lock_guard lock(configured().mutex);
  return configured().platform;
}

bool MVSourceApplications::isWalletReturnSender(std::string_view sourceApplication) {
  if (sourceApplication.empty()) return true;
  const std::string wallet = walletAppBundleID();
  return !wallet.empty() && sourceApplication == wallet;
}

bool MVSourceApplications::isQuickLoginSender(std::string_view sourceApplication) {
  if (sourceApplication.empty()) return true;
  const auto ids = platformAppBundleIDs();
  return std::find(ids.begin(), ids.end(), sourceApplication) != ids.end();
}

void MVSourceApplications::resetForTesting() {
  setWallet("");
  setPlatform({});
}

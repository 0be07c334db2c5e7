/*
 * Keeps the server addresses behind one mutex and builds request addresses from them. Setters tidy
 * a text before storing it, so readers can rely on its form: a stored base is empty or ends with
 * "/", while the stored voucher host has no "/" at its end. Dictionary and argument input go
 * through the same setters, so the latest call wins. Methods that build on a getter or setter take
 * no lock of their own, because the mutex is not recursive.
 */
#include "channel/ZELTServerConfig.h"

#include "os/base/Strings.h"
#include "os/base/URL.h"

namespace {

// Trimming comes before the empty test, so a text of blanks is stored as "" and not as "/".
std::string normalizedBase(std::string_view url) {
  std::string base = os::trimWhitespaceAndNewlines(url);
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

// With an empty base the path comes back unchanged, leading "/" included. Otherwise one leading
// "/" is dropped.
std::string joined(const std::string& base, std::string_view path) {
  // A path given with a leading "/" must not double the separator.
  if (!base.empty() && !path.empty() && path.front() == '/') path.remove_prefix(1);
  return base + std::string(path);
}

}  // namespace

ZELTServerConfig& ZELTServerConfig::sharedInstance() {
  // The instance is never deleted, so references to it stay valid even while static objects are
  // destroyed at exit.
  static ZELTServerConfig* instance = new ZELTServerConfig();
  return *instance;
}

std::string ZELTServerConfig::channelSDKServerURL() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sdk_;
}

std::string ZELTServerConfig::channelGameServerURL() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return game_;
}

std::string ZELTServerConfig::channelGamePlainServerURL() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!gamePlain_.empty()) return gamePlain_;
  if (os::hasPrefix(game_, "https://")) return "http://" + game_.substr(8);
  return game_;
}

void ZELTServerConfig::setChannelSDKServerURL(std::string_view url) {
  std::lock_guard<std::mutex> lock(mutex_);
  sdk_ = normalizedBase(url);
}

void ZELTServerConfig::setChannelGameServerURL(std::string_view url) {
  std::lock_guard<std::mutex> lock(mutex_);
  game_ = normalizedBase(url);
}

void ZELTServerConfig::setChannelGamePlainServerURL(std::string_view url) {
  std::lock_guard<std::mutex> lock(mutex_);
  gamePlain_ = normalizedBase(url);
}

std::string ZELTServerConfig::voucherPageHost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return voucherHost_;
}

void ZELTServerConfig::setVoucherPageHost(std::string_view host) {
  std::string text = os::trimWhitespaceAndNewlines(host);
  while (!text.empty() && text.back() == '/') text.pop_back();
  std::lock_guard<std::mutex> lock(mutex_);
  voucherHost_ = text;
}

std::string ZELTServerConfig::voucherPageURL(std::string_view path) const {
  // The getter returns a copy and releases the mutex, so the rest works on one consistent host
  // without a lock.
  const std::string host = voucherPageHost();
  if (host.empty()) return "";
  return joined("http://" + host + "/", path);
}

bool ZELTServerConfig::isVoucherPageHostConfigured() const {
  return !isPlaceholderAddress(voucherPageURL(""));
}

std::string ZELTServerConfig::channelSDKURL(std::string_view path) const {
  return joined(channelSDKServerURL(), path);
}

std::string ZELTServerConfig::channelGameURL(std::string_view path) const {
  return joined(channelGameServerURL(), path);
}

std::string ZELTServerConfig::channelGamePlainURL(std::string_view path) const {
  return joined(channelGamePlainServerURL(), path);
}

void ZELTServerConfig::configureWithDictionary(const os::Value& configuration) {
  const os::Value sdk = configuration[kChannelSDKServerURLKey];
  const os::Value game = configuration[kChannelGameServerURLKey];
  const os::Value plain = configuration[kChannelGamePlainServerURLKey];
  // Each setter locks separately, so another thread may see the new SDK address beside the old
  // game address. A text of "" is still a text and clears the address.
  if (sdk.isString()) setChannelSDKServerURL(sdk.str());
  if (game.isString()) setChannelGameServerURL(game.str());
  if (plain.isString()) setChannelGamePlainServerURL(plain.str());
  const os::Value voucher = configuration[kVoucherPageHostKey];
  if (voucher.isString()) setVoucherPageHost(voucher.str());
}

void ZELTServerConfig::configureWithArguments(const std::vector<std::string>& arguments) {
  struct Flag {
    const char* name;
    void (ZELTServerConfig::*set)(std::string_view);
  };
  const Flag flags[] = {
      {kChannelSDKServerFlag, &ZELTServerConfig::setChannelSDKServerURL},
      {kChannelGameServerFlag, &ZELTServerConfig::setChannelGameServerURL},
      {kChannelGamePlainServerFlag, &ZELTServerConfig::setChannelGamePlainServerURL},
      {kVoucherPageHostFlag, &ZELTServerConfig::setVoucherPageHost},
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    for (const Flag& flag : flags) {
      const std::string name = flag.name;
      // Taking the value moves the index on, so the value is not read as a flag itself. A bare
      // flag in last place has no value and changes nothing.
      if (arg == name && i + 1 < arguments.size()) {
        (this->*flag.set)(arguments[++i]);
        break;
      }
      // The "=" is part of the prefix, so a longer flag that merely starts with this name does not
      // match.
      if (os::hasPrefix(arg, name + "=")) {
        (this->*flag.set)(std::string_view(arg).substr(name.size() + 1));
        break;
      }
    }
  }
}

bool ZELTServerConfig::isPlaceholderAddress(std::string_view url) {
  const std::string text = os::trimWhitespaceAndNewlines(url);
  if (text.empty()) return true;
  const os::URLPtr address = os::URL::parse(text);
  if (!address) return true;
  std::string host = os::lowercaseASCII(address->host());
  if (!host.empty() && host.back() == '.') host.pop_back();  // the root label
  if (host.empty()) return true;
  // The dot in the suffix ties the match to a whole label: "sdk.invalid" matches, "notinvalid"
  // does not.
  return host == "invalid" || os::hasSuffix(host, ".invalid");
}

std::vector<ZELTServerConfig::UnconfiguredServer> ZELTServerConfig::unconfiguredServers() const {
  // The plain entry holds the address in use, which may be derived from the game server, so one
  // placeholder game address can put two entries in the result.
  const UnconfiguredServer servers[] = {
      {"channel SDK server", kChannelSDKServerFlag, kChannelSDKServerURLKey, channelSDKServerURL()},
      {"channel game server", kChannelGameServerFlag, kChannelGameServerURLKey,
       channelGameServerURL()},
      {"channel game plain-HTTP server", kChannelGamePlainServerFlag, kChannelGamePlainServerURLKey,
       channelGamePlainServerURL()},
  };
  std::vector<UnconfiguredServer> out;
  for (const auto& server : servers) {
    if (isPlaceholderAddress(server.url)) out.push_back(server);
  }
  return out;
}

void ZELTServerConfig::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  sdk_.clear();
  game_.clear();
  gamePlain_.clear();
  voucherHost_.clear();
}

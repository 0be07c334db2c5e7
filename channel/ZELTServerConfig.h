// ZELTServerConfig: where the channel layer's two servers live.
//
// The channel SDK server takes the channel's own "init", login, role and order
// forms; the channel game server feeds the store windows and gift pop-ups. Both
// addresses are configuration: the application sets them from its bundle
// configuration or its command line, tests point them at local stand-ins. No
// address is written anywhere else in the channel code.
//
// A base address is kept with a trailing "/", so a request address is the base
// followed by the path ("login/index", "menu/new?game_id=..."). A few store
// requests go to the game server's host over plain HTTP; their base is the
// plain address when one is set, else the game server's address with "https://"
// turned into "http://".
//
// The shipped bundle names hosts in the reserved ".invalid" domain, which never
// resolve: an address there (or none at all) is "not configured", and the
// application says so at launch (unconfiguredServers) instead of talking to a
// host nobody here owns.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

class ZELTServerConfig {
 public:
  // Keys of the configuration dictionary (configureWithDictionary).
  static constexpr const char* kChannelSDKServerURLKey = "ChannelSDKServerURL";
  static constexpr const char* kChannelGameServerURLKey = "ChannelGameServerURL";
  static constexpr const char* kChannelGamePlainServerURLKey = "ChannelGamePlainServerURL";
  static constexpr const char* kVoucherPageHostKey = "VoucherPageHost";
  // Command-line flags (configureWithArguments): "--flag=URL" or "--flag URL".
  static constexpr const char* kChannelSDKServerFlag = "--channel-sdk-server";
  static constexpr const char* kChannelGameServerFlag = "--channel-game-server";
  static constexpr const char* kChannelGamePlainServerFlag = "--channel-game-plain-server";
  static constexpr const char* kVoucherPageHostFlag = "--voucher-page-host";

  static ZELTServerConfig& sharedInstance();

  // Base addresses ("" while not configured), each ending with "/".
  std::string channelSDKServerURL() const;
  std::string channelGameServerURL() const;
  std::string channelGamePlainServerURL() const;
  // Setting "" forgets the address.
  void setChannelSDKServerURL(std::string_view url);
  void setChannelGameServerURL(std::string_view url);
  void setChannelGamePlainServerURL(std::string_view url);

  // The host (with a port where needed) of the store's voucher page, reached
  // over plain HTTP; "" while not configured.
  std::string voucherPageHost() const;
  void setVoucherPageHost(std::string_view host);
  // "http://<host>/<path>" ("" while no host is configured).
  std::string voucherPageURL(std::string_view path) const;
  // False while the voucher page host is missing or a placeholder (".invalid").
  bool isVoucherPageHostConfigured() const;

  // Full request addresses: base followed by the path.
  std::string channelSDKURL(std::string_view path) const;
  std::string channelGameURL(std::string_view path) const;
  std::string channelGamePlainURL(std::string_view path) const;

  // Takes the addresses found under the keys of a dictionary (the bundle's
  // configuration; the three addresses and the voucher page host); keys that
  // are absent or not texts change nothing.
  void configureWithDictionary(const os::Value& configuration);
  // Takes the addresses given by the flags (the three addresses and the
  // voucher page host); other arguments are ignored.
  void configureWithArguments(const std::vector<std::string>& arguments);
  // Forgets every address.
  void reset();

  // True when the address names no usable server: empty, without a host, or
  // with a host in the reserved ".invalid" domain ("game.invalid",
  // "INVALID."), which the shipped bundle uses as its default.
  static bool isPlaceholderAddress(std::string_view url);

  // A server whose address is not configured, for the launch report.
  struct UnconfiguredServer {
    const char* name;  // "channel SDK server", ...
    const char* flag;  // the command-line flag that sets it
    const char* key;   // the configuration dictionary key that sets it
    std::string url;   // the address in use ("" when none)
  };
  // The servers whose address in use is a placeholder, in the order SDK,
  // game, plain. The plain address counts as configured when it follows a
  // configured game server.
  std::vector<UnconfiguredServer> unconfiguredServers() const;

 private:
  ZELTServerConfig() = default;
  mutable std::mutex mutex_;
  std::string sdk_;
  std::string game_;
  std::string gamePlain_;
  std::string voucherHost_;
};

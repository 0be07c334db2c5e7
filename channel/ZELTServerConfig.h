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
  // Command-line flags (configureWithArguments): "--flag=URL" or "--flag URL".
  static constexpr const char* kChannelSDKServerFlag = "--channel-sdk-server";
  static constexpr const char* kChannelGameServerFlag = "--channel-game-server";
  static constexpr const char* kChannelGamePlainServerFlag = "--channel-game-plain-server";

  static ZELTServerConfig& sharedInstance();

  // Base addresses ("" while not configured), each ending with "/".
  std::string channelSDKServerURL() const;
  std::string channelGameServerURL() const;
  std::string channelGamePlainServerURL() const;
  // Setting "" forgets the address.
  void setChannelSDKServerURL(std::string_view url);
  void setChannelGameServerURL(std::string_view url);
  void setChannelGamePlainServerURL(std::string_view url);

  // Full request addresses: base followed by the path.
  std::string channelSDKURL(std::string_view path) const;
  std::string channelGameURL(std::string_view path) const;
  std::string channelGamePlainURL(std::string_view path) const;

  // Takes the addresses found under the three keys of a dictionary (the
  // bundle's configuration); keys that are absent or not texts change nothing.
  void configureWithDictionary(const os::Value& configuration);
  // Takes the addresses given by the three flags; other arguments are ignored.
  void configureWithArguments(const std::vector<std::string>& arguments);
  // Forgets every address.
  void reset();

 private:
  ZELTServerConfig() = default;
  mutable std::mutex mutex_;
  std::string sdk_;
  std::string game_;
  std::string gamePlain_;
};

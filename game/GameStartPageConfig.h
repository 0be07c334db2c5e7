// GameStartPageConfig: where the game's start page lives.
//
// The game host loads this one address at start, after a failed load and
// after a logout. It is configuration: the application takes it from its
// bundle's information dictionary ("GameStartPageURL") and lets the command
// line override it ("--game-start-page URL" or "--game-start-page=URL");
// tests point it at a local stand-in page. The shipped bundle names a host in
// the reserved ".invalid" domain, which counts as not configured.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

class GameStartPageConfig {
 public:
  static constexpr const char* kGameStartPageURLKey = "GameStartPageURL";
  static constexpr const char* kGameStartPageFlag = "--game-start-page";

  static GameStartPageConfig& sharedInstance();

  // The start page's address ("" while not configured).
  std::string gameStartPageURL() const;
  void setGameStartPageURL(std::string_view url);
  // False while the address is missing or a placeholder (see
  // ZELTServerConfig::isPlaceholderAddress).
  bool isConfigured() const;

  // Takes the address under kGameStartPageURLKey of a dictionary; an absent
  // key or a value that is not a text changes nothing.
  void configureWithDictionary(const os::Value& configuration);
  // Takes the address given by the flag; other arguments are ignored.
  void configureWithArguments(const std::vector<std::string>& arguments);
  void reset();

 private:
  GameStartPageConfig() = default;
  mutable std::mutex mutex_;
  std::string url_;
};

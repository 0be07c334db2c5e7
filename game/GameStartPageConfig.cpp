/*
 * Keeps the game's start page address for the whole process behind a mutex and fills it from the
 * bundle's dictionary or the command line, where the value set last wins.
 */
#include "game/GameStartPageConfig.h"

#include "channel/ZELTServerConfig.h"

GameStartPageConfig& GameStartPageConfig::sharedInstance() {
  static GameStartPageConfig instance;
  return instance;
}

std::string GameStartPageConfig::gameStartPageURL() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return url_;
}

void GameStartPageConfig::setGameStartPageURL(std::string_view url) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_ = std::string(url);
}

bool GameStartPageConfig::isConfigured() const {
  // Reads through the getter, which takes the lock itself; the mutex is not recursive, so it must
  // not be held here already.
  return !ZELTServerConfig::isPlaceholderAddress(gameStartPageURL());
}

void GameStartPageConfig::configureWithDictionary(const os::Value& configuration) {
  os::Value url = configuration[kGameStartPageURLKey];
  if (url.isString()) setGameStartPageURL(url.str());
}

void GameStartPageConfig::configureWithArguments(const std::vector<std::string>& arguments) {
  const std::string flag = kGameStartPageFlag;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == flag) {
      // Moving the index on keeps the value from being read as a flag; a flag at the very end,
      // with no value, changes nothing.
      if (i + 1 < arguments.size()) setGameStartPageURL(arguments[++i]);
    } else if (argument.size() > flag.size() && argument.compare(0, flag.size(), flag) == 0 &&
               argument[flag.size()] == '=') {
      setGameStartPageURL(std::string_view(argument).substr(flag.size() + 1));
    }
  }
}

void GameStartPageConfig::reset() { setGameStartPageURL(""); }

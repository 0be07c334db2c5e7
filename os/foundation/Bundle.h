// os::foundation::Bundle: a folder of resources with an Info.plist
// (NSBundle). The main bundle is the folder given by Environment::bundlePath
// (--bundle); nested bundles ("ZELTLight.bundle") open by path.
//
// Resources are looked up first in the bundle's folder (or the given
// subdirectory of it), then in the language folders ("<lang>.lproj") of the
// preferred localizations. Paths are "" when nothing is found.
//
// Localized strings come from "<lang>.lproj/<table>.strings" (the table
// "Localizable" by default) of the first preferred localization that has the
// table, else from "<table>.strings" in the bundle's folder. A table is the
// platform's text form ("key" = "value"; with comments and escapes, UTF-8 or
// UTF-16 with a byte-order mark) or a property list holding a dictionary.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

namespace os::foundation {

// Info.plist keys.
inline constexpr const char* kCFBundleIdentifierKey = "CFBundleIdentifier";
inline constexpr const char* kCFBundleVersionKey = "CFBundleVersion";
inline constexpr const char* kCFBundleExecutableKey = "CFBundleExecutable";
inline constexpr const char* kCFBundleNameKey = "CFBundleName";
inline constexpr const char* kCFBundleShortVersionStringKey = "CFBundleShortVersionString";

class Bundle : public os::Object {
 public:
  // The main bundle of the current Environment (made again when its path
  // changes). Never null: without a bundle folder it finds nothing.
  static std::shared_ptr<Bundle> mainBundle();
  // A bundle on a folder; nullptr when the path is no folder.
  static std::shared_ptr<Bundle> bundleWithPath(const std::string& path);

  std::string className() const override { return "NSBundle"; }

  const std::string& bundlePath() const { return path_; }
  const std::string& resourcePath() const { return path_; }
  // Info.plist's "CFBundleIdentifier"; "" when none.
  std::string bundleIdentifier() const;
  // Info.plist as a dictionary (empty when missing or unreadable).
  const Value& infoDictionary() const { return info_; }
  // An Info.plist entry ("CFBundleShortVersionString", "CFBundleVersion",
  // "CFBundleExecutable", "UISupportedInterfaceOrientations" ...), or nil.
  Value objectForInfoDictionaryKey(std::string_view key) const;

  // The path of resource "name.type" ("name" alone when type is empty, so a
  // name with its extension works too), optionally inside a subdirectory.
  std::string pathForResource(std::string_view name, std::string_view type,
                              std::string_view subdirectory = {}) const;
  // Paths of every resource with the extension in the folder (or subfolder).
  std::vector<std::string> pathsForResourcesOfType(std::string_view type,
                                                   std::string_view subdirectory = {}) const;

  // An image file by name: "name", "name@2x", "name@3x" with the name's own
  // extension or png/jpg/jpeg. The file for the screen scale wins, then a
  // larger one, then smaller ones. A name that carries "@Nx" is taken as is.
  struct ImageResource {
    std::string path;
    double scale = 1;
  };
  std::optional<ImageResource> pathForImageResource(std::string_view name,
                                                    double screenScale) const;

  // The localized text of key in table ("" or "Localizable" for the default
  // table); when missing, value when it is not empty, else the key.
  std::string localizedStringForKey(std::string_view key, std::string_view value = {},
                                    std::string_view table = {}) const;
  // The languages with a ".lproj" folder in this bundle, sorted.
  std::vector<std::string> localizations() const;
  // The localizations to use, best first: the first preferred language
  // (Environment) this bundle has, then its development region
  // ("CFBundleDevelopmentRegion", default "en") and "Base" when present.
  std::vector<std::string> preferredLocalizations() const;

  explicit Bundle(std::string path);

 private:
  std::string findFile(const std::string& fileName, std::string_view subdirectory) const;
  const Value* table(const std::string& name) const;

  std::string path_;
  Value info_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, Value> tables_;  // parsed tables by file path
  mutable std::optional<std::vector<std::string>> localizations_;
};

// Parses a strings table (text form or property list); nullopt when it is
// neither.
std::optional<Value> parseStringsTable(const os::Data& bytes);

}  // namespace os::foundation

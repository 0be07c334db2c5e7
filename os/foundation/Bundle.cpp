/*
 * Finds the resources of a bundle folder: Info.plist values, files, images by screen scale, and
 * localized strings. Lookups join names onto the bundle's path and test for the file, in the
 * folder itself and in the .lproj folders chosen by preferredLocalizations(), which matches the
 * user's languages against those present. Strings tables are read by parseStringsTable(), as
 * property lists or as key = value text, and cached per file. A Bundle's mutex guards its language
 * list and its tables; the main bundle and the map of known bundles have their own.
 */
#include "os/foundation/Bundle.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/foundation/StringEncoding.h"

namespace os::foundation {
namespace {

bool isFolder(const std::string& path) {
  bool dir = false;
  return FileManager::defaultManager().fileExistsAtPath(path, &dir) && dir;
}

bool exists(const std::string& path) {
  return FileManager::defaultManager().fileExistsAtPath(path);
}

// Used for comparing: "zh_Hans" and "zh-Hans" both become "zh-hans". The lambda takes unsigned
// char because std::tolower is undefined for negative values other than EOF.
std::string normalizeLanguage(std::string_view tag) {
  std::string s(tag);
  std::replace(s.begin(), s.end(), '_', '-');
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// --- The text form of strings tables ---------------------------------------

class StringsParser {
 public:
  explicit StringsParser(std::u16string text) : s_(std::move(text)) {}

  // Reads entries until the text ends. One syntax error rejects the whole table, so callers get
  // all of the entries or none.
  std::optional<Value> parse() {
    std::vector<std::pair<std::string, Value>> entries;
    while (true) {
      if (!skipSpaceAndComments()) return std::nullopt;
      if (i_ >= s_.size()) break;
      auto key = token();
      if (!key) return std::nullopt;
      if (!skipSpaceAndComments()) return std::nullopt;
      // An entry without '=', such as "OK";, has its key as its value.
      std::u16string value = *key;
      if (i_ < s_.size() && s_[i_] == u'=') {
        ++i_;
        if (!skipSpaceAndComments()) return std::nullopt;
        auto v = token();
        if (!v) return std::nullopt;
        value = *v;
        if (!skipSpaceAndComments()) return std::nullopt;
      }
      // The semicolon is required, after the last entry too.
      if (i_ >= s_.size() || s_[i_] != u';') return std::nullopt;
      ++i_;
      std::string k = os::fromUTF16(*key);
      auto existing =
          std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.first == k; });
      if (existing != entries.end()) {
        // A repeated key keeps its first position and takes the last value.
        existing->second = Value(os::fromUTF16(value));
      } else {
        entries.emplace_back(std::move(k), Value(os::fromUTF16(value)));
      }
    }
    return Value::dict(std::move(entries));
  }

 private:
  bool skipSpaceAndComments() {
    while (i_ < s_.size()) {
      char16_t c = s_[i_];
      if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF) {
        ++i_;
      } else if (c == u'/' && i_ + 1 < s_.size() && s_[i_ + 1] == u'/') {
        while (i_ < s_.size() && s_[i_] != u'\n') ++i_;
      } else if (c == u'/' && i_ + 1 < s_.size() && s_[i_ + 1] == u'*') {
        auto end = s_.find(u"*/", i_ + 2);
        if (end == std::u16string::npos) return false;
        i_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  // The c < 128 test comes first because std::isalnum has a limited range. Slashes belong to a
  // bare word, so a//b is one token and not a word with a comment.
  static bool unquotedChar(char16_t c) {
    return (c < 128 && (std::isalnum(static_cast<int>(c)) || c == u'_' || c == u'$' || c == u'+' ||
                        c == u'/' || c == u':' || c == u'.' || c == u'-'));
  }

  static int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // Reads a quoted string or a bare word at i_ and leaves i_ right after it. An empty quoted
  // string is a valid token; nullopt means a syntax error or no text left.
  std::optional<std::u16string> token() {
    if (i_ >= s_.size()) return std::nullopt;
    if (s_[i_] != u'"') {
      std::size_t start = i_;
      while (i_ < s_.size() && unquotedChar(s_[i_])) ++i_;
      if (i_ == start) return std::nullopt;
      return s_.substr(start, i_ - start);
    }
    ++i_;
    std::u16string out;
    while (i_ < s_.size() && s_[i_] != u'"') {
      char16_t c = s_[i_++];
      if (c != u'\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      char16_t e = s_[i_++];
      switch (e) {
        case u'n':
          out += u'\n';
          break;
        case u't':
          out += u'\t';
          break;
        case u'r':
          out += u'\r';
          break;
        case u'a':
          out += u'\a';
          break;
        case u'b':
          out += u'\b';
          break;
        case u'f':
          out += u'\f';
          break;
        case u'v':
          out += u'\v';
          break;
        case u'U':
        case u'u': {
          int value = 0, digits = 0;
          while (digits < 4 && i_ < s_.size() && hexValue(s_[i_]) >= 0) {
            value = value * 16 + hexValue(s_[i_++]);
            ++digits;
          }
          if (digits == 0) return std::nullopt;
          out += static_cast<char16_t>(value);
          break;
        }
        default:
          if (e >= u'0' && e <= u'7') {
            // Up to three octal digits: \101 gives (1 * 8 + 0) * 8 + 1 = 65, 'A'.
            int value = e - u'0', digits = 1;
            while (digits < 3 && i_ < s_.size() && s_[i_] >= u'0' && s_[i_] <= u'7') {
              value = value * 8 + (s_[i_++] - u'0');
              ++digits;
            }
            out += static_cast<char16_t>(value);
          } else {
            out += e;  // \" \\ \' and any other character stand for themselves
          }
      }
    }
    if (i_ >= s_.size()) return std::nullopt;  // unterminated
    ++i_;
    return out;
  }

  std::u16string s_;
  std::size_t i_ = 0;
};

std::string imageFileName(const std::string& base, double scale, const std::string& ext) {
  // Appended piece by piece: gcc 12 sees a false overlap in "@" + text.
  std::string name = base;
  if (scale != 1) {
    name += '@';
    name += std::to_string(static_cast<int>(scale));
    name += 'x';
  }
  name += '.';
  name += ext;
  return name;
}

}  // namespace

// Chooses the format by the first bytes: a UTF-16 byte order mark means text, otherwise a property
// list is tried before UTF-8 text. Empty input is an empty table; nullopt means that the bytes
// could not be decoded or parsed.
std::optional<Value> parseStringsTable(const os::Data& bytes) {
  if (bytes.empty()) return Value::dict();
  std::optional<std::string> utf8;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    utf8 =
        decodeString(os::Data(bytes.begin() + 2, bytes.end()), StringEncoding::UTF16LittleEndian);
  } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    utf8 = decodeString(os::Data(bytes.begin() + 2, bytes.end()), StringEncoding::UTF16BigEndian);
  } else {
    Value plist = PropertyListSerialization::propertyListWithData(bytes);
    if (plist.isDict()) return plist;
    std::size_t start =
        bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    if (os::isValidUTF8(text)) utf8 = std::move(text);
  }
  if (!utf8) return std::nullopt;
  return StringsParser(os::toUTF16(*utf8)).parse();
}

// info_ is a dictionary whatever happens, so lookups need no check. A missing Info.plist is passed
// over in silence; one that doesn't hold a dictionary is logged.
Bundle::Bundle(std::string path) : path_(std::move(path)) {
  info_ = Value::dict();
  if (path_.empty()) return;
  auto data =
      FileManager::dataWithContentsOfFile(stringByAppendingPathComponent(path_, "Info.plist"));
  if (!data) return;
  ErrorPtr error;
  Value info = PropertyListSerialization::propertyListWithData(
      *data, PropertyListMutability::Immutable, nullptr, &error);
  if (info.isDict()) {
    info_ = info;
  } else {
    os::log("Bundle: %@/Info.plist is not a dictionary property list (%@)", path_,
            error ? error->localizedDescription() : std::string("not a dictionary"));
  }
}

// Makes a new Bundle when the environment's path has changed; holders of the former one keep it
// alive.
std::shared_ptr<Bundle> Bundle::mainBundle() {
  struct Main {
    std::mutex mutex;
    std::shared_ptr<Bundle> bundle;
  };
  static os::NoDestructor<Main> main;
  std::string path = Environment::bundlePath();
  std::lock_guard lock(main->mutex);
  if (!main->bundle || main->bundle->path_ != path) main->bundle = std::make_shared<Bundle>(path);
  return main->bundle;
}

// Null if the path is not a folder. The map holds weak pointers, so callers share one Bundle per
// path while one of them keeps it. Paths are compared as text: two spellings of a folder give two
// bundles.
std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
  if (path.empty() || !isFolder(path)) return nullptr;
  struct Known {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<Bundle>> bundles;
  };
  static os::NoDestructor<Known> known;
  std::lock_guard lock(known->mutex);
  auto& slot = known->bundles[path];

  if (auto existing = slot.lock()) return existing;
  auto bundle = std::make_shared<Bundle>(path);
  slot = bundle;
  return bundle;
}

std::string Bundle::bundleIdentifier() const { return info_["CFBundleIdentifier"].str(); }

Value Bundle::objectForInfoDictionaryKey(std::string_view key) const { return info_[key]; }

// The bundle's own folder wins over the localized ones. A subdirectory goes below the language:
// sub/a.txt is tried first, then de.lproj/sub/a.txt. Returns an empty string when nothing is
// found.
std::string Bundle::findFile(const std::string& fileName, std::string_view subdirectory) const {
  if (path_.empty() || fileName.empty()) return "";
  std::string folder = path_;
  if (!subdirectory.empty()) folder = stringByAppendingPathComponent(folder, subdirectory);
  std::string candidate = stringByAppendingPathComponent(folder, fileName);
  if (exists(candidate)) return candidate;
  for (const std::string& language : preferredLocalizations()) {
    std::string lproj = stringByAppendingPathComponent(path_, language + ".lproj");
    if (!subdirectory.empty()) lproj = stringByAppendingPathComponent(lproj, subdirectory);
    candidate = stringByAppendingPathComponent(lproj, fileName);
    if (exists(candidate)) return candidate;
  }
  return "";
}

std::string Bundle::pathForResource(std::string_view name, std::string_view type,
                                    std::string_view subdirectory) const {
  if (name.empty()) return "";
  std::string fileName(name);
  if (!type.empty()) {
    if (type.front() == '.') type.remove_prefix(1);
    fileName += ".";
    fileName += type;
  }
  return findFile(fileName, subdirectory);
}

// Lists a single folder and doesn't look into the .lproj ones. An empty type takes every name; a
// leading dot in the type is ignored.
std::vector<std::string> Bundle::pathsForResourcesOfType(std::string_view type,
                                                         std::string_view subdirectory) const {
  std::vector<std::string> paths;
  if (path_.empty()) return paths;
  if (!type.empty() && type.front() == '.') type.remove_prefix(1);
  std::string folder =
      subdirectory.empty() ? path_ : stringByAppendingPathComponent(path_, subdirectory);
  for (const std::string& name : FileManager::defaultManager().contentsOfDirectoryAtPath(folder)) {
    if (type.empty() || os::pathExtension(name) == type)
      paths.push_back(stringByAppendingPathComponent(folder, name));
  }
  return paths;
}

// Returns the file along with the scale it was found at, which may differ from the screen's.
std::optional<Bundle::ImageResource> Bundle::pathForImageResource(std::string_view name,
                                                                  double screenScale) const {
  if (name.empty() || path_.empty()) return std::nullopt;
  std::string ext = os::pathExtension(name);
  std::string base = ext.empty() ? std::string(name) : os::stringByDeletingPathExtension(name);
  std::vector<std::string> extensions =
      ext.empty() ? std::vector<std::string>{"png", "jpg", "jpeg"} : std::vector<std::string>{ext};
  // A name that already carries its scale ("arrow@2x").
  auto at = base.rfind('@');
  // Matches '@', one digit and 'x' right at the end: in "arrow@2x" the '@' is at 5 and the size is
  // 8. Such a name is looked up at that scale alone.
  if (at != std::string::npos && base.size() == at + 3 && base[at + 2] == 'x' &&
      base[at + 1] >= '1' && base[at + 1] <= '9') {
    double scale = base[at + 1] - '0';
    for (const std::string& e : extensions) {
      std::string path = findFile(base + "." + e, {});
      if (!path.empty()) return ImageResource{path, scale};
    }
    return std::nullopt;
  }
  // 2.6 becomes 3, while 0.4 and 4 are brought to 1 and 3.
  double wanted = std::clamp(std::round(screenScale), 1.0, 3.0);
  std::vector<double> scales{wanted};
  for (double s = wanted + 1; s <= 3; ++s) scales.push_back(s);
  // Larger scales come before smaller ones: 2 tries 2, 3, 1.
  for (double s = wanted - 1; s >= 1; --s) scales.push_back(s);
  for (double scale : scales) {
    // Scale counts for more than extension: a .jpg at the wanted scale is found before a .png at
    // another.
    for (const std::string& e : extensions) {
      std::string path = findFile(imageFileName(base, scale, e), {});
      if (!path.empty()) return ImageResource{path, scale};
    }
  }
  return std::nullopt;
}

std::vector<std::string> Bundle::localizations() const {
  // A bundle's folder does not change while the program runs: list it once.
  std::lock_guard lock(mutex_);
  // A list that is set but empty means nothing was found, and the folder isn't read again.
  if (localizations_) return *localizations_;
  std::vector<std::string> result;
  if (path_.empty()) {
    localizations_ = result;
    return result;
  }
  for (const std::string& name : FileManager::defaultManager().contentsOfDirectoryAtPath(path_)) {
    if (os::pathExtension(name) == "lproj" &&
        isFolder(stringByAppendingPathComponent(path_, name))) {
      result.push_back(os::stringByDeletingPathExtension(name));
    }
  }
  localizations_ = result;
  return result;
}

// Gives at most three folder names, without duplicates: the match for the user, the development
// language and Base. With the languages fr-CA, de, the folders en, de, Base and the region en,
// neither fr-ca nor fr matches but de does, so the result is de, en, Base.
std::vector<std::string> Bundle::preferredLocalizations() const {
  std::vector<std::string> available = localizations();
  std::vector<std::string> result;
  auto add = [&](const std::string& l) {
    if (std::find(result.begin(), result.end(), l) == result.end()) result.push_back(l);
  };
  auto findExact = [&](const std::string& tag) -> std::optional<std::string> {
    for (const std::string& a : available) {
      if (normalizeLanguage(a) == tag) return a;
    }
    return std::nullopt;
  };
  for (const std::string& preferred : Environment::preferredLanguages()) {
    // "zh-Hans-CN" tries "zh-hans-cn", "zh-hans", "zh".
    std::string tag = normalizeLanguage(preferred);
    std::optional<std::string> match;
    while (!tag.empty() && !match) {
      match = findExact(tag);
      auto dash = tag.rfind('-');
      tag = dash == std::string::npos ? std::string() : tag.substr(0, dash);
    }
    if (match) {
      add(*match);
      // The first language with a match ends the search; later ones are not added.
      break;
    }
  }
  Value region = info_["CFBundleDevelopmentRegion"];
  std::string development = region.isString() && !region.str().empty() ? region.str() : "en";
  if (auto m = findExact(normalizeLanguage(development))) add(*m);
  if (auto m = findExact("base")) add(*m);
  return result;
}

// Picks one file, the first found in language order or else the unlocalized one; keys missing from
// it are not looked for in the next language. The result points into tables_, so entries must stay
// where they are while callers use it.
const Value* Bundle::table(const std::string& name) const {
  std::string fileName = name + ".strings";
  std::string path;
  for (const std::string& language : preferredLocalizations()) {
    std::string candidate = stringByAppendingPathComponent(
        stringByAppendingPathComponent(path_, language + ".lproj"), fileName);
    if (exists(candidate)) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    std::string candidate = stringByAppendingPathComponent(path_, fileName);
    if (exists(candidate)) path = candidate;
  }
  if (path.empty()) return nullptr;
  // Locked after preferredLocalizations() has returned, because localizations() locks the same
  // mutex.
  std::lock_guard lock(mutex_);
  auto it = tables_.find(path);
  if (it == tables_.end()) {
    // An unreadable file is stored as an empty table, so later lookups neither parse nor log it
    // again.
    Value parsed = Value::dict();
    if (auto data = FileManager::dataWithContentsOfFile(path)) {
      if (auto t = parseStringsTable(*data)) {
        parsed = *t;
      } else {
        os::log("Bundle: the strings table %@ cannot be read", path);
      }
    }
    it = tables_.emplace(path, parsed).first;
  }
  return &it->second;
}

// Falls back from the table to value, then to the key itself, so a missing translation shows as
// its key.
std::string Bundle::localizedStringForKey(std::string_view key, std::string_view value,
                                          std::string_view table) const {
  std::string tableName = table.empty() ? std::string("Localizable") : std::string(table);
  if (!path_.empty()) {
    if (const Value* t = this->table(tableName)) {
      Value v = (*t)[key];
      // An empty string in the table counts as found; a value of another type doesn't.
      if (v.isString()) return v.str();
    }
  }
  return value.empty() ? std::string(key) : std::string(value);
}

}  // namespace os::foundation

/*
 * Stores pasteboard content by device folder and name: in a property-list file for the general and
 * the persistent pasteboards, in a process-wide map for the others. A Pasteboard object is only a
 * handle, and each call looks the content up again, so handles with the same folder and name see
 * the same items. Edits go through change, which reads, edits, counts and writes under one lock.
 * That lock is not recursive: helpers ending in Locked expect it to be held, and code holding it
 * must not call a Pasteboard method that takes it.
 */
#include "os/device/Pasteboard.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/foundation/UUID.h"

namespace os::device {

namespace {

// The default values are those of a new pasteboard: an empty array and no changes yet.
struct State {
  Value items = Value::array();
  std::int64_t changeCount = 0;
};

std::mutex& registryMutex() {
  static os::NoDestructor<std::mutex> m;
  return *m;
}

// Pasteboards that are not persistent, by device folder and name.
std::map<std::string, State>& memoryPasteboards() {
  static os::NoDestructor<std::map<std::string, State>> map;
  return *map;
}

// The newline keeps the two parts apart: folder "/a" with name "bc" and folder "/ab" with name "c"
// get different keys.
std::string memoryKey(const std::string& devicePath, const std::string& name) {
  return devicePath + '\n' + name;
}

// A file name for any pasteboard name: letters, digits, '.', '-' and '_'
// kept, every other byte as %XX.
std::string fileName(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The byte is unsigned so that values above 127 give valid indexes into hex. For "a/b" the slash
  // is 0x2F: the high half gives '2', the low half 15 gives 'F', and the result is "a%2Fb.plist".
  // A '%' in the name becomes "%25", so it cannot be confused with an escape.
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  // "." and ".." are not file names of their own.
  if (out == "." || out == "..") out = "%2E" + out.substr(1);
  return out + ".plist";
}

std::string filePath(const std::string& devicePath, const std::string& name) {
  return devicePath + "/Pasteboards/" + fileName(name);
}

// True for a regular file only; a folder of that name does not count.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that cannot be read or has the wrong shape gives an empty state, with the change count at
// 0 as well.
State loadFile(const std::string& path) {
  State state;
  auto data = foundation::FileManager::dataWithContentsOfFile(path);
  if (!data) return state;
  Value plist = foundation::PropertyListSerialization::propertyListWithData(*data);
  if (!plist.isDict() || !plist["items"].isArray()) {
    os::log("Pasteboard: %@ cannot be read; its content is taken as empty", path);
    return state;
  }
  state.items = plist["items"];
  state.changeCount = plist["changeCount"].integerValue();
  return state;
}

bool saveFile(const std::string& path, const std::string& name, const State& state) {
  Value plist = Value::dict(
      {{"name", Value(name)}, {"items", state.items}, {"changeCount", Value(state.changeCount)}});
  ErrorPtr error;
  auto data = foundation::PropertyListSerialization::dataWithPropertyList(
      plist, foundation::PropertyListFormat::Binary, &error);
  if (!data) {
    os::log("Pasteboard: cannot encode %@: %@", name, error ? error->localizedDescription() : "");
    return false;
  }
  // The path comes from filePath, so it has a slash, and the part before the last one is the
  // Pasteboards folder. It is created here because the first save may find none.
  std::string folder = path.substr(0, path.rfind('/'));
  foundation::FileManager::defaultManager().createDirectoryAtPath(folder, true);
  if (!foundation::FileManager::writeData(*data, path, true, &error)) {
    os::log("Pasteboard: cannot write %@: %@", path, error ? error->localizedDescription() : "");
    return false;
  }
  return true;
}

bool isGeneral(const std::string& name) { return name == kPasteboardNameGeneral; }

// Reads the content of a pasteboard (caller holds the registry lock);
// nullopt when it does not exist.
std::optional<State> readLocked(const std::string& devicePath, const std::string& name) {
  // The file is asked before the map, and its presence alone marks a pasteboard as persistent. The
  // general pasteboard exists even with neither, as an empty one.
  std::string path = filePath(devicePath, name);
  if (fileExists(path)) return loadFile(path);
  auto& memory = memoryPasteboards();
  auto it = memory.find(memoryKey(devicePath, name));
  if (it != memory.end()) return it->second;
  if (isGeneral(name)) return State{};
  return std::nullopt;
}

void writeLocked(const std::string& devicePath, const std::string& name, State state) {
  std::string path = filePath(devicePath, name);
  // The general pasteboard goes to a file from its first write. Others do so only once
  // setPersistent has made their file; until then they stay in the map.
  if (isGeneral(name) || fileExists(path)) {
    saveFile(path, name, state);
  } else {
    memoryPasteboards()[memoryKey(devicePath, name)] = std::move(state);
  }
}

// Applies a change to the items and counts it.
template <typename F>
void change(const std::string& devicePath, const std::string& name, F&& edit) {
  // The lock spans reading and writing, so two threads adding items cannot lose each other's
  // change. The edit runs under it too and must not call back into a pasteboard.
  std::lock_guard<std::mutex> lock(registryMutex());
  State state = readLocked(devicePath, name).value_or(State{});
  state.items = edit(state.items);
  // One call counts once, however many items it brings. A pasteboard that was removed starts again
  // from an empty state, so its count becomes 1.
  state.changeCount += 1;
  writeLocked(devicePath, name, std::move(state));
}

// An array may hold only dictionaries, one for each item; the property-list check then covers the
// values inside. setValue passes a single dictionary, which skips the loop.
bool isStorable(const Value& v) {
  if (v.isArray()) {
    for (const Value& item : v.items()) {
      if (!item.isDict()) return false;
    }
  }
  return foundation::PropertyListSerialization::propertyList_isValidForFormat(
      v, foundation::PropertyListFormat::Binary);
}

// Types are tried in order, UTF-8 text first, and the first one holding a string or data is used.
std::optional<std::string> textOf(const Value& item) {
  for (const char* type : {kUTTypeUTF8PlainText, kUTTypePlainText, kUTTypeText}) {
    Value v = item[type];
    if (v.isString()) return v.str();
    if (v.isData()) return os::stringFromData(v.data());
  }
  return std::nullopt;
}

}  // namespace

// Needs neither a lookup nor the lock: readLocked treats the general pasteboard as existing.
std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
  return std::make_shared<Pasteboard>(foundation::Environment::devicePath(),
                                      kPasteboardNameGeneral);
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(const std::string& name, bool create) {
  if (name.empty()) return nullptr;
  std::string devicePath = foundation::Environment::devicePath();
  // Held over both the lookup and the creation, so that of two threads creating the same name the
  // second finds the first one's entry and does not empty it.
  std::lock_guard<std::mutex> lock(registryMutex());
  if (!readLocked(devicePath, name)) {
    if (!create) return nullptr;
    // A new pasteboard begins in memory; it gets a file only through setPersistent.
    memoryPasteboards()[memoryKey(devicePath, name)] = State{};
  }
  return std::make_shared<Pasteboard>(devicePath, name);
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithUniqueName() {
  return pasteboardWithName(foundation::UUID().UUIDString(), true);
}

// Clears both places, since the content may be in either. Handles that still exist then read no
// items and a count of 0; the general pasteboard remains usable and is merely emptied.
void Pasteboard::removePasteboardWithName(const std::string& name) {
  if (name.empty()) return;
  std::string devicePath = foundation::Environment::devicePath();
  std::lock_guard<std::mutex> lock(registryMutex());
  memoryPasteboards().erase(memoryKey(devicePath, name));
  std::remove(filePath(devicePath, name).c_str());
}

bool Pasteboard::isPersistent() const {
  std::lock_guard<std::mutex> lock(registryMutex());
  return isGeneral(name_) || fileExists(filePath(devicePath_, name_));
}

// Moves the state between map and file with its change count untouched, as the content stays the
// same. The general pasteboard is persistent by nature and is left alone.
void Pasteboard::setPersistent(bool persistent) {
  if (isGeneral(name_)) return;
  std::lock_guard<std::mutex> lock(registryMutex());
  std::string path = filePath(devicePath_, name_);
  auto& memory = memoryPasteboards();
  const std::string key = memoryKey(devicePath_, name_);
  if (persistent) {
    if (fileExists(path)) return;
    auto it = memory.find(key);
    State state = it != memory.end() ? it->second : State{};
    // The map entry goes only after the file has been written, so a failed save keeps the content
    // in memory.
    if (saveFile(path, name_, state) && it != memory.end()) memory.erase(it);
  } else {
    if (!fileExists(path)) return;
    // Loaded before the file is deleted, as the file holds the only content in use.
    memory[key] = loadFile(path);
    std::remove(path.c_str());
  }
}

std::int64_t Pasteboard::changeCount() const {
  std::lock_guard<std::mutex> lock(registryMutex());
  auto state = readLocked(devicePath_, name_);
  return state ? state->changeCount : 0;
}

Value Pasteboard::items() const {
  std::lock_guard<std::mutex> lock(registryMutex());
  auto state = readLocked(devicePath_, name_);
  return state ? state->items : Value::array();
}

std::size_t Pasteboard::numberOfItems() const { return items().count(); }

void Pasteboard::setItems(const Value& items) {
  // The array test is needed besides isStorable, which also accepts a lone dictionary or string.
  if (!items.isArray() || !isStorable(items)) {
    os::log("Pasteboard: items must be an array of property-list dictionaries; %@ unchanged",
            name_);
    return;
  }
  change(devicePath_, name_, [&](const Value&) { return items.copy(); });
}

void Pasteboard::addItems(const Value& items) {
  if (!items.isArray() || !isStorable(items)) {
    os::log("Pasteboard: items must be an array of property-list dictionaries; %@ unchanged",
            name_);
    return;
  }
  // New items go after the existing ones. The current items are those read under the lock, not an
  // earlier snapshot.
  change(devicePath_, name_, [&](const Value& current) {
    std::vector<Value> all = current.items();
    for (const Value& item : items.items()) all.push_back(item);
    return Value::array(std::move(all));
  });
}

// Looks at the first item only; types found just in later items are not listed.
std::vector<std::string> Pasteboard::pasteboardTypes() const {
  Value first = items()[0];
  return first.isDict() ? first.keys() : std::vector<std::string>{};
}

// One match is enough, and an empty list of types gives false. Only the first item is searched,
// whereas valueForPasteboardType goes through them all.
bool Pasteboard::containsPasteboardTypes(const std::vector<std::string>& types) const {
  Value first = items()[0];
  for (const auto& type : types) {
    if (first.contains(type)) return true;
  }
  return false;
}

// Text is handed out as its bytes, so a string stored with setString can also be read as data.
std::optional<os::Data> Pasteboard::dataForPasteboardType(const std::string& type) const {
  Value v = valueForPasteboardType(type);
  if (v.isData()) return v.data();
  if (v.isString()) return os::dataFromString(v.str());
  return std::nullopt;
}

void Pasteboard::setData(const os::Data& data, const std::string& type) {
  setValue(Value(data), type);
}

// Items are searched in order and the first value of the type wins; nil when none has it.
Value Pasteboard::valueForPasteboardType(const std::string& type) const {
  for (const Value& item : items().items()) {
    Value v = item[type];
    if (!v.isNil()) return v;
  }
  return Value();
}

void Pasteboard::setValue(const Value& value, const std::string& type) {
  // The value is checked inside the same one-entry dictionary that is stored below.
  if (type.empty() || value.isNil() || !isStorable(Value::dict({{type, value}}))) {
    os::log("Pasteboard: a value of type \"%@\" cannot be stored; %@ unchanged", type, name_);
    return;
  }
  // Replaces the whole content: whatever was there, one item with one type remains.
  change(devicePath_, name_, [&](const Value&) {
    return Value::array({Value::dict({{type, value}})});
  });
}

// Items without text, such as an image alone, are passed over.
std::optional<std::string> Pasteboard::string() const {
  for (const Value& item : items().items()) {
    if (auto text = textOf(item)) return text;
  }
  return std::nullopt;
}

void Pasteboard::setString(const std::optional<std::string>& text) {
  // No text empties the pasteboard and still counts as a change. It calls change directly because
  // setValue refuses nil.
  if (!text) {
    change(devicePath_, name_, [](const Value&) { return Value::array(); });
    return;
  }
  setValue(Value(*text), kUTTypeUTF8PlainText);
}

std::vector<std::string> Pasteboard::strings() const {
  std::vector<std::string> out;
  for (const Value& item : items().items()) {
    if (auto text = textOf(item)) out.push_back(*text);
  }
  return out;
}

// Makes one item of each text. An empty list clears the content and is counted too.
void Pasteboard::setStrings(const std::vector<std::string>& texts) {
  std::vector<Value> list;
  for (const auto& text : texts) list.push_back(Value::dict({{kUTTypeUTF8PlainText, Value(text)}}));
  change(devicePath_, name_, [&](const Value&) { return Value::array(list); });
}

}  // namespace os::device

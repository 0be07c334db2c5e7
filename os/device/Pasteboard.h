// os::device::Pasteboard: the general pasteboard and named pasteboards
// (UIPasteboard).
//
// A pasteboard holds items; an item maps type names ("public.utf8-plain-text",
// "com.example.custom") to property-list values (usually data or text).
// Persistent pasteboards (the general one always) live in the device folder
// (<device>/Pasteboards), written atomically on every change, so they
// survive a new application container and are shared with every other
// application using the same device folder; other named pasteboards live in
// memory until removed or the process ends.
//
// A Pasteboard object is a handle on the pasteboard of its name in the device
// folder of the moment it was made; several handles on one name share its
// content. Reading a removed pasteboard answers nothing; writing to it makes
// it again (not persistent).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"

namespace os::device {

inline constexpr const char* kPasteboardNameGeneral = "com.apple.UIKit.pboard.general";
inline constexpr const char* kUTTypeUTF8PlainText = "public.utf8-plain-text";
inline constexpr const char* kUTTypePlainText = "public.plain-text";
inline constexpr const char* kUTTypeText = "public.text";
inline constexpr const char* kUTTypeURL = "public.url";
inline constexpr const char* kUTTypePNG = "public.png";
inline constexpr const char* kUTTypeJPEG = "public.jpeg";

class Pasteboard : public os::Object {
 public:
  static std::shared_ptr<Pasteboard> generalPasteboard();
  // The pasteboard of that name; when there is none, a new one (not
  // persistent) with create, else null. An empty name answers null.
  static std::shared_ptr<Pasteboard> pasteboardWithName(const std::string& name, bool create);
  // A new pasteboard with a unique name.
  static std::shared_ptr<Pasteboard> pasteboardWithUniqueName();
  // Removes the pasteboard (memory and device folder); nothing when absent.
  static void removePasteboardWithName(const std::string& name);

  const std::string& name() const { return name_; }
  bool isPersistent() const;
  // Persistent pasteboards are kept in the device folder; turning it off
  // keeps the content in memory only. The general pasteboard stays persistent.
  void setPersistent(bool persistent);
  // Grows by one with every change of the content.
  std::int64_t changeCount() const;

  // --- Content ---
  std::size_t numberOfItems() const;
  // Every item: an array of dictionaries (type -> value).
  Value items() const;
  void setItems(const Value& items);
  void addItems(const Value& items);
  // The types of the first item.
  std::vector<std::string> pasteboardTypes() const;
  bool containsPasteboardTypes(const std::vector<std::string>& types) const;

  // The value of the type in the first item holding it: data as stored, text
  // as its UTF-8 bytes; nullopt when absent.
  std::optional<os::Data> dataForPasteboardType(const std::string& type) const;
  // Replaces the content by one item holding the data under the type.
  void setData(const os::Data& data, const std::string& type);
  // The value of the type in the first item holding it; nil when absent.
  Value valueForPasteboardType(const std::string& type) const;
  // Replaces the content by one item holding the value under the type; a
  // value a property list cannot hold is refused (logged, nothing changes).
  void setValue(const Value& value, const std::string& type);

  // The text of the first item that has one (plain-text types; data read as
  // UTF-8).
  std::optional<std::string> string() const;
  // Replaces the content by one text item; nullopt empties the pasteboard.
  void setString(const std::optional<std::string>& text);
  // The text of every item that has one.
  std::vector<std::string> strings() const;
  void setStrings(const std::vector<std::string>& texts);

  std::string className() const override { return "UIPasteboard"; }

  Pasteboard(std::string devicePath, std::string name)
      : devicePath_(std::move(devicePath)), name_(std::move(name)) {}

 private:
  std::string devicePath_;
  std::string name_;
};

using PasteboardPtr = std::shared_ptr<Pasteboard>;

}  // namespace os::device

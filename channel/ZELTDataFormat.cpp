/*
 * Tests and converts loosely typed server values, and turns arrays and dictionaries into readable
 * log text. Most functions stand alone and answer unsuitable input with a plain result such as
 * nil, true for blank, or a zero size, so callers need no type check first. Both JSON calls share
 * one parser. The two log forms reach os::describe through a process-wide hook and call
 * os::describe for their elements, so nested containers come back through the same hook.
 */
#include "channel/ZELTDataFormat.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/crypto/Digest.h"
#include "os/crypto/Random.h"
#include "os/foundation/JSONSerialization.h"
#include "os/graphics/ImageProperties.h"
#include "os/graphics/ImageSource.h"
#include "os/net/URLConnection.h"
#include "os/net/URLRequest.h"
#include "os/ui/Application.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Window.h"

namespace {

// The log form is the process's collection description from the moment the
// channel layer is linked in.
const bool kLogDescriptionsInstalled = [] {
  // Runs during static initialization. C++ leaves the order between source files open, so a
  // description made by another file's initializer may still have the form used before the hook
  // was set.
  ZELTDataFormat::installLogDescriptions();
  return true;
}();

os::Value parseJSONText(const os::Value& jsonString) {
  // A value that is not text answers nil silently; only text that fails to parse is logged.
  if (!jsonString.isString()) return os::Value();
  os::ErrorPtr error;
  os::Value object = os::foundation::JSONSerialization::JSONObjectWithData(
      os::dataFromString(jsonString.str()), os::foundation::kJSONReadingMutableContainers, &error);
  if (error) {
    os::log("json解析失败：%@", os::Value(error));
    return os::Value();
  }
  return object;
}

}  // namespace

bool ZELTDataFormat::isBlankString(const os::Value& value) {
  if (value.isNilOrNull()) return true;
  // Text is compared as it stands, while a number is judged by its description, so 0 becomes "0"
  // and is not blank.
  const std::string text = value.isString() ? value.str() : os::describe(value);
  if (text.empty() || text == "NULL" || text == "(null)") return true;
  // The comparisons above are exact, so " NULL " with spaces around it is not blank: trimming
  // serves only to find text with nothing else in it.
  return os::trimWhitespaceAndNewlines(text).empty();
}

bool ZELTDataFormat::isBlankDictionary(const os::Value& value) {
  return !(value.isDict() && value.count() > 0);
}

bool ZELTDataFormat::isBlankArr(const os::Value& value) {
  return !(value.isArray() && value.count() > 0);
}

bool ZELTDataFormat::isBangsScreen() {
  if (!os::ui::systemVersionAtLeast("11.0")) return false;
  const auto windows = os::ui::Application::sharedInstance().windows();
  // With no window there is no inset to read, so the answer is false until the first window
  // exists.
  if (windows.empty() || !windows.front()) return false;
  return windows.front()->safeAreaInsets().bottom > 0;
}

os::Value ZELTDataFormat::dictionaryWithJsonString(const os::Value& jsonString) {
  return parseJSONText(jsonString);
}

os::Value ZELTDataFormat::arrayWithJsonString(const os::Value& jsonString) {
  return parseJSONText(jsonString);
}

std::string ZELTDataFormat::urlEncodeStr(std::string_view text) {
  // '%' is in the list, so text that is already escaped is escaped again: "%20" becomes "%2520".
  // Bytes of non-ASCII characters are 0x80 or above and never match.
  static const std::string_view kReserved = "?!@#$^&%*+,:;='\"`<>()[]{}/\\| ";
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (kReserved.find(c) != std::string_view::npos) {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      // The high four bits come first: '/' is 0x2F, which gives '2' and then 'F'.
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

bool ZELTDataFormat::isHasChineseChar(std::string_view text) {
  // A character of U+0800 to U+FFFF is the one whose UTF-8 form starts with a
  // byte 1110xxxx. Characters beyond the basic plane count as one four-byte
  // character each.
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xF0) == 0xE0) return true;
  }
  return false;
}

std::string ZELTDataFormat::serverTextForDisplay(std::string_view text) {
  return os::cutForDisplay(text, kShownServerTextLength);
}

std::string ZELTDataFormat::displayText(const os::Value& value) { return os::displayText(value); }

std::string ZELTDataFormat::ZELTMD5GetRandomStr() {
  // The remainder is 0 to 89999, so adding 10000 gives five digits without padding.
  const std::uint32_t n = os::crypto::random32() % 90000u + 10000u;
  return os::format("%d", static_cast<std::int64_t>(n));
}

std::string ZELTDataFormat::ZELTMD5WithNSString(std::string_view text) {
  return os::crypto::md5Hex(text);
}

os::graphics::Size ZELTDataFormat::getImageSizeWithURL(const os::Value& url) {
  // Stays null for a value that is neither a URL nor text, and the check below then returns a zero
  // size before anything is read.
  os::URLPtr target;
  if (url.isURL()) {
    target = url.url();
  } else if (url.isString()) {
    target = os::URL::parse(url.str());
  }
  if (!target) return {};

  std::shared_ptr<os::graphics::ImageSource> source;
  if (target->isFileURL()) {
    source = os::graphics::ImageSource::createWithURL(*target);
  } else {
    os::net::URLResponsePtr response;
    os::ErrorPtr error;
    auto data = os::net::URLConnection::sendSynchronousRequest(os::net::URLRequest(target),
                                                               &response, &error);
    if (data && !data->empty()) source = os::graphics::ImageSource::createWithData(*data);
  }
  // Covers a failed load, an empty body and data in which no image was found.
  if (!source || source->count() == 0) return {};

  const os::Value properties = source->copyPropertiesAtIndex(0);
  double width = properties[os::graphics::kImagePropertyPixelWidth].doubleValue();
  double height = properties[os::graphics::kImagePropertyPixelHeight].doubleValue();
  switch (properties[os::graphics::kImagePropertyOrientation].intValue()) {
    case 2:
    case 3:
    case 6:
    case 7:
      std::swap(width, height);
      break;
    default:
      break;
  }
  return {width, height};
}

std::string ZELTDataFormat::arrayLogDescription(const os::Value& array) {
  std::string out = "(\n";
  for (const os::Value& element : array.items()) {
    // Appended piece by piece (gcc 12 at -O3 sees a false overlap, -Wrestrict,
    // in "\t" + text).
    out += '\t';
    // A nested array goes through the hook again and brings its own line breaks, but no deeper
    // indent.
    out += os::describe(element);
    out += ",\n";
  }
  out += ")";
  return out;
}

std::string ZELTDataFormat::dictionaryLogDescription(const os::Value& dictionary) {
  std::string out = "{\n";
  dictionary.forEach([&](const std::string& key, const os::Value& value) {
    out += "\t" + key + " = " + os::describe(value) + ";\n";
    // Keeps the iteration going, so the entries after this one are printed too.
    return true;
  });
  out += "}\n";
  return out;
}

void ZELTDataFormat::installLogDescriptions() {
  (void)kLogDescriptionsInstalled;
  // The level is ignored, which is why nested containers start at the same indent as outer ones.
  // Anything that is not a dictionary is printed as an array.
  os::setCollectionDescriptionHook([](const os::Value& container, int /*level*/) {
    return container.isDict() ? dictionaryLogDescription(container)
                              : arrayLogDescription(container);
  });
}

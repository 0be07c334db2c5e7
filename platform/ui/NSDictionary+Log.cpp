/*
 * Builds multi-line text for dictionaries and arrays, ending each entry with a comma and then
 * trimming the final one. Values go through os::describe, so once install has run, nested
 * containers come back through the same functions.
 */
#include "os/base/Describe.h"
#include "platform/ui/NSDictionary+Log.h"

namespace {

// Text without a comma, as from an empty container, stays unchanged. A last value x,y ends as
// "x,y,\n}", so only the separator goes.
void dropLastComma(std::string& text) {
  const auto comma = text.rfind(',');
  if (comma != std::string::npos) text.erase(comma, 1);
}

}  // namespace

std::string NSDictionary_Log::descriptionWithLocale(const os::Value& dictionary) {
  std::string text = "{\n";
  dictionary.forEach([&](const std::string& key, const os::Value& value) {
    text += "\t" + os::describe(os::Value(key)) + " : " + os::describe(value) + ",\n";
    return true;
  });
  text += "}";
  dropLastComma(text);
  return text;
}

std::string NSArray_Log::descriptionWithLocale(const os::Value& array) {
  std::string text = "[\n";
  for (const os::Value& element : array.items()) text += "\t" + os::describe(element) + ",\n";
  text += "]";
  dropLastComma(text);
  return text;
}

void NSDictionary_Log::install() {
  os::setCollectionDescriptionHook([](const os::Value& container, int level) {
    if (container.isDict()) return NSDictionary_Log::descriptionWithLocale(container);
    if (container.isArray()) return NSArray_Log::descriptionWithLocale(container);
    // Other containers keep the platform form; level matters only here.
    return os::platformCollectionDescription(container, level);
  });
}

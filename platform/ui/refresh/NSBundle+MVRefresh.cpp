/*
 * Finds the refresh controls' resource bundle, arrow image and translated texts, and keeps each
 * lookup result in one shared, mutex-guarded cache. The arrow and the texts both start from
 * MV_refreshBundle, so the first request for either also resolves the bundle.
 */
#include <mutex>
#include <optional>

#include "os/base/NoDestructor.h"
#include "os/foundation/Environment.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/ui/refresh/NSBundle+MVRefresh.h"

namespace {

// An unset optional means not looked up yet; a set one holding null means looked up and not found.
// A failed lookup is therefore remembered and not repeated until the caches are reset.
struct Caches {
  std::mutex mutex;
  std::optional<std::shared_ptr<os::foundation::Bundle>> refreshBundle;
  std::optional<os::graphics::ImagePtr> arrow;
  std::optional<std::shared_ptr<os::foundation::Bundle>> languageBundle;

  static Caches& shared() {
    static os::NoDestructor<Caches> caches;  // used by controls until the process ends
    return *caches;
  }
};

std::shared_ptr<os::foundation::Bundle> findRefreshBundle() {
  auto main = os::foundation::Bundle::mainBundle();
  std::string path = main->pathForResource(NSString_URLEncode::getImagePath("MVRefresh"), "bundle");
  return path.empty() ? nullptr : os::foundation::Bundle::bundleWithPath(path);
}

}  // namespace

std::shared_ptr<os::foundation::Bundle> MV_refreshBundle() {
  Caches& c = Caches::shared();
  std::lock_guard lock(c.mutex);
  if (!c.refreshBundle) c.refreshBundle = findRefreshBundle();
  return *c.refreshBundle;
}

os::graphics::ImagePtr MV_arrowImage() {
  // Must come before the lock below: MV_refreshBundle takes the same mutex, which is not
  // recursive, so calling it with the lock held would deadlock.
  auto bundle = MV_refreshBundle();
  Caches& c = Caches::shared();
  std::lock_guard lock(c.mutex);
  if (!c.arrow) {
    os::graphics::ImagePtr image;
    if (bundle) {
      std::string path = bundle->pathForResource("arrow@2x", "png");
      if (!path.empty()) image = os::graphics::Image::imageWithContentsOfFile(path);
    }
    if (image)
      image = image->imageWithRenderingMode(os::graphics::ImageRenderingMode::AlwaysTemplate);
    c.arrow = image;
  }
  return *c.arrow;
}

std::string MV_refreshLanguageFor(std::string_view language) {
  // Only the start of the tag picks the language: "en-GB" gives "en", "zh-Hans-CN" gives
  // "zh-Hans", plain "zh" gives "zh-Hant", and "fr" or an empty list of preferences falls to "en".
  if (language.starts_with("en")) return "en";
  if (language.starts_with("zh"))
    return language.find("Hans") != std::string_view::npos ? "zh-Hans" : "zh-Hant";
  return "en";
}

std::string MV_localizedStringForKey(std::string_view key, std::string_view value) {
  auto bundle = MV_refreshBundle();
  std::shared_ptr<os::foundation::Bundle> language;
  {
    Caches& c = Caches::shared();
    std::lock_guard lock(c.mutex);
    if (!c.languageBundle) {
      auto preferred = os::foundation::Environment::preferredLanguages();
      std::string name = MV_refreshLanguageFor(preferred.empty() ? "" : preferred.front());
      std::string path = bundle ? bundle->pathForResource(name, "lproj") : "";
      c.languageBundle = path.empty() ? nullptr : os::foundation::Bundle::bundleWithPath(path);
    }
    // Copies the pointer so the text lookups below run without the lock.
    language = *c.languageBundle;
  }
  std::string text = language ? language->localizedStringForKey(key, value)
                              : (value.empty() ? std::string(key) : std::string(value));
  return os::foundation::Bundle::mainBundle()->localizedStringForKey(key, text);
}

void MV_resetRefreshBundleCaches() {
  Caches& c = Caches::shared();
  std::lock_guard lock(c.mutex);
  c.refreshBundle.reset();
  c.arrow.reset();
  c.languageBundle.reset();
}

#include "os/text/FontSet.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/foundation/Environment.h"
#include "os/text/Fonts.conf.h"
#include "os/text/TextSystem.h"

namespace os::text {

std::string_view fontConfiguration() { return kFontConfiguration; }

namespace {

// Makes `path` and its missing parents (mode 0700); false when one fails.
bool makeFolders(const std::string& path) {
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string prefix = path.substr(0, at);  // the whole path last
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes `text` to `path` through a temporary file beside it and a rename,
// so a reader sees the whole text or no file.
bool writeAtomically(const std::string& path, std::string_view text) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool ok = written == text.size() && ::fchmod(fd, 0644) == 0 && ::close(fd) == 0;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    if (!ok) ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Whether the file at `path` holds exactly `text`.
bool holds(const std::string& path, std::string_view text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string content(text.size() + 1, '\0');
  const std::size_t n = std::fread(content.data(), 1, content.size(), f);
  std::fclose(f);
  return n == text.size() && std::memcmp(content.data(), text.data(), n) == 0;
}

}  // namespace

std::string fontConfigurationFile() {
  static std::mutex mutex;
  static os::NoDestructor<std::string> written;
  std::lock_guard<std::mutex> lock(mutex);
  if (!written->empty()) return *written;
  const std::string cache = os::foundation::Environment::cacheHome();
  if (cache.empty()) {
    os::log("text: no cache folder for the font configuration (no home folder)");
    return {};
  }
  const std::string_view text = fontConfiguration();
  char hash[32];
  std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string_view>()(text));
  const std::string folder = cache + "/gamehost";
  const std::string path = folder + "/fonts-" + hash + ".conf";
  if (!holds(path, text) && !(makeFolders(folder) && writeAtomically(path, text))) {
    os::log("text: the font configuration could not be written to %s (%s)", path.c_str(),
            std::strerror(errno));
    return {};
  }
  *written = path;
  return path;
}

namespace detail {

FcConfig* fontSetConfig() {
  static FcConfig* config = [] {
    FcConfig* c = FcConfigCreate();
    if (!c) {
      os::log("text: fontconfig could not make a configuration; the machine's fonts are used");
      return static_cast<FcConfig*>(nullptr);
    }
    // The configuration names the machine's own folders: a root that
    // fontconfig would put before them (FONTCONFIG_SYSROOT) is not used.
    FcConfigSetSysRoot(c, nullptr);
    const std::string_view text = fontConfiguration();
    const std::string terminated(text);
    if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(terminated.c_str()),
                                        FcTrue) ||
        !FcConfigBuildFonts(c)) {
      os::log("text: the font configuration could not be loaded; the machine's fonts are used");
      FcConfigDestroy(c);
      return static_cast<FcConfig*>(nullptr);
    }
    FcFontSet* fonts = FcConfigGetFonts(c, FcSetSystem);
    if (!fonts || fonts->nfont == 0) {
      os::log(
          "text: none of the project's fonts is installed (scripts/setup.sh installs "
          "fonts-wqy-microhei and fonts-dejavu-core)");
    }
    // Every user of fontconfig in the process (cairo's own font faces, the
    // web engine's toolkit) finds the same fonts.
    FcConfigSetCurrent(c);
    return c;
  }();
  return config;
}

}  // namespace detail

}  // namespace os::text

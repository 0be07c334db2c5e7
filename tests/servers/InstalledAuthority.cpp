#include "tests/servers/InstalledAuthority.h"

#include "os/base/Data.h"
#include "os/security/TrustedRoots.h"

bool InstalledAuthority::install(const std::vector<std::uint8_t>& der) {
  if (der.empty() || !os::security::TrustedRoots::install(os::Data(der.begin(), der.end()))) {
    return false;
  }
  std::vector<std::uint8_t> previous;
  {
    std::lock_guard lock(lock_);
    previous.swap(installed_);
    installed_ = der;
  }
  if (!previous.empty() && previous != der) {
    os::security::TrustedRoots::uninstall(os::Data(previous.begin(), previous.end()));
  }
  return true;
}

void InstalledAuthority::uninstall() {
  std::vector<std::uint8_t> der;
  {
    std::lock_guard lock(lock_);
    der.swap(installed_);
  }
  if (!der.empty()) os::security::TrustedRoots::uninstall(os::Data(der.begin(), der.end()));
}

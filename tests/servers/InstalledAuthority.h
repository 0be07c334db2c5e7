// InstalledAuthority: a stand-in's own test authority among the device's
// trusted roots (os::security::TrustedRoots), as a profile installs one on a
// phone, for as long as the stand-in wants it. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class InstalledAuthority {
 public:
  InstalledAuthority() = default;
  InstalledAuthority(const InstalledAuthority&) = delete;
  InstalledAuthority& operator=(const InstalledAuthority&) = delete;
  ~InstalledAuthority() { uninstall(); }

  // Installs the certificate (DER); false when it is empty or the device
  // refuses it. Replaces one installed before.
  bool install(const std::vector<std::uint8_t>& der);
  // Removes what install put there, if anything.
  void uninstall();

 private:
  std::mutex lock_;
  std::vector<std::uint8_t> installed_;
};

// InstalledAuthority: a stand-in's own test authority among the device's
// trusted roots (os::security::TrustedRoots), as a profile installs one on a
// phone, for as long as the stand-in wants it. Thread-safe.
//
// However the process ends, what it installed can be found again: each
// authority is written down, before it is installed, in the process's own
// ledger beside the device folder's trusted roots
// ("<device>/StandInAuthorities/<name>", one hexadecimal DER a line), which
// the process holds locked (flock) while it lives and removes once it has
// uninstalled everything. removeAbandoned() finds the ledgers no live
// process holds (theirs was killed) and removes their authorities, then the
// ledgers; a ledger of a process still running is left alone.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class InstalledAuthority {
 public:
  InstalledAuthority() = default;
  InstalledAuthority(const InstalledAuthority&) = delete;
  InstalledAuthority& operator=(const InstalledAuthority&) = delete;
  ~InstalledAuthority() { uninstall(); }

  // Installs the certificate (DER); false when it is empty, it cannot be
  // written down, or the device refuses it, with why in *why (the folder
  // and the system's reason: "cannot write in DIR: Read-only file system").
  // Replaces one installed before.
  bool install(const std::vector<std::uint8_t>& der, std::string* why = nullptr);
  // Removes what install put there, if anything.
  void uninstall();

  // Removes the authorities that processes which ended without removing
  // them (killed) installed in the current device folder, and their
  // ledgers; answers how many authorities it removed.
  static int removeAbandoned();
  // The folder of the ledgers of the current device folder.
  static std::string ledgerFolder();

 private:
  std::mutex lock_;
  std::vector<std::uint8_t> installed_;
  std::string folder_;  // the ledger folder it was installed under
};

#include "tests/servers/InstalledAuthority.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "os/base/Data.h"
#include "os/base/NoDestructor.h"
#include "os/security/TrustedRoots.h"

namespace {

namespace fs = std::filesystem;

// A ledger being made has this suffix until it is locked and renamed.
constexpr const char* kNewSuffix = ".new";

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xf]);
  }
  return text;
}

// The bytes of a hexadecimal line; empty for a line that is not one.
std::vector<std::uint8_t> bytesOf(const std::string& hex) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  if (hex.size() % 2 != 0) return bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return {};
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// This process's ledger in one ledger folder: the locked file and what it
// lists (a DER installed twice, by two stand-ins, is listed until both have
// removed it).
struct Ledger {
  int fd = -1;
  std::string path;
  std::multiset<std::string> entries;  // hexadecimal DERs
};

struct Ledgers {
  std::mutex lock;
  std::map<std::string, Ledger> byFolder;
};

Ledgers& ledgers() {
  static os::NoDestructor<Ledgers> all;
  return *all;
}

// Makes this process's ledger in the folder, locked; false (errno set) when
// it cannot. Made under a temporary name, locked, then renamed: a ledger a
// sweeper sees is always held by its process while that one lives.
bool openLedger(const std::string& folder, Ledger& ledger) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    errno = error.value();
    return false;
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string pattern = folder + "/" + std::to_string(getpid()) + "-XXXXXX" + kNewSuffix;
    const int fd =
        mkostemps(pattern.data(), static_cast<int>(std::string(kNewSuffix).size()), O_CLOEXEC);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX) == 0) {
      std::string name = pattern.substr(0, pattern.size() - std::string(kNewSuffix).size());
      // A sweeper that took the new file while it was still unlocked has
      // removed it: the rename fails and another is made.
      if (::rename(pattern.c_str(), name.c_str()) == 0) {
        ledger.fd = fd;
        ledger.path = std::move(name);
        return true;
      }
    }
    ::close(fd);
  }
  return false;
}

// Writes the ledger's entries to its file; false (errno set) when it cannot.
bool writeLedger(const Ledger& ledger) {
  std::string text;
  for (const auto& entry : ledger.entries) text += entry + "\n";
  if (ftruncate(ledger.fd, 0) != 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote =
        pwrite(ledger.fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return fdatasync(ledger.fd) == 0;
}

// Writes the DER down in this process's ledger of the folder; false (errno
// set) when it cannot.
bool record(const std::string& folder, const std::vector<std::uint8_t>& der) {
  auto& all = ledgers();
  std::lock_guard lock(all.lock);
  Ledger& ledger = all.byFolder[folder];
  if (ledger.fd < 0 && !openLedger(folder, ledger)) {
    const int reason = errno;
    all.byFolder.erase(folder);
    errno = reason;
    return false;
  }
  const auto entry = ledger.entries.insert(hexOf(der));
  if (writeLedger(ledger)) return true;
  // Not written down: crossed out again, and a ledger left with nothing in
  // it goes (a refused start leaves nothing behind).
  const int reason = errno;
  ledger.entries.erase(entry);
  if (ledger.entries.empty()) {
    ::unlink(ledger.path.c_str());
    ::close(ledger.fd);
    all.byFolder.erase(folder);
  } else {
    writeLedger(ledger);
  }
  errno = reason;
  return false;
}

// "cannot write in FOLDER: <the system's reason, from errno>".
std::string cannotWriteIn(const std::string& folder) {
  const int reason = errno;
  return "cannot write in " + folder +
         (reason != 0 ? ": " + std::string(std::strerror(reason)) : "");
}

// Crosses the DER out; the ledger goes when nothing is left in it.
void forget(const std::string& folder, const std::vector<std::uint8_t>& der) {
  auto& all = ledgers();
  std::lock_guard lock(all.lock);
  auto found = all.byFolder.find(folder);
  if (found == all.byFolder.end()) return;
  Ledger& ledger = found->second;
  auto entry = ledger.entries.find(hexOf(der));
  if (entry != ledger.entries.end()) ledger.entries.erase(entry);
  if (!ledger.entries.empty()) {
    writeLedger(ledger);
    return;
  }
  // Removed while still locked: no sweeper can take it meanwhile.
  ::unlink(ledger.path.c_str());
  ::close(ledger.fd);
  all.byFolder.erase(found);
}

}  // namespace

std::string InstalledAuthority::ledgerFolder() {
  return (fs::path(os::security::TrustedRoots::deviceFolder()).parent_path() / "StandInAuthorities")
      .string();
}

bool InstalledAuthority::install(const std::vector<std::uint8_t>& der, std::string* why) {
  if (der.empty()) {
    if (why) *why = "no certificate";
    return false;
  }
  const std::string folder = ledgerFolder();
  // Written down first: a process killed from here on leaves it found.
  errno = 0;
  if (!record(folder, der)) {
    if (why) *why = cannotWriteIn(folder);
    return false;
  }
  if (!os::security::TrustedRoots::install(os::Data(der.begin(), der.end()), why)) {
    forget(folder, der);
    return false;
  }
  std::vector<std::uint8_t> previous;
  std::string previousFolder;
  {
    std::lock_guard lock(lock_);
    previous.swap(installed_);
    previousFolder.swap(folder_);
    installed_ = der;
    folder_ = folder;
  }
  if (!previous.empty()) {
    if (previous != der || previousFolder != folder) {
      os::security::TrustedRoots::uninstall(os::Data(previous.begin(), previous.end()));
    }
    forget(previousFolder, previous);
  }
  return true;
}

void InstalledAuthority::uninstall() {
  std::vector<std::uint8_t> der;
  std::string folder;
  {
    std::lock_guard lock(lock_);
    der.swap(installed_);
    folder.swap(folder_);
  }
  if (der.empty()) return;
  os::security::TrustedRoots::uninstall(os::Data(der.begin(), der.end()));
  forget(folder, der);
}

int InstalledAuthority::removeAbandoned() {
  const std::string folder = ledgerFolder();
  std::error_code error;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, error)) files.push_back(entry.path());
  int removed = 0;
  for (const auto& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // Held: its process still runs (this one's too: a lock of another open
    // file conflicts).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::uint8_t> der = bytesOf(line);
      if (der.empty()) continue;
      os::security::TrustedRoots::uninstall(os::Data(der.begin(), der.end()));
      ++removed;
    }
    ::unlink(file.c_str());
    ::close(fd);
  }
  return removed;
}

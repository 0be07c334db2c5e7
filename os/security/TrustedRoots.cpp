/*
 * Keeps a list of extra certificate authorities from two sources, an in-memory registry and a
 * folder on disk, and merges them on request. The registry is one process-wide object behind a
 * mutex; the folder is not cached, so each listing checks it and parses its files again. Bytes
 * enter the registry or are written to the folder only after they parse as a certificate, and
 * comparison is by exact DER bytes, which is why PEM input is re-encoded to DER first.
 */
#include "os/security/TrustedRoots.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/crypto/Digest.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PrivatePath.h"
#include "os/security/Certificate.h"

namespace os::security {

namespace {

namespace fs = std::filesystem;

// A file of the folder larger than this is no certificate file.
constexpr std::uintmax_t kMaximumFileSize = 1 << 20;

// The mutex guards both roots and refusalsLogged, and it is not recursive.
struct Registry {
  std::mutex mutex;
  std::vector<os::Data> roots;
  std::set<std::string> refusalsLogged;  // each refusal of the device's is logged once
};

Registry& registry() {
  static os::NoDestructor<Registry> instance;  // TLS checks may run at exit
  return *instance;
}

// The name depends only on the content, so installing a certificate twice writes the same file and
// uninstall() can find it without reading the folder.
std::string fileNameFor(const os::Data& der) { return os::crypto::sha256Hex(der) + ".cer"; }

os::Data derOf(X509* x509) {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself, so it has to be released with
  // OPENSSL_free once copied.
  int length = i2d_X509(x509, &der);
  if (length <= 0) return {};
  os::Data bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

// The certificates of one file: the whole file as one DER certificate, else
// every PEM certificate in it.
std::vector<os::Data> certificatesIn(const os::Data& bytes) {
  if (Certificate::createWithData(bytes)) return {bytes};
  std::vector<os::Data> found;
  // The BIO reads straight from bytes without copying, so bytes must outlive it.
  BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  if (!bio) return found;
  // Text around the PEM blocks is skipped. The loop stops at the first read that yields no
  // certificate, whether at the end of the data or at a block that does not parse; those found
  // before it are kept.
  while (X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    os::Data der = derOf(x509);
    X509_free(x509);
    if (!der.empty()) found.push_back(std::move(der));
  }
  BIO_free(bio);
  return found;
}

// Logs a refusal of the device folder's authorities, once for each.
void logRefusal(const std::string& what) {
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // The key is the whole message, so the same folder refused for a different reason is logged
    // again.
    if (!r.refusalsLogged.insert(what).second) return;
  }
  os::log("os/security: %s", what.c_str());
}

std::vector<os::Data> deviceRoots() {
  std::vector<os::Data> roots;
  const std::string folder = TrustedRoots::deviceFolder();
  std::error_code ec;
  if (!fs::exists(folder, ec)) return roots;
  // Another user who can change what the folder holds would choose what is
  // trusted: the folder and each file are this user's alone, or refused.
  if (std::string why = os::foundation::PrivatePath::folderProblem(folder); !why.empty()) {
    logRefusal("the device's authorities in " + folder + " are not trusted: " + why);
    return roots;
  }
  fs::directory_iterator it(folder, ec);
  if (ec) return roots;
  std::vector<fs::path> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Kept apart from ec so that one unreadable entry is skipped without ending the walk.
    std::error_code fileError;
    if (!it->is_regular_file(fileError)) continue;
    auto size = it->file_size(fileError);
    if (fileError || size == 0 || size > kMaximumFileSize) continue;
    files.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives all() its stable order by file name.
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    if (std::string why = os::foundation::PrivatePath::fileProblem(path); !why.empty()) {
      logRefusal("the device's authority file " + path.string() + " is not trusted: " + why);
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    os::Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (os::Data& der : certificatesIn(bytes)) roots.push_back(std::move(der));
  }
  return roots;
}

}  // namespace

bool TrustedRoots::add(const os::Data& der) {
  if (!Certificate::createWithData(der)) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (std::find(r.roots.begin(), r.roots.end(), der) == r.roots.end()) r.roots.push_back(der);
  return true;
}

void TrustedRoots::remove(const os::Data& der) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::erase(r.roots, der);
}

void TrustedRoots::removeAll() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.roots.clear();
}

std::string TrustedRoots::deviceFolder() {
  return os::foundation::Environment::devicePath() + "/TrustedRoots";
}

bool TrustedRoots::install(const os::Data& der, std::string* why) {
  if (!Certificate::createWithData(der)) {
    if (why) *why = "not a certificate";
    return false;
  }
  const auto& files = os::foundation::FileManager::defaultManager();
  std::string folder = deviceFolder();
  auto cannotWrite = [&] {
    // Read first, because building the message below may change errno.
    const int reason = errno;
    if (why)
      *why = "cannot write in " + folder +
             (reason != 0 ? ": " + std::string(std::strerror(reason)) : "");
    return false;
  };
  // Cleared so that a failure that sets no errno reports no stale reason.
  errno = 0;
  if (!files.createDirectoryAtPath(folder)) return cannotWrite();
  // One that would not be trusted is not written.
  if (std::string problem = os::foundation::PrivatePath::folderProblem(folder); !problem.empty()) {
    if (why) *why = problem;
    return false;
  }
  errno = 0;
  if (!files.createFileAtPath(folder + "/" + fileNameFor(der), der)) return cannotWrite();
  return true;
}

void TrustedRoots::uninstall(const os::Data& der) {
  std::error_code ec;
  // Goes by name alone: the same certificate in a file called otherwise stays and is still listed.
  // A missing file or a failed removal is silent.
  fs::remove(fs::path(deviceFolder()) / fileNameFor(der), ec);
}

std::vector<os::Data> TrustedRoots::all() {
  std::vector<os::Data> roots;
  {
    // The lock must end before deviceRoots() runs, since logRefusal() takes the same mutex and
    // would deadlock.
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    roots = r.roots;
  }
  for (os::Data& der : deviceRoots()) {
    // Also drops repeats within the folder, such as one authority stored both as DER and as PEM.
    if (std::find(roots.begin(), roots.end(), der) == roots.end()) roots.push_back(std::move(der));
  }
  return roots;
}

}  // namespace os::security

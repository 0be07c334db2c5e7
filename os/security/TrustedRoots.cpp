#include "os/security/TrustedRoots.h"

#include <algorithm>
#include <mutex>

#include "os/base/NoDestructor.h"
#include "os/security/Certificate.h"

namespace os::security {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<os::Data> roots;
};

Registry& registry() {
  static os::NoDestructor<Registry> instance;  // TLS checks may run at exit
  return *instance;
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

std::vector<os::Data> TrustedRoots::all() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.roots;
}

}  // namespace os::security

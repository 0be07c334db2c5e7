// Disk cache read path: arbitrary bytes stored as a value (and as extended
// data) are read back through MVDiskCache::objectForKey with the default
// unarchiver. Garbage gives nil; an object that does come back carries the
// stored extended data. No crash, no hang, memory bounded.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "os/base/Value.h"
#include "platform/image/MVDiskCache.h"

namespace {

// The object saved: it only carries the extended data; the archive block
// hands the storage the fuzzer's bytes instead of an archive of it.
class Carrier : public os::Object {};

os::Data nextValue;

MVDiskCache& cache() {
  static std::shared_ptr<MVDiskCache> instance = [] {
    char dir[] = "/tmp/diskcache-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(dir) != nullptr);
    auto c = MVDiskCache::initWithPath(dir, 4096);  // large values go to files
    FUZZ_CHECK(c != nullptr);
    c->setCustomArchiveBlock([](const os::Value&) { return nextValue; });
    c->setErrorLogsEnabled(false);
    return c;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // First byte: how many of the following bytes are extended data.
  std::size_t extLength = std::min<std::size_t>(data[0], size - 1);
  os::Data extended(data + 1, data + 1 + extLength);
  nextValue.assign(data + 1 + extLength, data + size);

  auto carrier = std::make_shared<Carrier>();
  MVDiskCache::setExtendedData(extended, os::Value(carrier));
  MVDiskCache& c = cache();
  c.setObject(os::Value(carrier), "key");
  os::Value object = c.objectForKey("key");
  if (nextValue.empty()) FUZZ_CHECK(object.isNil());  // nothing was stored
  if (object.isObject() && !extended.empty()) {
    FUZZ_CHECK(MVDiskCache::getExtendedDataFromObject(object) == extended);
  }
  c.removeObjectForKey("key");
  return 0;
}

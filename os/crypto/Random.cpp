#include "os/crypto/Random.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "os/base/NoDestructor.h"

namespace os::crypto {

namespace {

class Generator {
 public:
  Generator() {
    mbedtls_entropy_init(&entropy_);
    mbedtls_ctr_drbg_init(&drbg_);
    seed();
  }
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  void fill(std::uint8_t* out, std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A forked child must not repeat its parent's numbers.
    if (seeded_ && pid_ != ::getpid()) {
      seeded_ = mbedtls_ctr_drbg_reseed(&drbg_, nullptr, 0) == 0;
      pid_ = ::getpid();
    }
    if (!seeded_) seed();
    while (count > 0) {
      const std::size_t n = std::min<std::size_t>(count, MBEDTLS_CTR_DRBG_MAX_REQUEST);
      if (!seeded_ || mbedtls_ctr_drbg_random(&drbg_, out, n) != 0) {
        // The generator could not (re)seed: take the bytes straight from the
        // kernel rather than hand out anything predictable.
        systemFill(out, n);
      }
      out += n;
      count -= n;
    }
  }

 private:
  void seed() {
    static const char kPersonalization[] = "os::crypto random";
    seeded_ = mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_,
                                    reinterpret_cast<const unsigned char*>(kPersonalization),
                                    sizeof kPersonalization - 1) == 0;
    pid_ = ::getpid();
  }

  static void systemFill(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      const ssize_t got = ::getrandom(out, count, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        std::abort();  // no source of randomness at all
      }
      out += got;
      count -= static_cast<std::size_t>(got);
    }
  }

  std::mutex mutex_;
  mbedtls_entropy_context entropy_;
  mbedtls_ctr_drbg_context drbg_;
  bool seeded_ = false;
  pid_t pid_ = 0;
};

// Never destroyed, so it stays usable from other objects' destructors at exit.
Generator& generator() {
  static os::NoDestructor<Generator> shared;
  return *shared;
}

}  // namespace

void fillRandom(std::uint8_t* bytes, std::size_t count) {
  if (count > 0) generator().fill(bytes, count);
}

Data randomBytes(std::size_t count) {
  Data out(count);
  fillRandom(out.data(), count);
  return out;
}

std::uint32_t random32() {
  std::uint8_t b[4];
  fillRandom(b, sizeof b);
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

std::uint32_t randomUniform(std::uint32_t upperBound) {
  if (upperBound < 2) return 0;
  // 2^32 mod upperBound: numbers below it would make the low results more
  // likely than the high ones, so they are drawn again.
  const std::uint32_t floor = (0u - upperBound) % upperBound;
  for (;;) {
    const std::uint32_t r = random32();
    if (r >= floor) return r % upperBound;
  }
}

}  // namespace os::crypto

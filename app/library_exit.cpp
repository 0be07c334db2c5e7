// A program that links the libraries and ends by returning from main() with
// their threads busy, without calling os::dispatch::stopWorkersForExit: the
// worker queues, a timer, URL loads and the image disk cache keep working
// and touch objects with static lifetime (the program's own ledger, the
// shared URL session, user defaults, the notification centre) up to the
// moment main() returns. The process must end with status 0 and, in a
// sanitizer build, without a report (library_exit_test.sh runs it many times).
//
// Exit status: 0 when main() returned (whatever happens after it shows in the
// status and the output); 3 when the work did not get going within a minute.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Value.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/TimerSource.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "os/graphics/Image.h"
#include "os/net/URLSession.h"
#include "os/testing/HttpServer.h"
#include "os/testing/TemporaryHome.h"
#include "platform/image/MVImageCache.h"

namespace {

// The program's own state with static lifetime, as a tool keeps it: every
// worker block writes into it.
struct Ledger {
  std::mutex lock;
  std::map<int, std::string> entries;
  void note(int key) {
    std::lock_guard<std::mutex> guard(lock);
    entries[key % 512] = "entry " + std::to_string(key);
  }
};

Ledger& ledger() {
  static Ledger instance;
  return instance;
}

// How far each kind of work has come; main() returns once each has run a
// few rounds, so all of them are running then.
struct Progress {
  std::mutex lock;
  std::condition_variable changed;
  int blocks = 0, ticks = 0, loads = 0, stores = 0;

  void count(int Progress::*which) {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++(this->*which);
    }
    changed.notify_all();
  }
  bool waitForAll(int rounds) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(60), [&] {
      return blocks >= rounds && ticks >= rounds && loads >= rounds && stores >= rounds;
    });
  }
};

Progress& progress() {
  static Progress* instance = new Progress;  // outlives everything that counts
  return *instance;
}

std::atomic<int> gSerial{0};

// A block that does a little of everything and posts itself again.
void churn(os::dispatch::Priority priority) {
  os::dispatch::globalQueue(priority)->async([priority] {
    const int n = gSerial.fetch_add(1);
    ledger().note(n);
    if (n % 8 == 0) {
      os::foundation::UserDefaults::standardUserDefaults()->setInteger(n, "library_exit.serial");
    }
    if (n % 8 == 4) {
      os::foundation::NotificationCenter::defaultCenter().post("library_exit.tick", os::Value(n));
    }
    progress().count(&Progress::blocks);
    churn(priority);
  });
}

// A URL load through the shared session; its completion starts the next.
void load(const std::string& url) {
  auto task = os::net::URLSession::sharedSession()->dataTaskWithURL_completionHandler(
      os::URL::parse(url), [url](std::optional<os::Data>, os::net::URLResponsePtr, os::ErrorPtr) {
        ledger().note(gSerial.fetch_add(1));
        progress().count(&Progress::loads);
        load(url);
      });
  task->resume();
}

// A picture stored in and read back from the disk cache on a serial queue,
// again and again.
void store(const std::shared_ptr<MVImageCache>& cache, const os::dispatch::QueuePtr& queue,
           const os::Data& png) {
  queue->async([cache, queue, png] {
    const int n = gSerial.fetch_add(1);
    const std::string key = "picture-" + std::to_string(n % 16);
    cache->setImage(nullptr, png, key, MVImageCacheTypeDisk);
    (void)cache->getImageForKey(key, MVImageCacheTypeDisk);
    ledger().note(n);
    progress().count(&Progress::stores);
    store(cache, queue, png);
  });
}

// A 1x1 opaque PNG.
os::Data onePixelPNG() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
      0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xdd, 0x8d,
      0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return os::Data(std::begin(bytes), std::end(bytes));
}

}  // namespace

int main() {
  os::testing::TemporaryHome::install();
  ledger();  // made first, so destroyed last of the program's statics

  // The loopback server stops as main() returns (a test server of its own
  // is no part of the libraries); the loads go on, refused, to the end.
  auto server = std::make_unique<os::testing::HttpServer>();
  server->on("GET", "/ping", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse::text("pong");
  });
  if (!server->start()) {
    std::fprintf(stderr, "library_exit: no loopback server\n");
    return 3;
  }

  for (auto priority : {os::dispatch::Priority::High, os::dispatch::Priority::Default,
                        os::dispatch::Priority::Low, os::dispatch::Priority::Background}) {
    churn(priority);
    churn(priority);
  }
  auto timer = os::dispatch::TimerSource::make(os::dispatch::makeSerialQueue("library_exit.timer"));
  timer->setEventHandler([] {
    ledger().note(gSerial.fetch_add(1));
    progress().count(&Progress::ticks);
  });
  timer->setTimer(0, 0.001);
  timer->resume();
  for (int i = 0; i < 4; ++i) load(server->url("/ping"));
  auto cache = MVImageCache::sharedCache();
  for (int i = 0; i < 2; ++i) {
    store(cache, os::dispatch::makeSerialQueue("library_exit.store." + std::to_string(i)),
          onePixelPNG());
  }

  if (!progress().waitForAll(20)) {
    std::fprintf(stderr, "library_exit: the work did not get going\n");
    return 3;
  }
  return 0;
}

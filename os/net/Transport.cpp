#include "os/net/Transport.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"

namespace os::net {

namespace {

std::once_flag gCurlInit;

}  // namespace

// Every transport whose I/O thread has started. At exit the threads are
// stopped and joined before libcurl's and OpenSSL's own exit clean-up runs: a
// load still running on an I/O thread would otherwise use a library that the
// exit handlers are tearing down (a digest of the URL cache reaching freed
// OpenSSL state). Handlers run in reverse order of registration, and ours is
// registered after both libraries are initialised.
struct LiveTransports {
  std::mutex mutex;
  std::vector<std::weak_ptr<Transport::State>> states;
};

static LiveTransports& liveTransports() {
  static os::NoDestructor<LiveTransports> live;
  return *live;
}

static void stopTransportsAtExit();

double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Transport::State : std::enable_shared_from_this<Transport::State> {
  std::string name;
  CURLM* multi = nullptr;  // null when libcurl could not make one: every transfer is refused
  std::mutex mutex;
  std::condition_variable wake;  // posts wake the loop here when there is no multi handle
  std::deque<std::function<void()>> posted;
  bool started = false;
  bool stopping = false;
  std::thread thread;
  std::thread::id threadId;
  std::unordered_map<CURL*, std::shared_ptr<TransferOwner>> transfers;
  std::unordered_map<const TransferOwner*, std::weak_ptr<TransferOwner>> watched;

  // Calls deadlinePassed() on every watched owner whose deadline has come;
  // answers the nearest deadline still ahead (0: none) and whether any came.
  bool runDeadlines(double* nearest) {
    double now = steadyNow();
    *nearest = 0;
    std::vector<std::shared_ptr<TransferOwner>> due;
    for (auto it = watched.begin(); it != watched.end();) {
      auto owner = it->second.lock();
      if (!owner) {
        it = watched.erase(it);
        continue;
      }
      ++it;
      double d = owner->deadline();
      if (d <= 0) continue;
      if (d <= now) {
        due.push_back(std::move(owner));
      } else if (*nearest == 0 || d < *nearest) {
        *nearest = d;
      }
    }
    for (const auto& owner : due) owner->deadlinePassed();
    return !due.empty();
  }

  void run() {
    while (true) {
      std::deque<std::function<void()>> work;
      {
        std::lock_guard<std::mutex> lock(mutex);
        work.swap(posted);
        if (stopping && work.empty()) break;
      }
      for (auto& fn : work) fn();
      work.clear();

      if (multi) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
          if (msg->msg != CURLMSG_DONE) continue;
          CURL* easy = msg->easy_handle;
          CURLcode code = msg->data.result;
          auto it = transfers.find(easy);
          if (it == transfers.end()) continue;
          auto owner = it->second;
          owner->transferDone(easy, code);
        }
      }

      double nearest = 0;
      if (runDeadlines(&nearest)) continue;

      long wait = 1000;
      if (multi) {
        long curlTimeout = -1;
        curl_multi_timeout(multi, &curlTimeout);
        if (curlTimeout >= 0) wait = std::min(wait, curlTimeout);
      }
      if (nearest > 0) wait = std::min(wait, static_cast<long>((nearest - steadyNow()) * 1000) + 1);
      if (multi) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (!posted.empty() || stopping) wait = 0;
        }
        if (wait > 0) curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
      } else if (wait > 0) {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(wait),
                      [this] { return !posted.empty() || stopping; });
      }
    }
    for (auto& [easy, owner] : transfers) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    transfers.clear();
    watched.clear();
  }

  void wakeUp() {
    if (multi) {
      curl_multi_wakeup(multi);
    } else {
      wake.notify_all();
    }
  }

  // Stops the loop once the work posted so far has run and waits for the
  // thread (not from the thread itself).
  void stopAndJoin() {
    std::thread stopped;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      stopped = std::move(thread);
    }
    if (!stopped.joinable()) return;
    if (stopped.get_id() == std::this_thread::get_id()) {
      stopped.detach();  // the last owner went away on the I/O thread itself
    } else {
      wakeUp();
      stopped.join();
    }
  }

  ~State() {
    if (multi) curl_multi_cleanup(multi);
  }
};

static void stopTransportsAtExit() {
  std::vector<std::shared_ptr<Transport::State>> states;
  {
    std::lock_guard<std::mutex> lock(liveTransports().mutex);
    for (auto& weak : liveTransports().states)
      if (auto state = weak.lock()) states.push_back(std::move(state));
    liveTransports().states.clear();
  }
  for (auto& state : states) state->stopAndJoin();
}

Transport::Transport(std::string name, long maxConnectionsPerHost)
    : state_(std::make_shared<State>()) {
  std::call_once(gCurlInit, [] {
    CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
    if (code != CURLE_OK)
      os::log("URL loading: curl_global_init failed: %s", curl_easy_strerror(code));
    OPENSSL_init_crypto(0, nullptr);  // its exit handler, if not yet there, goes before ours
    std::atexit(stopTransportsAtExit);
  });
  state_->name = std::move(name);
  state_->multi = curl_multi_init();
  if (!state_->multi) {
    os::log("URL loading: %s: no libcurl multi handle; its loads will fail", state_->name);
    return;
  }
  if (maxConnectionsPerHost > 0) {
    CURLMcode code =
        curl_multi_setopt(state_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxConnectionsPerHost);
    if (code != CURLM_OK)
      os::log("URL loading: %s: no per-host connection limit: %s", state_->name,
              curl_multi_strerror(code));
  }
  CURLMcode code = curl_multi_setopt(state_->multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  if (code != CURLM_OK)
    os::log("URL loading: %s: pipelining left as libcurl has it: %s", state_->name,
            curl_multi_strerror(code));
}

Transport::~Transport() { state_->stopAndJoin(); }

void Transport::post(std::function<void()> work) {
  if (!work) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->stopping) return;
  // The loop looks at the queue under this lock before it waits, so it needs
  // waking only when it may be waiting already: not for work it posts itself,
  // nor when work is queued (whoever queued that woke it).
  const bool wake =
      state_->posted.empty() && std::this_thread::get_id() != state_->threadId;
  state_->posted.push_back(std::move(work));
  if (!state_->started) {
    state_->started = true;
    auto state = state_;
    state_->thread = std::thread([state] { state->run(); });
    state_->threadId = state_->thread.get_id();
    std::lock_guard<std::mutex> liveLock(liveTransports().mutex);
    auto& live = liveTransports().states;
    live.erase(std::remove_if(live.begin(), live.end(), [](auto& w) { return w.expired(); }),
               live.end());
    live.push_back(state_);
  } else if (wake) {
    state_->wakeUp();
  }
}

bool Transport::isIOThread() const { return std::this_thread::get_id() == state_->threadId; }

bool Transport::addTransfer(CURL* easy, std::shared_ptr<TransferOwner> owner) {
  if (!state_->multi || !easy) return false;
  CURLMcode code = curl_multi_add_handle(state_->multi, easy);
  if (code != CURLM_OK) {
    os::log("URL loading: %s: transfer refused: %s", state_->name, curl_multi_strerror(code));
    return false;
  }
  state_->transfers[easy] = std::move(owner);
  return true;
}

void Transport::removeTransfer(CURL* easy) {
  auto it = state_->transfers.find(easy);
  if (it == state_->transfers.end()) return;
  auto owner = std::move(it->second);  // released after the handle is gone
  state_->transfers.erase(it);
  curl_multi_remove_handle(state_->multi, easy);
  curl_easy_cleanup(easy);
}

std::size_t Transport::transferCount() const { return state_->transfers.size(); }

void Transport::watch(const std::shared_ptr<TransferOwner>& owner) {
  if (owner) state_->watched[owner.get()] = owner;
}

void Transport::unwatch(const TransferOwner* owner) { state_->watched.erase(owner); }

}  // namespace os::net

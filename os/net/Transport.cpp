#include "os/net/Transport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace os::net {

namespace {

std::once_flag gCurlInit;

}  // namespace

double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Transport::State : std::enable_shared_from_this<Transport::State> {
  std::string name;
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  bool started = false;
  bool stopping = false;
  std::thread thread;
  std::thread::id threadId;
  std::unordered_map<CURL*, std::shared_ptr<TransferOwner>> transfers;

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

      // Idle deadlines.
      double now = steadyNow();
      double nearest = 0;
      std::vector<std::shared_ptr<TransferOwner>> due;
      for (const auto& [easy, owner] : transfers) {
        double d = owner->deadline();
        if (d <= 0) continue;
        if (d <= now) {
          due.push_back(owner);
        } else if (nearest == 0 || d < nearest) {
          nearest = d;
        }
      }
      for (const auto& owner : due) owner->deadlinePassed();
      if (!due.empty()) continue;

      long curlTimeout = -1;
      curl_multi_timeout(multi, &curlTimeout);
      long wait = 1000;
      if (curlTimeout >= 0) wait = std::min(wait, curlTimeout);
      if (nearest > 0) wait = std::min(wait, static_cast<long>((nearest - now) * 1000) + 1);
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!posted.empty() || stopping) wait = 0;
      }
      if (wait > 0) curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait), nullptr);
    }
    for (auto& [easy, owner] : transfers) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    transfers.clear();
  }

  ~State() {
    if (multi) curl_multi_cleanup(multi);
  }
};

Transport::Transport(std::string name, long maxConnectionsPerHost)
    : state_(std::make_shared<State>()) {
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_ALL); });
  state_->name = std::move(name);
  state_->multi = curl_multi_init();
  if (maxConnectionsPerHost > 0)
    curl_multi_setopt(state_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxConnectionsPerHost);
  curl_multi_setopt(state_->multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
}

Transport::~Transport() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    thread = std::move(state_->thread);
  }
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // the last owner went away on the I/O thread itself
  } else {
    curl_multi_wakeup(state_->multi);
    thread.join();
  }
}

void Transport::post(std::function<void()> work) {
  if (!work) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->stopping) return;
  state_->posted.push_back(std::move(work));
  if (!state_->started) {
    state_->started = true;
    auto state = state_;
    state_->thread = std::thread([state] { state->run(); });
    state_->threadId = state_->thread.get_id();
  } else {
    curl_multi_wakeup(state_->multi);
  }
}

bool Transport::isIOThread() const { return std::this_thread::get_id() == state_->threadId; }

void Transport::addTransfer(CURL* easy, std::shared_ptr<TransferOwner> owner) {
  state_->transfers[easy] = std::move(owner);
  curl_multi_add_handle(state_->multi, easy);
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

}  // namespace os::net

/*
 * Builds a libcurl handle as a chain of steps that stops at the first failure, which fail()
 * records and logs. The owner then either takes the handle with release() or leaves it to the
 * destructor. Only the test hook is shared between handles, and only it is locked.
 */
#include "os/net/EasyHandle.h"

#include <atomic>
#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"

namespace os::net {

namespace {

// The test hook, read on every setup call of every load: a flag keeps the
// common case (no hook) free of the lock.
struct HookSlot {
  std::mutex mutex;
  std::atomic<bool> installed{false};
  std::shared_ptr<const EasyHandle::SetupHook> hook;
};

HookSlot& hookSlot() {
  static os::NoDestructor<HookSlot> slot;
  return *slot;
}

}  // namespace

void EasyHandle::setSetupHookForTesting(SetupHook hook) {
  HookSlot& slot = hookSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.hook = hook ? std::make_shared<const SetupHook>(std::move(hook)) : nullptr;
  slot.installed = slot.hook != nullptr;
}

CURLcode EasyHandle::hookAnswer(std::optional<CURLoption> option) {
  HookSlot& slot = hookSlot();
  if (!slot.installed) return CURLE_OK;
  // Copied under the lock but called outside it, so a slow hook blocks nobody and one being
  // replaced stays alive until its call returns.
  std::shared_ptr<const SetupHook> hook;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    hook = slot.hook;
  }
  return hook ? (*hook)(option) : CURLE_OK;
}

EasyHandle::EasyHandle() {
  // A refusal here leaves easy_ null; the recorded failure then keeps set() from passing that null
  // to libcurl.
  CURLcode code = hookAnswer(std::nullopt);
  if (code == CURLE_OK) {
    easy_ = curl_easy_init();
    if (!easy_) code = CURLE_FAILED_INIT;
  }
  if (code != CURLE_OK) fail(code, std::nullopt);
}

EasyHandle::~EasyHandle() {
  if (easy_) curl_easy_cleanup(easy_);
}

void EasyHandle::fail(CURLcode code, std::optional<CURLoption> option) {
  failure_ = code;
  failedOption_ = option;
  if (option) {
    os::log("URL loading: setting libcurl option %d failed: %s", static_cast<int>(*option),
            curl_easy_strerror(code));
  } else {
    os::log("URL loading: no libcurl handle: %s", curl_easy_strerror(code));
  }
}

void EasyHandle::setHeaders(const std::vector<std::string>& lines, HeaderList* keep) {
  if (failure_ != CURLE_OK) return;
  HeaderList list;
  for (const auto& line : lines) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    // A failed append leaves the old entries intact, and list still frees them on return.
    if (!longer) {
      fail(CURLE_OUT_OF_MEMORY, CURLOPT_HTTPHEADER);
      return;
    }
    (void)list.release();  // the longer list owns the old entries
    // From the second line on, append returns the same head, so without the release this reset
    // would free the very list it stores.
    list.reset(longer);
  }
  set(CURLOPT_HTTPHEADER, list.get());
  *keep = std::move(list);
}

CURL* EasyHandle::release() {
  CURL* easy = easy_;
  easy_ = nullptr;
  return easy;
}

}  // namespace os::net

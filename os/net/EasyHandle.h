// Internal: a libcurl easy handle while a load sets it up. Every setup call is
// checked: the first one libcurl refuses (or curl_easy_init returning
// nothing) is kept as the handle's failure, later calls are skipped, and the
// load reports the failure as a URL error instead of starting a transfer that
// nothing would ever time out. I/O thread of the load's transport.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os::net {

// A header list for CURLOPT_HTTPHEADER, freed with curl_slist_free_all.
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

class EasyHandle {
 public:
  // curl_easy_init; a null handle is the failure CURLE_FAILED_INIT.
  EasyHandle();
  ~EasyHandle();  // cleans the handle up unless released
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;

  // curl_easy_setopt, skipped once a call has failed. Pass the exact type the
  // option takes (long, curl_off_t, a pointer, a callback).
  template <typename T>
  void set(CURLoption option, T value) {
    if (failure_ != CURLE_OK) return;
    CURLcode code = hookAnswer(option);
    if (code == CURLE_OK) code = curl_easy_setopt(easy_, option, value);
    if (code != CURLE_OK) fail(code, option);
  }
  // CURLOPT_HTTPHEADER from lines ("Name: value"); the list is kept in *keep,
  // which must outlive the transfer.
  void setHeaders(const std::vector<std::string>& lines, HeaderList* keep);

  bool ok() const { return failure_ == CURLE_OK; }
  // CURLE_OK, or the code of the first call that failed.
  CURLcode failure() const { return failure_; }
  // The option that failed (nullopt: none, or curl_easy_init).
  std::optional<CURLoption> failedOption() const { return failedOption_; }

  CURL* get() const { return easy_; }
  // Hands the handle over (to the transport, which cleans it up).
  CURL* release();

  // Test seam: a hook consulted before curl_easy_init (option nullopt) and
  // before every curl_easy_setopt of every load in the process; an answer
  // other than CURLE_OK makes that call fail with it, as if libcurl had
  // refused. An empty function removes the hook. Any thread; tests set it
  // only around their own loads, since every transport in the process sees it.
  using SetupHook = std::function<CURLcode(std::optional<CURLoption> option)>;
  static void setSetupHookForTesting(SetupHook hook);

 private:
  static CURLcode hookAnswer(std::optional<CURLoption> option);
  void fail(CURLcode code, std::optional<CURLoption> option);

  CURL* easy_ = nullptr;
  CURLcode failure_ = CURLE_OK;
  std::optional<CURLoption> failedOption_;
};

}  // namespace os::net

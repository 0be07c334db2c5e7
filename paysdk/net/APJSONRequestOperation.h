// APJSONRequestOperation: the operation the gateway POST client runs. It
// accepts the JSON, text and binary types the gateways answer with, and its
// reply value (responseJSON) is the raw body, prepared on the concurrent
// queue "com.sdpnet.networking.json-request.processing"; the cashier
// protocol parses the bytes itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "paysdk/net/APHTTPRequestOperation.h"

class APJSONRequestOperation : public APHTTPRequestOperation {
 public:
  static constexpr const char* kProcessingQueueLabel =
      "com.sdpnet.networking.json-request.processing";

  // Success: (operation, reply value: the body as data, nil for an empty one).
  using JSONSuccess = std::function<void(const std::shared_ptr<APJSONRequestOperation>& operation,
                                         const os::Value& responseJSON)>;
  using JSONFailure = std::function<void(const std::shared_ptr<APJSONRequestOperation>& operation,
                                         const os::ErrorPtr& error)>;
  using RequestSuccess =
      std::function<void(const os::net::URLRequest& request,
                         const os::net::HTTPURLResponsePtr& response, const os::Value& JSON)>;
  using RequestFailure = std::function<void(const os::net::URLRequest& request,
                                            const os::net::HTTPURLResponsePtr& response,
                                            const os::ErrorPtr& error, const os::Value& JSON)>;

  explicit APJSONRequestOperation(os::net::URLRequest request);

  // JSONRequestOperationWithRequest:success:failure:.
  static std::shared_ptr<APJSONRequestOperation> JSONRequestOperationWithRequest(
      const os::net::URLRequest& request, RequestSuccess success, RequestFailure failure);

  std::string className() const override { return "APJSONRequestOperation"; }

  static std::set<long> acceptableStatusCodes() {
    return acceptableStatusCodesFor("APJSONRequestOperation");
  }
  static std::optional<std::set<std::string>> acceptableContentTypes() {
    return acceptableContentTypesFor("APJSONRequestOperation");
  }
  static void addAcceptableStatusCodes(const std::set<long>& codes) {
    addAcceptableStatusCodesFor("APJSONRequestOperation", codes);
  }
  static void addAcceptableContentTypes(const std::set<std::string>& types) {
    addAcceptableContentTypesFor("APJSONRequestOperation", types);
  }
  // Yes for a URL whose path extension is "json"; else the content-type rule.
  static bool canProcessRequest(const os::net::URLRequest& request);

  // The processing queue (made once).
  static os::dispatch::QueuePtr processingQueue();

  // Under the lock: once finished with a non-empty body and no JSONError,
  // the body; nil before that and for an empty body.
  os::Value responseJSON();
  os::ErrorPtr JSONError() const;
  // JSONError when set, else the HTTP rule.
  os::ErrorPtr error() override;
  std::uint64_t JSONReadingOptions() const { return readingOptions_; }
  void setJSONReadingOptions(std::uint64_t options) { readingOptions_ = options; }

  void setCompletionBlockWithSuccess(JSONSuccess success, JSONFailure failure);

 protected:
  std::shared_ptr<APURLConnectionOperation> makeSibling(os::net::URLRequest request) const override;

 private:
  os::Value responseJSON_;
  os::ErrorPtr JSONError_;
  std::atomic<std::uint64_t> readingOptions_{0};
};

using APJSONRequestOperationPtr = std::shared_ptr<APJSONRequestOperation>;

// APHTTPRequestOperation: a connection operation with HTTP semantics: which
// status codes and content types count as success (per class), the
// validation error (-1011 status, -1016 content type), ISO Latin 1 for text
// types without a charset, a pause that resumes with a byte range, and a
// success/failure pair on caller-chosen queues (the main queue by default).
//
// Class-level configuration is kept by class name (className()): a class
// answers its own definition, or its superclass's answer, united with what
// was added to it (addAcceptableStatusCodes / addAcceptableContentTypes,
// under one mutex). A subclass outside this folder registers its superclass
// with registerClass. No content types (nullopt) means every type counts;
// adding types to such a class leaves it so.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "os/dispatch/Queue.h"
#include "os/net/HTTPURLResponse.h"
#include "paysdk/net/APURLConnectionOperation.h"

class APHTTPRequestOperation : public APURLConnectionOperation {
 public:
  static constexpr const char* kErrorDomain = "APNetworkingErrorDomain";
  static constexpr const char* kFailingURLRequestErrorKey =
      "APNetworkingOperationFailingURLRequestErrorKey";
  static constexpr const char* kFailingURLResponseErrorKey =
      "APNetworkingOperationFailingURLResponseErrorKey";
  static constexpr const char* kLocalizedRecoverySuggestionErrorKey =
      "NSLocalizedRecoverySuggestion";
  static constexpr const char* kStringsTable = "VZNetworking";

  using Success = std::function<void(const std::shared_ptr<APHTTPRequestOperation>& operation,
                                     const std::optional<os::Data>& responseData)>;
  using Failure = std::function<void(const std::shared_ptr<APHTTPRequestOperation>& operation,
                                     const os::ErrorPtr& error)>;

  // The request in the validation error's user info.
  class RequestObject : public os::Object {
   public:
    explicit RequestObject(os::net::URLRequest r) : request(std::move(r)) {}
    os::net::URLRequest request;
    std::string className() const override { return "NSMutableURLRequest"; }
    std::string description() const override { return request.description(); }
  };

  explicit APHTTPRequestOperation(os::net::URLRequest request);

  std::string className() const override { return "APHTTPRequestOperation"; }

  // --- class-level configuration (by class name) --------------------------
  // Makes a subclass known: its answers start from its superclass's.
  static void registerClass(const std::string& className, const std::string& superclassName);
  // A class's own content types, in place of its superclass's (what a
  // subclass overriding acceptableContentTypes answers); additions stay.
  static void defineAcceptableContentTypesFor(const std::string& className,
                                              std::optional<std::set<std::string>> types);
  static std::set<long> acceptableStatusCodesFor(const std::string& className);
  static std::optional<std::set<std::string>> acceptableContentTypesFor(
      const std::string& className);
  static void addAcceptableStatusCodesFor(const std::string& className,
                                          const std::set<long>& codes);
  static void addAcceptableContentTypesFor(const std::string& className,
                                           const std::set<std::string>& types);
  // canProcessRequest: yes for this class; for a subclass, whether its
  // content types meet the types of the request's "Accept" header.
  static bool canProcessRequestFor(const std::string& className,
                                   const os::net::URLRequest& request);
  // The same for this class.
  static std::set<long> acceptableStatusCodes() {
    return acceptableStatusCodesFor("APHTTPRequestOperation");
  }
  static std::optional<std::set<std::string>> acceptableContentTypes() {
    return acceptableContentTypesFor("APHTTPRequestOperation");
  }
  static void addAcceptableStatusCodes(const std::set<long>& codes) {
    addAcceptableStatusCodesFor("APHTTPRequestOperation", codes);
  }
  static void addAcceptableContentTypes(const std::set<std::string>& types) {
    addAcceptableContentTypesFor("APHTTPRequestOperation", types);
  }
  static bool canProcessRequest(const os::net::URLRequest& request) {
    return canProcessRequestFor("APHTTPRequestOperation", request);
  }
  // "200-299", "200-299,304": codes in ascending order, runs of consecutive
  // codes as "first-last", joined with ",".
  static std::string rangesText(const std::set<long>& codes);

  // --- validation ----------------------------------------------------------
  os::net::HTTPURLResponsePtr HTTPResponse() const;
  bool hasAcceptableStatusCode();
  bool hasAcceptableContentType();
  // The validation error when there is one, else the transport error.
  os::ErrorPtr error() override;
  os::foundation::StringEncoding responseStringEncoding() override;

  // Remembers how much of the body is held and asks for the rest
  // ("Range", "If-Range" from the reply's "ETag") when resumed.
  void pause() override;

  void setCompletionBlockWithSuccess(Success success, Failure failure);
  // Not retained; the main queue when unset or gone.
  void setSuccessCallbackQueue(const os::dispatch::QueuePtr& queue);
  void setFailureCallbackQueue(const os::dispatch::QueuePtr& queue);
  os::dispatch::QueuePtr successCallbackQueue() const;
  os::dispatch::QueuePtr failureCallbackQueue() const;

 protected:
  std::shared_ptr<APURLConnectionOperation> makeSibling(os::net::URLRequest request) const override;
  std::shared_ptr<APHTTPRequestOperation> selfHTTP();

 private:
  os::ErrorPtr HTTPError_;
  std::weak_ptr<os::dispatch::Queue> successQueue_;
  std::weak_ptr<os::dispatch::Queue> failureQueue_;
};

using APHTTPRequestOperationPtr = std::shared_ptr<APHTTPRequestOperation>;

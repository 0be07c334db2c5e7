// SDPHTTPSessionManager: an HTTP API client over SDPURLSessionManager: an
// optional base URL for relative addresses, a request serializer, and one
// call per HTTP method that makes, resumes and answers a task, reporting
// through a success and a failure block on the completion queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/SDPHTTPRequestSerializer.h"
#include "platform/net/SDPMultipartFormData.h"
#include "platform/net/SDPURLSessionManager.h"

class SDPHTTPSessionManager : public SDPURLSessionManager {
 public:
  using Success = std::function<void(const DataTaskPtr& task, const os::Value& responseObject)>;
  // task is null when no task was made.
  using Failure = std::function<void(const DataTaskPtr& task, const os::ErrorPtr& error)>;
  using ConstructingBody = std::function<void(SDPMultipartFormData& formData)>;

  static std::shared_ptr<SDPHTTPSessionManager> manager() { return manager(nullptr, std::nullopt); }
  // A base URL with a path not ending in "/" gets one.
  static std::shared_ptr<SDPHTTPSessionManager> manager(
      const os::URLPtr& baseURL,
      std::optional<os::net::URLSessionConfiguration> configuration = std::nullopt);

  const os::URLPtr& baseURL() const { return baseURL_; }
  SDPHTTPRequestSerializerPtr requestSerializer() const;
  void setRequestSerializer(SDPHTTPRequestSerializerPtr serializer);

  DataTaskPtr GET(const std::string& URLString, const os::Value& parameters, Success success,
                  Failure failure);
  DataTaskPtr GET(const std::string& URLString, const os::Value& parameters,
                  ProgressBlock downloadProgress, Success success, Failure failure);
  // The success block gets the task only (a null response object).
  DataTaskPtr HEAD(const std::string& URLString, const os::Value& parameters,
                   std::function<void(const DataTaskPtr& task)> success, Failure failure);
  DataTaskPtr POST(const std::string& URLString, const os::Value& parameters, Success success,
                   Failure failure);
  DataTaskPtr POST(const std::string& URLString, const os::Value& parameters,
                   ProgressBlock uploadProgress, Success success, Failure failure);
  // A multipart body, streamed as an upload task.
  DataTaskPtr POST(const std::string& URLString, const os::Value& parameters,
                   ConstructingBody block, Success success, Failure failure);
  DataTaskPtr POST(const std::string& URLString, const os::Value& parameters,
                   ConstructingBody block, ProgressBlock uploadProgress, Success success,
                   Failure failure);
  DataTaskPtr PUT(const std::string& URLString, const os::Value& parameters, Success success,
                  Failure failure);
  DataTaskPtr PATCH(const std::string& URLString, const os::Value& parameters, Success success,
                    Failure failure);
  DataTaskPtr DELETE(const std::string& URLString, const os::Value& parameters, Success success,
                     Failure failure);

  // The task for any method, not resumed; nullptr (and the failure block,
  // asynchronously on the completion queue) when no request can be built.
  DataTaskPtr dataTaskWithHTTPMethod(const std::string& method, const std::string& URLString,
                                     const os::Value& parameters, ProgressBlock uploadProgress,
                                     ProgressBlock downloadProgress, Success success,
                                     Failure failure);

  // A manager with the same base URL and configuration and copies of the
  // serializers and the policy.
  std::shared_ptr<SDPHTTPSessionManager> copy() const;
  // The session manager's fields, then "baseURL", "requestSerializer",
  // "responseSerializer", "securityPolicy".
  os::Value archiveValue() const override;
  static std::shared_ptr<SDPHTTPSessionManager> fromArchiveValue(const os::Value& archive);

  std::string className() const override { return "SDPHTTPSessionManager"; }
  std::string description() const override;

  SDPHTTPSessionManager(const os::URLPtr& baseURL,
                        std::optional<os::net::URLSessionConfiguration> configuration);

 protected:
  // Called on every request the manager builds, after serialization and
  // before its task is made: a subclass marks what its own requests need.
  virtual void prepareRequest(os::net::URLRequest& request) const { (void)request; }

 private:
  std::string resolve(const std::string& URLString) const;
  void failAsynchronously(Failure failure, const os::ErrorPtr& error) const;

  os::URLPtr baseURL_;
  SDPHTTPRequestSerializerPtr requestSerializer_;
};

using SDPHTTPSessionManagerPtr = std::shared_ptr<SDPHTTPSessionManager>;

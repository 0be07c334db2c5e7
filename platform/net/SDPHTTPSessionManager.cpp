/*
 * Turns a method, an address and parameters into a session task and passes its outcome to a
 * success or a failure block. The plain verbs go through dataTaskWithHTTPMethod and then start the
 * task; the multipart POST follows the same steps with an upload task. Both resolve the address
 * against the base URL, have the request serializer build the request, pass it to prepareRequest
 * and attach a completion block. When no request can be built there is no task, and the failure
 * block is queued instead. Copying and unarchiving make a manager with defaults first and then
 * replace its serializers and security policy.
 */
#include "platform/net/SDPHTTPSessionManager.h"

#include <cstdio>

#include "os/base/Describe.h"
#include "platform/net/SDPJSONResponseSerializer.h"

namespace {

os::URLPtr withTrailingSlash(const os::URLPtr& url) {
  if (!url) return nullptr;
  const std::string& text = url->absoluteString();
  if (!url->path().empty() && (text.empty() || text.back() != '/'))
    return url->appendingPathComponent("");
  return url;
}

}  // namespace

// Managers should be made here and not with the constructor, which leaves setUp() to this method.
// By then a shared pointer owns the object, which is not yet so while a constructor runs.
std::shared_ptr<SDPHTTPSessionManager> SDPHTTPSessionManager::manager(
    const os::URLPtr& baseURL, std::optional<os::net::URLSessionConfiguration> configuration) {
  auto m = std::make_shared<SDPHTTPSessionManager>(baseURL, std::move(configuration));
  m->setUp();
  return m;
}

SDPHTTPSessionManager::SDPHTTPSessionManager(
    const os::URLPtr& baseURL, std::optional<os::net::URLSessionConfiguration> configuration)
    : SDPURLSessionManager(std::move(configuration)),
      baseURL_(withTrailingSlash(baseURL)),
      requestSerializer_(SDPHTTPRequestSerializer::serializer()) {
  // The response serializer belongs to the base class, so it is set through the setter once the
  // base part exists. A new manager thus sends queries or form bodies and expects JSON back.
  setResponseSerializer(SDPJSONResponseSerializer::serializer());
}

// Returns its own shared pointer, so a request being built keeps its serializer alive even if
// another thread replaces it meanwhile. The lock guards the pointer, not the settings inside the
// serializer.
SDPHTTPRequestSerializerPtr SDPHTTPSessionManager::requestSerializer() const {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  return requestSerializer_;
}

void SDPHTTPSessionManager::setRequestSerializer(SDPHTTPRequestSerializerPtr serializer) {
  std::lock_guard<std::mutex> lock(settingsMutex_);
  requestSerializer_ = std::move(serializer);
}

// An absolute address wins over the base URL under the usual rules for resolving URLs. Text that
// cannot be parsed is passed on unchanged, which leaves it to the request serializer to deal with.
std::string SDPHTTPSessionManager::resolve(const std::string& URLString) const {
  os::URLPtr url = baseURL_ ? os::URL::parse(URLString, baseURL_) : os::URL::parse(URLString);
  return url ? url->absoluteString() : URLString;
}

// Queues the block instead of calling it, so it does not run inside the caller's own request call.
// There is no task to report, so the block gets null and must cope with that. Without a completion
// queue the main queue is used.
void SDPHTTPSessionManager::failAsynchronously(Failure failure, const os::ErrorPtr& error) const {
  if (!failure) return;
  os::dispatch::QueuePtr queue = completionQueue();
  if (!queue) queue = os::dispatch::mainQueue();
  queue->async([failure, error] { failure(nullptr, error); });
}

// The returned task has not been started; the caller has to resume it, as the verb methods below
// do. Null means that no request could be built and that the failure block, if given, has been
// queued.
SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::dataTaskWithHTTPMethod(
    const std::string& method, const std::string& URLString, const os::Value& parameters,
    ProgressBlock uploadProgress, ProgressBlock downloadProgress, Success success,
    Failure failure) {
  os::ErrorPtr serializationError;
  auto request = requestSerializer()->requestWithMethod(method, resolve(URLString), parameters,
                                                        &serializationError);
  if (!request) {
    failAsynchronously(std::move(failure), serializationError);
    return nullptr;
  }
  // Has to come before the task is created, because the task is made from this request.
  prepareRequest(*request);
  // The completion block must name its task, yet it is created before the task exists, so it holds
  // this shared slot, which is filled afterwards. The slot is weak because a strong pointer would
  // let the block and the task keep each other alive.
  auto holder = std::make_shared<std::weak_ptr<os::net::URLSessionDataTask>>();
  auto task = dataTaskWithRequest(
      *request, std::move(uploadProgress), std::move(downloadProgress),
      [holder, success, failure](const os::net::URLResponsePtr&, const os::Value& responseObject,
                                 const os::ErrorPtr& error) {
        // Gives null if the task has already been released, so both blocks must accept a null
        // task.
        auto task = holder->lock();
        // The error alone decides, so at most one of the two blocks runs. A response object that
        // arrives with an error, such as the parsed body of a 500, is not passed on.
        if (error) {
          if (failure) failure(task, error);
        } else if (success) {
          success(task, responseObject);
        }
      });
  *holder = task;
  return task;
}

SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::GET(const std::string& URLString,
                                                             const os::Value& parameters,
                                                             Success success, Failure failure) {
  return GET(URLString, parameters, nullptr, std::move(success), std::move(failure));
}

SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::GET(const std::string& URLString,
                                                             const os::Value& parameters,
                                                             ProgressBlock downloadProgress,
                                                             Success success, Failure failure) {
  auto task =
      dataTaskWithHTTPMethod("GET", URLString, parameters, nullptr, std::move(downloadProgress),
                             std::move(success), std::move(failure));
  // Null here means that the failure has already been queued, so nothing more needs reporting.
  if (task) task->resume();
  return task;
}

// A HEAD response carries no body, so the success block takes just the task, and a small adapter
// drops the response object.
SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::HEAD(
    const std::string& URLString, const os::Value& parameters,
    std::function<void(const DataTaskPtr& task)> success, Failure failure) {
  Success onSuccess;
  // Wrapped only when there is something to call. A wrapper around an empty function would itself
  // count as non-empty, pass the check in the completion block and then throw when called.
  if (success) onSuccess = [success](const DataTaskPtr& task, const os::Value&) { success(task); };
  auto task = dataTaskWithHTTPMethod("HEAD", URLString, parameters, nullptr, nullptr,
                                     std::move(onSuccess), std::move(failure));
  if (task) task->resume();
  return task;
}

SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::POST(const std::string& URLString,
                                                              const os::Value& parameters,
                                                              Success success, Failure failure) {
  // Naming the type picks the overload with a progress block; the one with a body-building block
  // takes the same number of arguments.
  return POST(URLString, parameters, ProgressBlock(), std::move(success), std::move(failure));
}

SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::POST(const std::string& URLString,
                                                              const os::Value& parameters,
                                                              ProgressBlock uploadProgress,
                                                              Success success, Failure failure) {
  // For POST the progress block follows the upload, whereas GET hands its block to the download
  // side.
  auto task = dataTaskWithHTTPMethod("POST", URLString, parameters, std::move(uploadProgress),
                                     nullptr, std::move(success), std::move(failure));
  if (task) task->resume();
  return task;
}

SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::POST(const std::string& URLString,
                                                              const os::Value& parameters,
                                                              ConstructingBody block,
                                                              Success success, Failure failure) {
  return POST(URLString, parameters, std::move(block), nullptr, std::move(success),
              std::move(failure));
}

// Sends the parameters together with the parts added by the block as a multipart form, through a
// streamed upload task. It does not use dataTaskWithHTTPMethod, so changes to the completion
// handling there have to be repeated here.
SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::POST(const std::string& URLString,
                                                              const os::Value& parameters,
                                                              ConstructingBody block,
                                                              ProgressBlock uploadProgress,
                                                              Success success, Failure failure) {
  os::ErrorPtr serializationError;
  auto request = requestSerializer()->multipartFormRequestWithMethod(
      "POST", resolve(URLString), parameters, block, &serializationError);
  if (!request) {
    failAsynchronously(std::move(failure), serializationError);
    return nullptr;
  }
  prepareRequest(*request);
  // Same arrangement as in dataTaskWithHTTPMethod: a weak slot that is filled once the task
  // exists.
  auto holder = std::make_shared<std::weak_ptr<os::net::URLSessionDataTask>>();
  DataTaskPtr task = uploadTaskWithStreamedRequest(
      *request, std::move(uploadProgress),
      [holder, success, failure](const os::net::URLResponsePtr&, const os::Value& responseObject,
                                 const os::ErrorPtr& error) {
        auto task = holder->lock();
        if (error) {
          if (failure) failure(task, error);
        } else if (success) {
          success(task, responseObject);
        }
      });
  *holder = task;
  // Started only after the slot is filled; in the other order a quick completion could find it
  // empty and report a null task.
  task->resume();
  return task;
}

// Passes null for both progress blocks, as PATCH and DELETE do; a caller who needs progress has to
// use dataTaskWithHTTPMethod and resume the task.
SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::PUT(const std::string& URLString,
                                                             const os::Value& parameters,
                                                             Success success, Failure failure) {
  auto task = dataTaskWithHTTPMethod("PUT", URLString, parameters, nullptr, nullptr,
                                     std::move(success), std::move(failure));
  if (task) task->resume();
  return task;
}

SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::PATCH(const std::string& URLString,
                                                               const os::Value& parameters,
                                                               Success success, Failure failure) {
  auto task = dataTaskWithHTTPMethod("PATCH", URLString, parameters, nullptr, nullptr,
                                     std::move(success), std::move(failure));
  if (task) task->resume();
  return task;
}

// With the default request serializer the parameters go into the address and not into a body:
// {"a": 1} becomes "?a=1".
SDPURLSessionManager::DataTaskPtr SDPHTTPSessionManager::DELETE(const std::string& URLString,
                                                                const os::Value& parameters,
                                                                Success success, Failure failure) {
  auto task = dataTaskWithHTTPMethod("DELETE", URLString, parameters, nullptr, nullptr,
                                     std::move(success), std::move(failure));
  if (task) task->resume();
  return task;
}

// manager() installs default serializers, so the setters must come after it. The serializers and
// the policy are copied so that the two managers can be configured separately. What survives
// depends on each copy(): a JSON response serializer, for one, returns to its default status
// codes.
std::shared_ptr<SDPHTTPSessionManager> SDPHTTPSessionManager::copy() const {
  auto m = manager(baseURL_, sessionConfiguration());
  m->setRequestSerializer(requestSerializer()->copy());
  m->setResponseSerializer(responseSerializer()->copy());
  m->setSecurityPolicy(securityPolicy()->copy());
  return m;
}

// Extends the dictionary of the base class, which has to supply the "sessionConfiguration" entry
// that fromArchiveValue reads. A manager without a base URL leaves that key out.
os::Value SDPHTTPSessionManager::archiveValue() const {
  os::MutableDict archive = os::MutableDict::from(SDPURLSessionManager::archiveValue());
  if (baseURL_) archive.set("baseURL", os::Value(baseURL_));
  archive.set("requestSerializer", requestSerializer()->archiveValue());
  archive.set("responseSerializer", responseSerializer()->archiveValue());
  archive.set("securityPolicy", securityPolicy()->archiveValue());
  return archive.value();
}

std::shared_ptr<SDPHTTPSessionManager> SDPHTTPSessionManager::fromArchiveValue(
    const os::Value& archive) {
  if (!archive.isDict()) return nullptr;
  auto configuration =
      os::net::URLSessionConfiguration::fromArchiveValue(archive["sessionConfiguration"]);
  auto url = archive["baseURL"].url();
  auto m = manager(url, configuration);
  // Each part replaces the default only if it can be read back. A response serializer with an
  // unknown class name, for example, gives null, and the manager keeps the JSON one it was created
  // with.
  if (auto request = SDPHTTPRequestSerializer::fromArchiveValue(archive["requestSerializer"]))
    m->setRequestSerializer(request);
  if (auto response = SDPHTTPResponseSerializer::fromArchiveValue(archive["responseSerializer"]))
    m->setResponseSerializer(response);
  if (auto policy = SDPSecurityPolicy::fromArchiveValue(archive["securityPolicy"]))
    m->setSecurityPolicy(policy);
  return m;
}

std::string SDPHTTPSessionManager::description() const {
  // A 64-bit address printed as "0x" and 16 digits needs 19 characters with its terminator, so 32
  // leaves room; snprintf would cut off anything longer.
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return os::format("<%@: %@, baseURL: %@, session: %@, operationQueue: %@>", className(),
                    std::string(address), baseURL_ ? baseURL_->absoluteString() : "(null)",
                    session()->description(), operationQueue()->name());
}

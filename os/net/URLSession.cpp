/*
 * Turns the events of running loads into delegate calls and completion handlers on a session's
 * delegate queue, and makes the tasks those loads belong to. A new task enters the session's
 * tasks_ map and gets a Loader, whose TaskLoaderClient looks up the task, session and delegate as
 * events come in and posts blocks through deliver. When a load finishes, the client cuts the
 * task's link to its session, and the posted block makes the last calls before taking the task out
 * of the map. An invalidated session releases its delegate once that map is empty. Delegate code
 * is called with no task, client or session mutex held.
 */
#include "os/net/URLSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "os/base/Log.h"
#include "os/foundation/FileManager.h"
#include "os/net/Loader.h"
#include "os/net/Transport.h"
#include "os/net/URLError.h"

namespace os::net {

// Carries a task's loader events to the session's delegate queue.
class TaskLoaderClient : public LoaderClient,
                         public std::enable_shared_from_this<TaskLoaderClient> {
 public:
  // download_ is read from task_ because the parameter has already been moved from; this relies on
  // task_ being declared before download_.
  explicit TaskLoaderClient(URLSessionTaskPtr task)
      : task_(std::move(task)), download_(task_->kind() == URLSessionTask::Kind::Download) {}

  // Removes the temporary file of a load that never reached loaderFinished; after loaderFinished
  // path_ is empty and nothing is left to unlink here.
  ~TaskLoaderClient() override { closeFile(true); }

  // Asks the delegate which request to follow, or follows the proposed one when there is no
  // delegate. With a delegate, the loader gets its answer only when the delegate calls follow.
  void loaderWillRedirect(const HTTPURLResponsePtr& response, URLRequest proposed,
                          std::function<void(std::optional<URLRequest>)> answer) override {
    auto task = target();
    auto session = sessionOf(task);
    // A null delegate stands for both a task already cut from its session and a session without a
    // delegate, so the single test below also protects the use of session.
    auto delegate = session ? session->delegate() : nullptr;
    // Records the chosen request as the task's current one before the loader hears of it. An empty
    // optional is passed on and leaves current_ as it was.
    auto follow = [task, answer](std::optional<URLRequest> request) {
      if (request) {
        std::lock_guard<std::mutex> lock(task->mutex_);
        task->current_ = *request;
      }
      answer(std::move(request));
    };
    if (!delegate) {
      follow(std::move(proposed));
      return;
    }
    // The lambda is mutable because moving out of the captured proposed needs a non-const copy.
    session->deliver([=]() mutable {
      delegate->URLSession_task_willPerformHTTPRedirection(session, task, response,
                                                           std::move(proposed), follow);
    });
  }

  void loaderChallenge(URLProtectionSpace space, AuthChallengeCompletion answer) override {
    auto task = target();
    auto session = sessionOf(task);
    auto delegate = session ? session->delegate() : nullptr;
    if (!delegate) {
      answer(URLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
      return;
    }
    // The sender takes over answer and is shared by the challenge object and the completion
    // closure, so a reply by either route ends in the same callback.
    auto sender = std::make_shared<URLAuthenticationChallengeBlockSender>(std::move(answer));
    auto challenge = std::make_shared<URLAuthenticationChallenge>(std::move(space), nullptr, 0,
                                                                  nullptr, nullptr, sender);
    session->deliver([=] {
      delegate->URLSession_task_didReceiveChallenge(
          session, task, challenge,
          [sender](URLSessionAuthChallengeDisposition d, URLCredentialPtr credential) {
            sender->answer(d, std::move(credential));
          });
    });
  }

  // Stores the response on the task before anyone is asked about it, so that becomeDownload can
  // copy it from there. Downloads and tasks with a completion handler are allowed to go on without
  // asking the delegate.
  void loaderResponse(const URLResponsePtr& response,
                      std::function<void(ResponseDisposition)> answer) override {
    auto task = target();
    {
      std::lock_guard<std::mutex> lock(task->mutex_);
      task->response_ = response;
    }
    task->bytesExpectedToReceive_ = response->expectedContentLength();
    auto session = sessionOf(task);
    auto delegate = session ? session->delegate() : nullptr;
    if (download_ || task->dataCompletion_ || !delegate) {
      answer(ResponseDisposition::Allow);
      return;
    }
    auto dataTask = std::static_pointer_cast<URLSessionDataTask>(task);
    // The delegate may answer long after this call returns, so the closure holds the client alive
    // for becomeDownload.
    auto self = shared_from_this();
    session->deliver([=] {
      delegate->URLSession_dataTask_didReceiveResponse(
          session, dataTask, response,
          [self, session, dataTask, delegate, answer](URLSessionResponseDisposition d) {
            if (d == URLSessionResponseDisposition::Cancel) {
              answer(ResponseDisposition::Cancel);
            } else if (d == URLSessionResponseDisposition::BecomeDownload) {
              // The switch comes before the answer: a chunk let through earlier would find
              // isDownload() false and go to didReceiveData instead of the file.
              self->becomeDownload(session, dataTask, delegate);
              answer(ResponseDisposition::Allow);
            } else {
              answer(ResponseDisposition::Allow);
            }
          });
    });
  }

  // Sends a chunk to one of three places: the temporary file for a download, buffer_ when a
  // completion handler wants the whole body, or else the delegate. Without any of these the bytes
  // are counted and dropped.
  void loaderData(os::Data data) override {
    auto task = target();
    task->bytesReceived_ += static_cast<std::int64_t>(data.size());
    auto session = sessionOf(task);
    auto delegate = session ? session->delegate() : nullptr;
    if (isDownload()) {
      // A failed open or short write cancels the load with a file error instead of leaving a gap
      // in the file.
      if (!writeFile(data)) {
        task->loader_->cancel(kURLErrorCannotWriteToFile);
        return;
      }
      if (delegate && !task->downloadCompletion_) {
        auto dl = std::static_pointer_cast<URLSessionDownloadTask>(task);
        // total is copied now, since written_ may have grown by the time the block runs. Chunks of
        // 1000 and 500 bytes report n = 1000, total = 1000 and then n = 500, total = 1500.
        std::int64_t n = static_cast<std::int64_t>(data.size()), total = written_,
                     expected = task->countOfBytesExpectedToReceive();
        session->deliver([=] {
          delegate->URLSession_downloadTask_didWriteData(session, dl, n, total, expected);
        });
      }
    } else if (task->dataCompletion_) {
      buffer_.insert(buffer_.end(), data.begin(), data.end());
    } else if (delegate) {
      auto dataTask = std::static_pointer_cast<URLSessionDataTask>(task);
      // std::function copies its closure, so the bytes sit behind a shared pointer and such a copy
      // doesn't duplicate them.
      auto shared = std::make_shared<os::Data>(std::move(data));
      session->deliver(
          [=] { delegate->URLSession_dataTask_didReceiveData(session, dataTask, *shared); });
    }
  }

  // Without a delegate the base class decides how to answer; with one, the delegate must call
  // answer itself.
  void loaderNeedNewBodyStream(
      const std::shared_ptr<os::foundation::InputStream>& used,
      std::function<void(std::shared_ptr<os::foundation::InputStream>)> answer) override {
    auto task = target();
    auto session = sessionOf(task);
    auto delegate = session ? session->delegate() : nullptr;
    if (!delegate) {
      LoaderClient::loaderNeedNewBodyStream(used, std::move(answer));
      return;
    }
    session->deliver([=] { delegate->URLSession_task_needNewBodyStream(session, task, answer); });
  }

  // The counters are stored before the delegate test, so the task's upload progress stays current
  // even when nobody listens.
  void loaderSentBodyData(std::int64_t sent, std::int64_t total, std::int64_t expected) override {
    auto task = target();
    task->bytesSent_ = total;
    task->bytesExpectedToSend_ = expected;
    auto session = sessionOf(task);
    auto delegate = session ? session->delegate() : nullptr;
    if (!delegate) return;
    session->deliver(
        [=] { delegate->URLSession_task_didSendBodyData(session, task, sent, total, expected); });
  }

  // The delegate may change what is cached only for tasks that report their data to it; for the
  // others the proposed response goes back unchanged.
  void loaderWillCache(const CachedURLResponsePtr& proposed,
                       std::function<void(CachedURLResponsePtr)> answer) override {
    auto task = target();
    auto session = sessionOf(task);
    auto delegate = session ? session->delegate() : nullptr;
    if (!delegate || isDownload() || task->dataCompletion_) {
      answer(proposed);
      return;
    }
    auto dataTask = std::static_pointer_cast<URLSessionDataTask>(task);
    session->deliver([=] {
      delegate->URLSession_dataTask_willCacheResponse(session, dataTask, proposed, answer);
    });
  }

  // Ends the task: closes the file, marks the task completed, cuts it from its session and posts
  // one block with the final calls. That block also deletes the downloaded file and unregisters
  // the task.
  void loaderFinished(const os::ErrorPtr& error) override {
    auto task = target();
    bool download = isDownload();
    if (download && !error && !file_) openFile();  // an empty body is an empty file
    closeFile(false);
    // The path passes to the block below, and clearing path_ stops the destructor from unlinking a
    // file the receiver has yet to see.
    std::string path = path_;
    path_.clear();
    URLSessionPtr session;
    URLResponsePtr response;
    {
      // State, error and session change under one lock, so a thread holding it never sees a
      // completed task still tied to its session. The local session pointer keeps the session
      // alive for the block.
      std::lock_guard<std::mutex> lock(task->mutex_);
      task->state_ = URLSessionTaskState::Completed;
      task->error_ = error;
      session = std::move(task->session_);
      task->session_.reset();
      response = task->response_;
    }
    if (!session) return;
    auto delegate = session->delegate();
    auto data = std::make_shared<os::Data>(std::move(buffer_));
    session->deliver([=] {
      if (download) {
        auto dl = std::static_pointer_cast<URLSessionDownloadTask>(task);
        // location is null after an error, so a completion handler then gets no file and a
        // delegate hears only didCompleteWithError.
        os::URLPtr location = !error && !path.empty() ? os::URL::fileURL(path) : nullptr;
        if (task->downloadCompletion_) {
          task->downloadCompletion_(location, response, error);
        } else if (delegate && location) {
          delegate->URLSession_downloadTask_didFinishDownloadingToURL(session, dl, location);
        }
        // The file lasts only as long as the call above. A receiver that wants to keep it must
        // move or copy it before returning.
        if (!path.empty()) ::unlink(path.c_str());
      } else if (task->dataCompletion_) {
        task->dataCompletion_(error ? std::nullopt : std::optional<os::Data>(std::move(*data)),
                              response, error);
      }
      // Runs after didFinishDownloadingToURL, so the delegate has the file before it hears that
      // the task is complete.
      if (delegate && !task->dataCompletion_ && !task->downloadCompletion_)
        delegate->URLSession_task_didCompleteWithError(session, task, error);
      // Dropping the handlers releases whatever they captured, even if the caller keeps the task.
      task->dataCompletion_ = nullptr;
      task->downloadCompletion_ = nullptr;
      // Comes last so that, on a serial queue, didBecomeInvalid is queued behind this task's own
      // final calls.
      session->taskCompleted(task);
    });
  }

 private:
  // Copies the pointer under the lock, because becomeDownload replaces task_ from the delegate
  // queue. Each event calls this afresh and so reaches the task that is current.
  URLSessionTaskPtr target() {
    std::lock_guard<std::mutex> lock(mutex_);
    return task_;
  }
  bool isDownload() {
    std::lock_guard<std::mutex> lock(mutex_);
    return download_;
  }
  static URLSessionPtr sessionOf(const URLSessionTaskPtr& task) {
    std::lock_guard<std::mutex> lock(task->mutex_);
    return task->session_;
  }

  // The data task goes on as a download task (on the delegate queue, before
  // the load is allowed to deliver data).
  void becomeDownload(const URLSessionPtr& session,
                      const std::shared_ptr<URLSessionDataTask>& dataTask,
                      const std::shared_ptr<URLSessionDelegate>& delegate) {
    // The download is a separate task with its own identifier; it takes over the running loader,
    // so the transfer isn't restarted.
    auto dl = std::make_shared<URLSessionDownloadTask>(session->nextIdentifier(),
                                                       dataTask->originalRequest());
    {
      std::lock_guard<std::mutex> lock(dataTask->mutex_);
      std::lock_guard<std::mutex> lock2(dl->mutex_);
      dl->current_ = dataTask->current_;
      dl->response_ = dataTask->response_;
      dl->state_ = URLSessionTaskState::Running;
      dl->started_ = true;
      dl->session_ = dataTask->session_;
      dl->loader_ = dataTask->loader_;
      dataTask->state_ = URLSessionTaskState::Completed;
      // The old task is completed and has no session from here on; only the new one leads back to
      // the delegate.
      dataTask->session_.reset();
    }
    dl->bytesExpectedToReceive_ = dataTask->countOfBytesExpectedToReceive();
    {
      // Both map changes happen under one lock. Otherwise becomeInvalidIfDone could see an empty
      // map between them and report the session invalid while the transfer still runs. The task
      // locks above have been released by now.
      std::lock_guard<std::mutex> lock(session->mutex_);
      session->tasks_.erase(dataTask->taskIdentifier());
      session->tasks_[dl->taskIdentifier()] = dl;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task_ = dl;
      download_ = true;
    }
    delegate->URLSession_dataTask_didBecomeDownloadTask(session, dataTask, dl);
  }

  // Creates the temporary file and sets path_ only when both the descriptor and the stream exist,
  // so a failure leaves closeFile nothing to remove.
  bool openFile() {
    std::string dir = os::foundation::FileManager::temporaryDirectory();
    os::foundation::FileManager::defaultManager().createDirectoryAtPath(dir, true);
    std::string templ = dir + "/Download_XXXXXX.tmp";
    // mkstemps replaces the six X characters with a unique name and opens the file; 4 is the
    // length of the ".tmp" suffix it must leave alone.
    int fd = ::mkstemps(templ.data(), 4);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      ::close(fd);
      ::unlink(templ.c_str());
      return false;
    }
    path_ = templ;
    return true;
  }

  // Opens the file on the first chunk, even an empty one, and adds to written_ only after the
  // whole chunk was accepted.
  bool writeFile(const os::Data& data) {
    if (!file_ && !openFile()) return false;
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file_) != data.size())
      return false;
    written_ += static_cast<std::int64_t>(data.size());
    return true;
  }

  // Can be called repeatedly, since the stream and path are cleared once handled. remove = false
  // leaves the file on disk for the completion block.
  void closeFile(bool remove) {
    if (file_) {
      std::fclose(file_);
      file_ = nullptr;
    }
    if (remove && !path_.empty()) {
      ::unlink(path_.c_str());
      path_.clear();
    }
  }

  // Guards task_ and download_, the two fields that becomeDownload changes; the file fields and
  // buffer_ are used without it.
  std::mutex mutex_;
  URLSessionTaskPtr task_;
  bool download_;
  // Filled only for tasks with a data completion handler, and moved out when the load finishes.
  os::Data buffer_;
  std::FILE* file_ = nullptr;
  // Non-empty only while this client is responsible for deleting the file.
  std::string path_;
  std::int64_t written_ = 0;
};

// ---- session ----------------------------------------------------------------

URLSessionPtr URLSession::sharedSession() {
  // A function-local static is built once even when several threads call at the same time. The
  // true argument makes both invalidation methods return at once.
  static URLSessionPtr shared = [] {
    auto s = std::make_shared<URLSession>(URLSessionConfiguration::defaultSessionConfiguration(),
                                          nullptr, nullptr, true);
    return s;
  }();
  return shared;
}

URLSessionPtr URLSession::sessionWithConfiguration(const URLSessionConfiguration& configuration) {
  return sessionWithConfiguration(configuration, nullptr, nullptr);
}

URLSessionPtr URLSession::sessionWithConfiguration(const URLSessionConfiguration& configuration,
                                                   std::shared_ptr<URLSessionDelegate> delegate,
                                                   os::dispatch::OperationQueuePtr delegateQueue) {
  return std::make_shared<URLSession>(configuration, std::move(delegate), std::move(delegateQueue),
                                      false);
}

// Gathers the settings every loader of this session needs into one context, which is complete
// before context_ exposes it as const.
URLSession::URLSession(const URLSessionConfiguration& configuration,
                       std::shared_ptr<URLSessionDelegate> delegate,
                       os::dispatch::OperationQueuePtr delegateQueue, bool shared)
    : configuration_(configuration),
      delegateQueue_(std::move(delegateQueue)),
      shared_(shared),
      delegate_(std::move(delegate)) {
  // One block at a time keeps events in the order they were posted, such as data before
  // completion. A queue passed by the caller is used as it is, so its own settings decide the
  // order.
  if (!delegateQueue_) {
    delegateQueue_ = os::dispatch::OperationQueue::make("NSOperationQueue (URLSession delegate)");
    delegateQueue_->setMaxConcurrentOperationCount(1);
  }
  auto ctx = std::make_shared<LoaderContext>();
  ctx->transport = std::make_shared<Transport>("com.os.net.session",
                                               configuration.HTTPMaximumConnectionsPerHost);
  ctx->additionalHeaders = configuration.HTTPAdditionalHeaders;
  // The shared cache is looked up at each call, so a later replacement is picked up; a configured
  // cache is fixed when the session is made.
  if (configuration.usesSharedURLCache) {
    ctx->cache = [] { return URLCache::sharedURLCache(); };
  } else {
    auto cache = configuration.URLCache;
    ctx->cache = [cache] { return cache; };
  }
  ctx->memoryOnlyCache = configuration.isEphemeral;
  ctx->cookies = configuration.HTTPCookieStorage;
  ctx->cookieAcceptPolicy = configuration.HTTPCookieAcceptPolicy;
  ctx->shouldSetCookies = configuration.HTTPShouldSetCookies;
  ctx->requestTimeout = configuration.timeoutIntervalForRequest;
  ctx->resourceTimeout = configuration.timeoutIntervalForResource;
  ctx->maximumBodyLength = configuration.maximumResponseBodyLength;
  ctx->defaultCachePolicy = configuration.requestCachePolicy;
  // Tests the member, since the delegate parameter was moved from in the initializer list. The
  // flag isn't updated when the delegate is released later.
  ctx->deliversChallenges = delegate_ != nullptr;
  ctx->trust = std::make_shared<TrustDecisions>();
  context_ = ctx;
}

URLSession::~URLSession() = default;

// Returns a copy made under the lock, because invalidation resets delegate_ on the delegate queue.
std::shared_ptr<URLSessionDelegate> URLSession::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_;
}

std::string URLSession::sessionDescription() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return description_;
}

void URLSession::setSessionDescription(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  description_ = std::move(text);
}

void URLSession::deliver(std::function<void()> work) {
  delegateQueue_->addOperationWithBlock(std::move(work));
}

// Serves the tasks without a completion handler. The handler variants build the task themselves so
// that the handler is set before prepare puts the task in tasks_, where other threads can find it.
template <typename T>
std::shared_ptr<T> URLSession::makeTask(URLRequest request) {
  auto task = std::make_shared<T>(nextIdentifier(), std::move(request));
  prepare(task);
  return task;
}

// Registers the task and connects it to the session and a new loader. It doesn't start the load.
void URLSession::prepare(const URLSessionTaskPtr& task) {
  bool invalidated;
  {
    // Reading invalidated_ and inserting under one lock leaves no gap: either invalidateAndCancel
    // finds the task in the map, or the task learns here that the session is invalidated.
    std::lock_guard<std::mutex> lock(mutex_);
    invalidated = invalidated_;
    tasks_[task->taskIdentifier()] = task;
  }
  if (invalidated) {
    os::log("URLSession: task made after the session was invalidated; it will be cancelled");
    task->failOnResume_ = kURLErrorCancelled;
  }
  // Task and session now hold each other. loaderFinished cuts one side and taskCompleted the
  // other.
  task->session_ = self();
  // A 5-byte body gives 5, a stream of unknown length gives -1 and no body gives 0.
  task->bytesExpectedToSend_ = task->original_.HTTPBody()
                                   ? static_cast<std::int64_t>(task->original_.HTTPBody()->size())
                                   : (task->original_.HTTPBodyStream() ? -1 : 0);
  task->loader_ =
      std::make_shared<Loader>(context_, task->original_, std::make_shared<TaskLoaderClient>(task));
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithRequest(const URLRequest& request) {
  return makeTask<URLSessionDataTask>(request);
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithRequest_completionHandler(
    const URLRequest& request, DataTaskCompletion completionHandler) {
  auto task = std::make_shared<URLSessionDataTask>(nextIdentifier(), request);
  task->dataCompletion_ = std::move(completionHandler);
  prepare(task);
  return task;
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithURL(const os::URLPtr& url) {
  return dataTaskWithRequest(URLRequest(url));
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTaskWithURL_completionHandler(
    const os::URLPtr& url, DataTaskCompletion completionHandler) {
  return dataTaskWithRequest_completionHandler(URLRequest(url), std::move(completionHandler));
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTaskWithRequest_fromData(
    const URLRequest& request, os::Data body) {
  return uploadTaskWithRequest_fromData_completionHandler(request, std::move(body), nullptr);
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTaskWithRequest_fromData_completionHandler(
    const URLRequest& request, os::Data body, DataTaskCompletion completionHandler) {
  // Works on a copy, so the caller's request keeps its own body.
  URLRequest r = request;
  r.setHTTPBody(std::move(body));
  auto task = std::make_shared<URLSessionUploadTask>(nextIdentifier(), std::move(r));
  task->dataCompletion_ = std::move(completionHandler);
  prepare(task);
  return task;
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTaskWithRequest_fromFile(
    const URLRequest& request, const os::URLPtr& fileURL) {
  return uploadTaskWithRequest_fromFile_completionHandler(request, fileURL, nullptr);
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTaskWithRequest_fromFile_completionHandler(
    const URLRequest& request, const os::URLPtr& fileURL, DataTaskCompletion completionHandler) {
  URLRequest r = request;
  std::string path = fileURL ? fileURL->fileSystemPath() : std::string();
  struct stat st {};
  // Only a regular file counts; a null URL, an empty path or a directory is treated as a missing
  // file.
  bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (exists) {
    r.setHTTPBodyStream(os::foundation::InputStream::inputStreamWithFileAtPath(path));
    // A stream doesn't tell its length, so the size from stat is stated in the header.
    r.setValue(std::to_string(st.st_size), "Content-Length");
  }
  auto task = std::make_shared<URLSessionUploadTask>(nextIdentifier(), std::move(r));
  task->dataCompletion_ = std::move(completionHandler);
  prepare(task);
  // Must follow prepare, which sets -1 for a stream. A 10-byte file thus goes from -1 to 10.
  if (exists) {
    task->bytesExpectedToSend_ = st.st_size;
  } else if (task->failOnResume_ == 0) {
    task->failOnResume_ = kURLErrorFileDoesNotExist;
  }
  return task;
}

std::shared_ptr<URLSessionUploadTask> URLSession::uploadTaskWithStreamedRequest(
    const URLRequest& request) {
  return makeTask<URLSessionUploadTask>(request);
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithRequest(
    const URLRequest& request) {
  return makeTask<URLSessionDownloadTask>(request);
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithRequest_completionHandler(
    const URLRequest& request, DownloadTaskCompletion completionHandler) {
  auto task = std::make_shared<URLSessionDownloadTask>(nextIdentifier(), request);
  task->downloadCompletion_ = std::move(completionHandler);
  prepare(task);
  return task;
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithURL(const os::URLPtr& url) {
  return downloadTaskWithRequest(URLRequest(url));
}

std::shared_ptr<URLSessionDownloadTask> URLSession::downloadTaskWithURL_completionHandler(
    const os::URLPtr& url, DownloadTaskCompletion completionHandler) {
  return downloadTaskWithRequest_completionHandler(URLRequest(url), std::move(completionHandler));
}

void URLSession::getTasksWithCompletionHandler(
    std::function<void(std::vector<std::shared_ptr<URLSessionDataTask>>,
                       std::vector<std::shared_ptr<URLSessionUploadTask>>,
                       std::vector<std::shared_ptr<URLSessionDownloadTask>>)>
        completionHandler) {
  if (!completionHandler) return;
  // The sorting runs inside the delegate queue block posted by getAllTasksWithCompletionHandler;
  // kind() tells which cast fits.
  getAllTasksWithCompletionHandler([completionHandler](std::vector<URLSessionTaskPtr> all) {
    std::vector<std::shared_ptr<URLSessionDataTask>> data;
    std::vector<std::shared_ptr<URLSessionUploadTask>> upload;
    std::vector<std::shared_ptr<URLSessionDownloadTask>> download;
    for (const auto& t : all) {
      switch (t->kind()) {
        case URLSessionTask::Kind::Data:
          data.push_back(std::static_pointer_cast<URLSessionDataTask>(t));
          break;
        case URLSessionTask::Kind::Upload:
          upload.push_back(std::static_pointer_cast<URLSessionUploadTask>(t));
          break;
        case URLSessionTask::Kind::Download:
          download.push_back(std::static_pointer_cast<URLSessionDownloadTask>(t));
          break;
      }
    }
    completionHandler(std::move(data), std::move(upload), std::move(download));
  });
}

// Takes the list at the time of the call, so a task may have completed before the handler sees it.
void URLSession::getAllTasksWithCompletionHandler(
    std::function<void(std::vector<URLSessionTaskPtr>)> completionHandler) {
  if (!completionHandler) return;
  std::vector<URLSessionTaskPtr> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [id, task] : tasks_) {
      // A finished task stays in the map until its final block has run, hence the test on its
      // state.
      if (task->state() != URLSessionTaskState::Completed) all.push_back(task);
    }
  }
  deliver(
      [completionHandler, all = std::move(all)]() mutable { completionHandler(std::move(all)); });
}

// With no tasks left the notice is posted right away; otherwise the last taskCompleted posts it.
void URLSession::finishTasksAndInvalidate() {
  if (shared_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    invalidated_ = true;
  }
  becomeInvalidIfDone();
}

void URLSession::invalidateAndCancel() {
  if (shared_) return;
  std::vector<URLSessionTaskPtr> tasks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    invalidated_ = true;
    // The tasks are copied so that cancel() runs with the mutex free; taskCompleted locks the same
    // non-recursive mutex.
    for (const auto& [id, task] : tasks_) tasks.push_back(task);
  }
  for (const auto& task : tasks) task->cancel();
  becomeInvalidIfDone();
}

void URLSession::taskCompleted(const URLSessionTaskPtr& task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tasks_.find(task->taskIdentifier());
    // Erases the entry only if it is this very task, and a task no longer in the map is ignored.
    if (it != tasks_.end() && it->second == task) tasks_.erase(it);
  }
  becomeInvalidIfDone();
}

// Called after each completion and each invalidation. The flag is tested and set under one lock,
// so competing calls post the final notice once.
void URLSession::becomeInvalidIfDone() {
  std::shared_ptr<URLSessionDelegate> delegate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!invalidated_ || invalidationDelivered_ || !tasks_.empty()) return;
    invalidationDelivered_ = true;
    delegate = delegate_;
  }
  auto self = this->self();
  // Capturing self keeps the session alive until the block has run, even if the caller has let go
  // of it.
  deliver([self, delegate] {
    if (delegate) delegate->URLSession_didBecomeInvalidWithError(self, nullptr);
    // Locked only after the delegate call, which may itself use session methods that take this
    // mutex. The block's own copy of the delegate outlives the lock, so the delegate isn't
    // destroyed under it.
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->delegate_.reset();
  });
}

}  // namespace os::net

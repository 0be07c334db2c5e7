// The session managers over real loopback HTTP.
#include "platform/net/SDPHTTPSessionManager.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/NotificationCenter.h"
#include "os/net/URLError.h"
#include "os/testing/HttpServer.h"
#include "platform/net/SDPHTTPResponseSerializer.h"

namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

// A response serializer that counts its calls and what it was given.
class CountingSerializer : public SDPHTTPResponseSerializer {
 public:
  // Mutable, because the overridden method is const yet has to record each call.
  mutable std::atomic<int> calls{0};
  // Tells a missing body (nullopt) from a present but empty one, which the empty-body test depends
  // on.
  mutable std::optional<os::Data> lastData;
  os::Value responseObjectForResponse(const os::net::URLResponsePtr& response,
                                      const std::optional<os::Data>& data,
                                      os::ErrorPtr* error) const override {
    ++calls;
    lastData = data;
    return SDPHTTPResponseSerializer::responseObjectForResponse(response, data, error);
  }
};

// What one request reported. The blocks and the test share it through a shared_ptr, so a callback
// that arrives after a test has returned early still writes to live memory.
struct Result {
  bool done = false;
  bool onMain = false;
  os::Value object;
  os::ErrorPtr error;
  SDPURLSessionManager::DataTaskPtr task;
};

// Gives each test its own loopback server and a manager based at "/api". GoogleTest builds a new
// fixture for every test, so a serializer replaced or narrowed in one test doesn't reach the next.
class SDPHTTPSessionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    // Puts the raw query into the JSON text without escaping, so tests must use parameters whose
    // query has no quotes or backslashes. A query of a=1 answers {"q":"a=1"}.
    server_.on("GET", "/api/json", [](const HttpRequestRecord& r) {
      return HttpResponse::json("{\"q\":\"" + r.query + "\"}");
    });
    // Answers whichever method is used and reports only the method and the body size, which shows
    // whether parameters travelled in the body.
    server_.on("*", "/echo", [](const HttpRequestRecord& r) {
      return HttpResponse::json("{\"method\":\"" + r.method +
                                "\",\"size\":" + std::to_string(r.body.size()) + "}");
    });
    server_.on("GET", "/empty",
               [](const HttpRequestRecord&) { return HttpResponse(200, "", "application/json"); });
    server_.on("HEAD", "/head",
               [](const HttpRequestRecord&) { return HttpResponse::json("{\"x\":1}"); });
    // The address has no final slash, so the manager adds one. "json" then resolves to /api/json,
    // while "/echo" starts at the host's root and bypasses /api/.
    manager_ = SDPHTTPSessionManager::manager(os::URL::parse(server_.url("/api")));
  }

  SDPHTTPSessionManager::Success success(const std::shared_ptr<Result>& r) {
    return [r](const SDPURLSessionManager::DataTaskPtr& task, const os::Value& object) {
      r->done = true;
      r->onMain = os::dispatch::isMainThread();
      r->object = object;
      r->task = task;
    };
  }
  // Finding done already set means a second failure call or a failure after a success; both are
  // reported as test failures. The success block makes no such check.
  SDPHTTPSessionManager::Failure failure(const std::shared_ptr<Result>& r) {
    return [r](const SDPURLSessionManager::DataTaskPtr& task, const os::ErrorPtr& error) {
      EXPECT_FALSE(r->done) << "failure called twice";
      r->done = true;
      r->onMain = os::dispatch::isMainThread();
      r->error = error;
      r->task = task;
    };
  }
  // Runs the main thread until a block has set done. A fatal assertion here leaves only this
  // helper, so the calling test continues after a timeout.
  void wait(const std::shared_ptr<Result>& r) {
    ASSERT_TRUE(os::testing::runMainUntil([&] { return r->done; }));
  }

  HttpServer server_;
  SDPHTTPSessionManagerPtr manager_;
};

TEST_F(SDPHTTPSessionManagerTest, ABaseURLGetsItsSlashAndRelativeAddressesResolveBelowIt) {
  EXPECT_EQ(manager_->baseURL()->absoluteString(), server_.url("/api/"));
  EXPECT_EQ(SDPHTTPSessionManager::manager(os::URL::parse(server_.baseURL()))
                ->baseURL()
                ->absoluteString(),
            server_.baseURL());
  auto r = std::make_shared<Result>();
  // The parameters of a GET become its query, so {"a": 1} reaches the handler as a=1 and comes
  // back under "q".
  manager_->GET("json", os::Value::dict({{"a", 1}}), success(r), failure(r));
  wait(r);
  EXPECT_TRUE(r->onMain);
  EXPECT_EQ(r->object, os::Value::dict({{"q", "a=1"}}));
  // No base URL: an absolute address as it is.
  auto plain = SDPHTTPSessionManager::manager();
  auto r2 = std::make_shared<Result>();
  plain->GET(server_.url("/api/json"), os::Value(), success(r2), failure(r2));
  wait(r2);
  EXPECT_EQ(r2->object, os::Value::dict({{"q", ""}}));
}

TEST_F(SDPHTTPSessionManagerTest, EveryMethodAndHEADWithTheTaskOnly) {
  // One handler serves all four methods, so the echoed method name proves that each call sent its
  // own verb.
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
    auto r = std::make_shared<Result>();
    std::string m = method;
    os::Value p = os::Value::dict({{"k", "v"}});
    if (m == "POST") manager_->POST("/echo", p, success(r), failure(r));
    if (m == "PUT") manager_->PUT("/echo", p, success(r), failure(r));
    if (m == "PATCH") manager_->PATCH("/echo", p, success(r), failure(r));
    if (m == "DELETE") manager_->DELETE("/echo", p, success(r), failure(r));
    wait(r);
    ASSERT_EQ(r->error, nullptr) << m;
    EXPECT_EQ(r->object["method"], os::Value(m));
    // {"k": "v"} is form-encoded as k=v, which is 3 bytes. DELETE expects 0 because its parameters
    // don't go into the body.
    EXPECT_EQ(r->object["size"].integerValue(), m == "DELETE" ? 0 : 3);
  }
  bool headDone = false;
  // With no failure block, an error would show only as headDone staying false, which fails the
  // assertion after the wait.
  manager_->HEAD(
      "/head", os::Value(),
      [&](const SDPURLSessionManager::DataTaskPtr& task) {
        EXPECT_NE(task, nullptr);
        headDone = true;
      },
      nullptr);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return headDone; }));
}

TEST_F(SDPHTTPSessionManagerTest, ASerializerErrorFailsOnceWithoutATask) {
  auto serializer = SDPHTTPRequestSerializer::serializer();
  // Setting the error makes building the request fail, so GET has no task to return and only the
  // failure block can report why.
  serializer->setQueryStringSerializationWithBlock(
      [](const os::net::URLRequest&, const os::Value&, os::ErrorPtr* error) {
        *error = os::Error::make("query", 1);
        return std::string();
      });
  manager_->setRequestSerializer(serializer);
  auto r = std::make_shared<Result>();
  // Taken before the call, so the comparison at the end proves that no request reached the server.
  std::size_t before = server_.requestCount();
  EXPECT_EQ(manager_->GET("json", os::Value::dict({{"a", 1}}), success(r), failure(r)), nullptr);
  // The failure block is queued, not called inside GET. The main thread hasn't run its queue yet,
  // so done must still be false here.
  EXPECT_FALSE(r->done);  // asynchronous
  wait(r);
  EXPECT_EQ(r->task, nullptr);
  EXPECT_EQ(r->error->domain(), "query");
  // Lets late work run first: a second failure call would trip the check in failure(), and a stray
  // request would raise the server's count.
  os::testing::runUntilIdle();
  EXPECT_EQ(server_.requestCount(), before);
}

TEST_F(SDPHTTPSessionManagerTest, TransportErrorsSkipTheSerializerAndEmptyBodiesReachIt) {
  auto counting = std::make_shared<CountingSerializer>();
  manager_->setResponseSerializer(counting);
  // The server closes the connection without a response, so the error comes from the URL loading
  // layer and there is nothing to serialize.
  os::testing::HttpFault fault;
  fault.closeWithoutAnswer = true;
  server_.setFault("/gone", fault);
  auto r = std::make_shared<Result>();
  manager_->GET("/gone", os::Value(), success(r), failure(r));
  wait(r);
  ASSERT_NE(r->error, nullptr);
  EXPECT_EQ(r->error->domain(), os::kURLErrorDomain);
  EXPECT_EQ(counting->calls, 0);

  auto empty = std::make_shared<Result>();
  manager_->GET("/empty", os::Value(), success(empty), failure(empty));
  wait(empty);
  // One call in total: the dropped connection added none and the empty 200 answer added one. The
  // body must arrive as an empty value, not as nullopt.
  EXPECT_EQ(counting->calls, 1);
  ASSERT_TRUE(counting->lastData.has_value());
  EXPECT_TRUE(counting->lastData->empty());
}

TEST_F(SDPHTTPSessionManagerTest, ResumeNotificationsOncePerTaskAndOnlyForTheirManager) {
  // Has the same base URL as manager_, so only the task description can tell the two managers'
  // tasks apart.
  auto other = SDPHTTPSessionManager::manager(os::URL::parse(server_.url("/api")));
  std::vector<std::string> seen;
  // Names no sender, so tasks of both managers land in the one list, in the order they were
  // resumed.
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      SDPNetworkingTaskDidResumeNotification, nullptr, nullptr,
      [&](const os::foundation::Notification& n) {
        auto task = n.object.objectAs<os::net::URLSessionTask>();
        seen.push_back(task ? task->taskDescription() : "?");
      });
  auto r = std::make_shared<Result>();
  // This call returns the task unresumed, unlike GET, so the test controls each resume itself.
  auto task = manager_->dataTaskWithHTTPMethod("GET", "json", os::Value(), nullptr, nullptr,
                                               success(r), failure(r));
  task->resume();
  task->resume();  // already running: no second notification
  wait(r);
  // Drains the queue before the second manager starts, so a duplicate notification from the first
  // task would be recorded ahead of the other manager's entry.
  os::testing::runUntilIdle();
  auto r2 = std::make_shared<Result>();
  other->GET("json", os::Value(), success(r2), failure(r2));
  wait(r2);
  os::testing::runUntilIdle();
  // Three resumes happen, two here and one inside GET, but the repeated one must add nothing,
  // which leaves two entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], manager_->taskDescriptionForSessionTasks());
  EXPECT_EQ(seen[1], other->taskDescriptionForSessionTasks());
  EXPECT_NE(seen[0], seen[1]);
}

TEST_F(SDPHTTPSessionManagerTest, MultipartUploadWithProgressAndCompletionNotification) {
  std::atomic<double> lastFraction{0};
  std::string received;
  server_.on("POST", "/up", [&received](const HttpRequestRecord& r) {
    // A missing part gives an empty string, so the payload comparison fails cleanly where at()
    // alone would throw.
    received = r.form.count("file") ? r.form.at("file") : "";
    return HttpResponse::json("{\"ok\":true}");
  });
  os::Value completeInfo;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      SDPNetworkingTaskDidCompleteNotification, nullptr, nullptr,
      [&](const os::foundation::Notification& n) { completeInfo = n.userInfo; });
  // The 100,000-byte part must arrive whole, and the last progress value must be 1.0 however many
  // steps were reported before it.
  std::string payload(100000, 'z');
  auto r = std::make_shared<Result>();
  manager_->POST(
      "/up", os::Value::dict({{"a", "1"}}),
      [&](SDPMultipartFormData& form) {
        form.appendPartWithFileData(os::dataFromString(payload), "file", "z.txt", "text/plain");
      },
      [&](const os::foundation::Progress& p) { lastFraction = p.fractionCompleted(); }, success(r),
      failure(r));
  wait(r);
  ASSERT_EQ(r->error, nullptr);
  EXPECT_EQ(r->object, os::Value::dict({{"ok", true}}));
  EXPECT_EQ(received, payload);
  EXPECT_DOUBLE_EQ(lastFraction.load(), 1.0);
  // The notification may arrive after the success block, so it gets a wait of its own before its
  // contents are read.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !completeInfo.isNil(); }));
  EXPECT_EQ(completeInfo[SDPNetworkingTaskDidCompleteSerializedResponseKey],
            os::Value::dict({{"ok", true}}));
  EXPECT_TRUE(completeInfo[SDPNetworkingTaskDidCompleteResponseSerializerKey].isObject());
}

TEST_F(SDPHTTPSessionManagerTest, ADownloadIsMovedToItsDestination) {
  server_.on("GET", "/file",
             [](const HttpRequestRecord&) { return HttpResponse::text("file body"); });
  std::string dir = os::foundation::FileManager::temporaryDirectory();
  os::foundation::FileManager::defaultManager().createDirectoryAtPath(dir);
  std::string target = dir + "/downloaded.txt";
  // Removes what an earlier run may have left, so the text read at the end can only come from this
  // download.
  os::foundation::FileManager::defaultManager().removeItemAtPath(target);
  bool done = false;
  os::Value object;
  // The destination block picks the final path, and the completion block receives that file's URL
  // as its object. The task does nothing until resumed.
  auto task = manager_->downloadTaskWithRequest(
      os::net::URLRequest(os::URL::parse(server_.url("/file"))), nullptr,
      [&](const os::URLPtr&, const os::net::URLResponsePtr&) { return os::URL::fileURL(target); },
      [&](const os::net::URLResponsePtr&, const os::Value& o, const os::ErrorPtr& e) {
        EXPECT_EQ(e, nullptr);
        object = o;
        done = true;
      });
  task->resume();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done; }));
  EXPECT_EQ(object.url()->fileSystemPath(), target);
  EXPECT_EQ(os::foundation::FileManager::stringWithContentsOfFile(target), "file body");
}

TEST_F(SDPHTTPSessionManagerTest, CopiesAndArchivesKeepTheConfiguration) {
  // A set holding only 201 can be recognised after the round trip: a size of 1 shows that the
  // setting was restored.
  manager_->responseSerializer()->acceptableStatusCodes =
      SDPHTTPResponseSerializer::StatusCodes{201};
  auto copy = manager_->copy();
  EXPECT_EQ(copy->baseURL()->absoluteString(), manager_->baseURL()->absoluteString());
  // Different pointers show that the copy owns its request serializer, so a change to one
  // manager's serializer leaves the other's alone.
  EXPECT_NE(copy->requestSerializer(), manager_->requestSerializer());
  // Goes through archived bytes and back, so the values must survive encoding as well as the
  // dictionary form.
  auto data = os::foundation::KeyedArchiver::archivedDataWithRootObject(manager_->archiveValue());
  ASSERT_TRUE(data);
  auto back = SDPHTTPSessionManager::fromArchiveValue(
      os::foundation::KeyedUnarchiver::unarchiveObjectWithData(*data));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->baseURL()->absoluteString(), server_.url("/api/"));
  EXPECT_EQ(back->responseSerializer()->className(), "SDPJSONResponseSerializer");
  EXPECT_EQ(back->responseSerializer()->acceptableStatusCodes->size(), 1u);
}

}  // namespace

// Setting up a transfer: a setup call libcurl refuses ends the load with a URL
// error through the usual failure path, for sessions and connections alike.
#include "os/net/EasyHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>

#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Testing.h"
#include "os/net/URLConnection.h"
#include "os/net/URLError.h"
#include "os/net/URLSession.h"
#include "os/testing/HttpServer.h"

namespace os::net {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;

// Installs a setup hook for the test's lifetime.
class SetupHook {
 public:
  // There is one hook slot for the whole process and the destructor empties it instead of
  // restoring an earlier hook, so these guards must not be nested.
  explicit SetupHook(EasyHandle::SetupHook hook) {
    EasyHandle::setSetupHookForTesting(std::move(hook));
  }
  ~SetupHook() { EasyHandle::setSetupHookForTesting(nullptr); }
};

class EasySetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    server_.on("*", "/x", [](const HttpRequestRecord&) { return HttpResponse::text("x"); });
    // Handlers are delivered on the main queue, which load() itself runs while waiting; that is
    // why its plain locals need no lock.
    session_ = URLSession::sessionWithConfiguration(
        URLSessionConfiguration::ephemeralSessionConfiguration(), nullptr,
        os::dispatch::OperationQueue::mainQueue());
  }
  void TearDown() override { server_.stop(); }

  // The error a data task completes with (nullptr on success).
  os::ErrorPtr load(const URLRequest& request) {
    bool done = false;
    os::ErrorPtr error;
    session_
        ->dataTaskWithRequest_completionHandler(
            request,
            [&](std::optional<os::Data>, URLResponsePtr, os::ErrorPtr e) {
              error = std::move(e);
              done = true;
            })
        ->resume();
    // A load left without a deadline would never end: this wait is the test.
    EXPECT_TRUE(os::testing::runMainUntil([&] { return done; }));
    return error;
  }
  URLRequest request(const std::string& method = "GET") {
    URLRequest r(os::URL::parse(server_.url("/x")));
    r.setHTTPMethod(method);
    // The body makes the load set CURLOPT_POSTFIELDS, which the "body" case below has to refuse.
    if (method == "POST") r.setHTTPBody(os::dataFromString("a=1"));
    return r;
  }

  os::testing::HttpServer server_;
  URLSessionPtr session_;
};

TEST_F(EasySetupTest, ARefusedSetupCallEndsTheLoadWithAURLError) {
  struct Case {
    const char* name;
    std::optional<CURLoption> option;  // nullopt: curl_easy_init
    CURLcode refusal;
    std::string method;
    std::int64_t code;
  };
  // Each case refuses one call and names the URL error expected for it. CURLE_URL_MALFORMAT has
  // its own mapping (kURLErrorBadURL); the other refusals fall through to kURLErrorUnknown.
  const Case cases[] = {
      {"no handle", std::nullopt, CURLE_FAILED_INIT, "GET", kURLErrorUnknown},
      {"URL", CURLOPT_URL, CURLE_URL_MALFORMAT, "GET", kURLErrorBadURL},
      {"connect time-out", CURLOPT_CONNECTTIMEOUT_MS, CURLE_UNKNOWN_OPTION, "GET",
       kURLErrorUnknown},
      {"headers", CURLOPT_HTTPHEADER, CURLE_OUT_OF_MEMORY, "GET", kURLErrorUnknown},
      {"body", CURLOPT_POSTFIELDS, CURLE_OUT_OF_MEMORY, "POST", kURLErrorUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Atomic because the hook runs on the transport's I/O thread while the test thread waits.
    std::atomic<int> refused{0};
    std::optional<CURLoption> target = c.option;
    CURLcode refusal = c.refusal;
    SetupHook hook([&refused, target, refusal](std::optional<CURLoption> option) {
      // Two empty optionals compare equal, so the "no handle" case matches only the question asked
      // before curl_easy_init, and a case with an option never matches that one.
      if (option != target) return CURLE_OK;
      ++refused;
      return refusal;
    });
    os::ErrorPtr error = load(request(c.method));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), os::kURLErrorDomain);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->userInfo()[os::kURLErrorFailingURLStringErrorKey].str(), server_.url("/x"));
    // Exactly one refusal shows that the hook was reached, so the error came from it, and that the
    // load was not tried again.
    EXPECT_EQ(refused, 1);
  }
  EXPECT_EQ(server_.requestCount(), 0u);  // nothing went out

  // Without the hook the same loads go through.
  EXPECT_EQ(load(request()), nullptr);
  // Each case's hook went away at the end of its loop pass, so these two loads reach the server:
  // one GET and one POST make the count of 2 below.
  EXPECT_EQ(load(request("POST")), nullptr);
  EXPECT_EQ(server_.requestCount(), 2u);
}

TEST_F(EasySetupTest, EverySetupCallOfATransferIsChecked) {
  // Guards seen and sawInit, which the hook fills on the I/O thread.
  std::mutex mutex;
  std::set<int> seen;
  bool sawInit = false;
  {
    SetupHook hook([&](std::optional<CURLoption> option) {
      std::lock_guard<std::mutex> lock(mutex);
      if (option) {
        seen.insert(static_cast<int>(*option));
      } else {
        sawInit = true;
      }
      // Accepting every call lets the transfer run to its end, so the hook only records what was
      // asked.
      return CURLE_OK;
    });
    // A POST, since a GET would have no reason to set the two POST options in the list below. If
    // the assertion returns early, the guard still removes the hook.
    ASSERT_EQ(load(request("POST")), nullptr);
  }
  // Removing the hook does not wait for a call already running on its own copy, so the results are
  // read under the lock too.
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(sawInit);
  // The list is a minimum: further options may be seen. An option set with curl_easy_setopt
  // directly, bypassing EasyHandle::set, would be missing from seen and fail here.
  for (CURLoption option :
       {CURLOPT_URL, CURLOPT_CONNECTTIMEOUT_MS, CURLOPT_HEADERFUNCTION, CURLOPT_WRITEFUNCTION,
        CURLOPT_HTTPHEADER, CURLOPT_POST, CURLOPT_POSTFIELDS}) {
    EXPECT_EQ(seen.count(static_cast<int>(option)), 1u) << "option " << option;
  }
}

TEST_F(EasySetupTest, ConnectionsHearTheFailureLikeAnyOther) {
  // Refuses an option in the middle of setup, after the handle exists, so the failure has to
  // travel from a half-configured handle to the synchronous caller.
  SetupHook hook([](std::optional<CURLoption> option) {
    return option == CURLOPT_WRITEFUNCTION ? CURLE_UNKNOWN_OPTION : CURLE_OK;
  });
  URLResponsePtr response;
  os::ErrorPtr error;
  auto data = URLConnection::sendSynchronousRequest(request(), &response, &error);
  EXPECT_FALSE(data.has_value());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), kURLErrorUnknown);
  // No response object may appear, because the load failed before anything was sent.
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(server_.requestCount(), 0u);
}

}  // namespace
}  // namespace os::net

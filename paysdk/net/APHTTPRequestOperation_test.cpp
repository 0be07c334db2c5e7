// HTTP and JSON request operations: what counts as success per class, the
// validation errors and their texts, text encodings, completions and their
// queues, against a loopback server.
#include "paysdk/net/APHTTPRequestOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "os/dispatch/Queue.h"
#include "os/foundation/TestSupport.h"
#include "os/net/URLError.h"
#include "os/testing/HttpServer.h"
#include "paysdk/net/APJSONRequestOperation.h"
#include "paysdk/net/NetTestSupport_test.h"

namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;
using paysdk_net_test::waitFinished;

// A subclass that also takes 304 (added once for the process).
class NotModifiedOperation : public APHTTPRequestOperation {
 public:
  using APHTTPRequestOperation::APHTTPRequestOperation;
  std::string className() const override { return "NotModifiedOperation"; }
};

// A subclass of the JSON operation that takes JSON only.
class StrictJSONOperation : public APJSONRequestOperation {
 public:
  using APJSONRequestOperation::APJSONRequestOperation;
  std::string className() const override { return "StrictJSONOperation"; }
};

class HTTPOperationTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The registrations are static and not undone
  // afterwards, so later tests see them too, and ErrorTextsAndRanges relies on the 304 added here.
  static void SetUpTestSuite() {
    APHTTPRequestOperation::registerClass("NotModifiedOperation", "APHTTPRequestOperation");
    APHTTPRequestOperation::addAcceptableStatusCodesFor("NotModifiedOperation", {304});
    APHTTPRequestOperation::registerClass("StrictJSONOperation", "APJSONRequestOperation");
    // Defining replaces the inherited types rather than adding to them: "application/octet-stream"
    // passes for APJSONRequestOperation but gives -1016 for this class.
    APHTTPRequestOperation::defineAcceptableContentTypesFor(
        "StrictJSONOperation", std::set<std::string>{"application/json"});
  }
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    // "/reply?status=N&type=T&body=B" answers as asked.
    server_.on("*", "/reply", [](const HttpRequestRecord& r) {
      // A key absent from the query reads as an empty string. That suits body and type, but
      // std::stoi throws on an empty status, so request() always writes one.
      auto item = [&](const char* key) {
        auto it = r.queryItems.find(key);
        return it == r.queryItems.end() ? std::string() : it->second;
      };
      HttpResponse response(std::stoi(item("status")), item("body"), item("type"));
      return response;
    });
  }
  // Every body byte is percent-encoded, so "{}" travels as "%7B%7D" and no byte can end the query
  // item early. The type goes in unencoded, so it must not hold characters such as "&" or a space.
  os::net::URLRequest request(int status, const std::string& type, const std::string& body) {
    std::string encoded;
    for (unsigned char ch : body) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", ch);
      encoded += hex;
    }
    std::string query =
        "/reply?status=" + std::to_string(status) + "&type=" + type + "&body=" + encoded;
    return os::net::URLRequest(os::URL::parse(server_.url(query)));
  }
  // Waits on the calling thread until the operation has finished, so callers may read error and
  // response straight away. The operation must come from make_shared, because start() takes a
  // shared pointer to itself. If the wait fails, the test is marked as failed but the operation is
  // still returned.
  template <typename Op>
  std::shared_ptr<Op> run(const os::net::URLRequest& r) {
    auto op = std::make_shared<Op>(r);
    op->start();
    EXPECT_TRUE(waitFinished(op));
    return op;
  }
  HttpServer server_;
};

// Each row leads from a status, a type and a body to the expected code. An unacceptable status
// gives -1011 even when the body is empty. An unacceptable type gives -1016, but only when there
// is a body, as the two JSON image rows show: "x" fails and an empty body passes. The plain HTTP
// operation takes image/png as well.
TEST_F(HTTPOperationTest, StatusAndContentTypeDecideTheError) {
  struct Case {
    const char* name;
    int kind;  // 0 HTTP, 1 JSON, 2 NotModified, 3 StrictJSON
    int status;
    std::string type;
    std::string body;
    long expectedCode;  // 0: no error
  };
  const std::vector<Case> cases = {
      {"200 any type", 0, 200, "image/png", "x", 0},
      {"299", 0, 299, "text/plain", "x", 0},
      {"404", 0, 404, "text/plain", "gone", -1011},
      {"500 with an acceptable type", 1, 500, "application/json", "{}", -1011},
      {"500 with an empty body", 1, 500, "image/png", "", -1011},
      {"304 base", 0, 304, "text/plain", "", -1011},
      {"304 subclass", 2, 304, "text/plain", "", 0},
      {"206 subclass", 2, 206, "text/plain", "x", 0},
      {"JSON octet-stream", 1, 200, "application/octet-stream", "x", 0},
      {"JSON text/html", 1, 200, "text/html", "x", 0},
      {"JSON image", 1, 200, "image/png", "x", -1016},
      {"JSON image, empty body", 1, 200, "image/png", "", 0},
      {"JSON no type", 1, 200, "", "x", 0},  // counts as application/octet-stream
      {"strict JSON octet-stream", 3, 200, "application/octet-stream", "x", -1016},
      {"strict JSON no type", 3, 200, "", "x", -1016},
      {"strict JSON json", 3, 200, "application/json", "{}", 0},
  };
  for (const Case& c : cases) {
    os::net::URLRequest r = request(c.status, c.type, c.body);
    std::shared_ptr<APHTTPRequestOperation> op;
    switch (c.kind) {
      case 0:
        op = run<APHTTPRequestOperation>(r);
        break;
      case 1:
        op = run<APJSONRequestOperation>(r);
        break;
      case 2:
        op = run<NotModifiedOperation>(r);
        break;
      default:
        op = run<StrictJSONOperation>(r);
        break;
    }
    os::ErrorPtr error = op->error();
    if (c.expectedCode == 0) {
      // The text after << is evaluated only if the check fails, and then error is not null, so a
      // null error is not dereferenced here.
      EXPECT_EQ(error, nullptr) << c.name << ": " << error->description();
      continue;
    }
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_EQ(error->domain(), "APNetworkingErrorDomain") << c.name;
    EXPECT_EQ(error->code(), c.expectedCode) << c.name;
    EXPECT_EQ(error->userInfo()["APNetworkingOperationFailingURLResponseErrorKey"].object(),
              op->response())
        << c.name;
    EXPECT_EQ(error->userInfo()[os::kURLErrorFailingURLErrorKey].url()->absoluteString(),
              r.URL()->absoluteString())
        << c.name;
    EXPECT_TRUE(error->userInfo()["APNetworkingOperationFailingURLRequestErrorKey"].isObject());
    EXPECT_EQ(op->error(), error) << c.name;  // made once
  }
}

TEST_F(HTTPOperationTest, ErrorTextsAndRanges) {
  auto notFound = run<APHTTPRequestOperation>(request(404, "text/plain", "gone"));
  EXPECT_EQ(notFound->error()->localizedDescription(),
            "Expected status code in (200-299), got 404");
  EXPECT_EQ(notFound->error()->userInfo()["NSLocalizedRecoverySuggestion"].str(), "gone");
  auto subclass = run<NotModifiedOperation>(request(500, "text/plain", ""));
  EXPECT_EQ(subclass->error()->localizedDescription(),
            "Expected status code in (200-299,304), got 500");
  // The subclass's addition stays its own.
  EXPECT_EQ(APHTTPRequestOperation::acceptableStatusCodes().count(304), 0u);
  EXPECT_EQ(APHTTPRequestOperation::acceptableStatusCodesFor("NotModifiedOperation").count(304),
            1u);
  // 200 to 299 makes 100 codes; the 304 given to NotModifiedOperation has not leaked into this
  // sibling class.
  EXPECT_EQ(APJSONRequestOperation::acceptableStatusCodes().size(), 100u);

  // Status 200 passes and the body is not empty, so the type is what fails. The text lists the
  // accepted types in sorted order, one quoted type per line.
  auto image = run<APJSONRequestOperation>(request(200, "image/png", "x"));
  EXPECT_EQ(
      image->error()->localizedDescription(),
      "Expected content type {(\n    \"application/json\",\n    \"application/octet-stream\",\n"
      "    \"text/html\",\n    \"text/javascript\",\n    \"text/json\",\n    \"text/plain\"\n)}, "
      "got image/png");

  // Neighbouring codes fold into "first-last", and a run of two folds as well: 200, 201 and 202
  // become "200-202", 204 has no neighbour and stands alone, 304 and 305 become "304-305". An
  // empty set gives an empty text.
  const std::vector<std::pair<std::set<long>, std::string>> ranges = {
      {{}, ""},
      {{200}, "200"},
      {{200, 201, 202, 204, 304, 305, 400}, "200-202,204,304-305,400"},
  };
  for (const auto& [codes, text] : ranges)
    EXPECT_EQ(APHTTPRequestOperation::rangesText(codes), text);
}

TEST_F(HTTPOperationTest, TextEncodingsAndNonHTTPResponses) {
  // "text/plain" without a charset reads as ISO Latin 1; with one, as named;
  // other types without one as UTF-8.
  server_.on("GET", "/latin",
             [](const HttpRequestRecord&) { return HttpResponse(200, "caf\xe9", "text/plain"); });
  server_.on("GET", "/utf8", [](const HttpRequestRecord&) {
    return HttpResponse(200, "caf\xc3\xa9", "text/plain; charset=utf-8");
  });
  server_.on("GET", "/json", [](const HttpRequestRecord&) {
    return HttpResponse(200, "caf\xc3\xa9", "application/json");
  });
  auto url = [&](const char* path) {
    return os::net::URLRequest(os::URL::parse(server_.url(path)));
  };
  auto latin = run<APHTTPRequestOperation>(url("/latin"));
  EXPECT_EQ(latin->responseStringEncoding(), os::foundation::StringEncoding::ISOLatin1);
  // The single byte E9 is decoded as ISO Latin 1 and comes out as the two UTF-8 bytes C3 A9, so
  // the string is one byte longer than the body.
  EXPECT_EQ(latin->responseString(), "caf\xc3\xa9");
  EXPECT_EQ(run<APHTTPRequestOperation>(url("/utf8"))->responseString(), "caf\xc3\xa9");
  EXPECT_EQ(run<APHTTPRequestOperation>(url("/json"))->responseString(), "caf\xc3\xa9");

  // A file: no HTTP response, so status 200.
  os::foundation::testsupport::ScopedEnvironment env;
  std::string path = env.write("Container/reply.bin", std::string("file body"));
  auto file = run<APHTTPRequestOperation>(os::net::URLRequest(os::URL::parse("file://" + path)));
  EXPECT_TRUE(file->hasAcceptableStatusCode());
  EXPECT_EQ(file->error(), nullptr);
}

TEST(HTTPOperationClasses, CanProcessRequestByAcceptHeader) {
  // nullopt leaves the Accept header unset, while an empty string sets it to an empty value; both
  // are tried below.
  auto make = [](const std::string& url, std::optional<std::string> accept) {
    os::net::URLRequest r(os::URL::parse(url));
    if (accept) r.setValue(*accept, "Accept");
    return r;
  };
  struct Case {
    std::string url;
    std::optional<std::string> accept;
    bool http, json;
  };
  // The HTTP operation takes every row. For JSON the path extension "json" is enough, even with a
  // query behind it and an Accept of image/png. Otherwise an entry of Accept must match: in the
  // fifth row, splitting at the comma and dropping parameters and white space leaves image/png and
  // text/plain, and the second matches. The blank entries of "image/png, , ;" match nothing.
  const std::vector<Case> cases = {
      {"http://h/a", std::nullopt, true, false},
      {"http://h/a.json", std::nullopt, true, true},
      {"http://h/a.json?x=1", "image/png", true, true},
      {"http://h/a", "application/json", true, true},
      {"http://h/a", " image/png ; q=1 ,\n text/plain;q=0.5", true, true},
      {"http://h/a", "image/png, , ;", true, false},
      {"http://h/a", "", true, false},
  };
  for (const Case& c : cases) {
    auto r = make(c.url, c.accept);
    EXPECT_EQ(APHTTPRequestOperation::canProcessRequest(r), c.http) << c.url;
    EXPECT_EQ(APJSONRequestOperation::canProcessRequest(r), c.json)
        << c.url << " " << c.accept.value_or("-");
  }
}

TEST_F(HTTPOperationTest, CompletionsRunOnTheirQueues) {
  // Kept alive by this variable for the whole test, since the operation does not own its callback
  // queue, as the last step shows.
  auto custom = os::dispatch::makeSerialQueue("completion test");
  struct Case {
    int status;
    bool customQueue;
  };
  for (const Case& c : {Case{200, false}, Case{404, false}, Case{200, true}, Case{404, true}}) {
    auto op = std::make_shared<APHTTPRequestOperation>(request(c.status, "text/plain", "ok"));
    if (c.customQueue) {
      op->setSuccessCallbackQueue(custom);
      op->setFailureCallbackQueue(custom);
    }
    // The callbacks may run on the custom queue's thread while the main thread polls, hence the
    // atomics. body and error are plain and are therefore written before the counter goes up; the
    // main thread reads them after it has seen the count.
    std::atomic<int> successes{0}, failures{0};
    std::atomic<bool> onExpectedQueue{false};
    std::string body;
    os::ErrorPtr error;
    op->setCompletionBlockWithSuccess(
        [&](const APHTTPRequestOperationPtr&, const std::optional<os::Data>& data) {
          onExpectedQueue =
              c.customQueue ? custom->isCurrent() : os::dispatch::Thread::isMainThread();
          body = os::stringFromData(data.value_or(os::Data()));
          ++successes;
        },
        [&](const APHTTPRequestOperationPtr&, const os::ErrorPtr& e) {
          onExpectedQueue =
              c.customQueue ? custom->isCurrent() : os::dispatch::Thread::isMainThread();
          error = e;
          ++failures;
        });
    op->start();
    // Waiting has to run the main queue, because callbacks without a queue of their own are
    // delivered there and would not arrive if the thread merely slept.
    ASSERT_TRUE(os::testing::runMainUntil([&] { return successes + failures > 0; }));
    EXPECT_TRUE(onExpectedQueue) << c.status << c.customQueue;
    if (c.status == 200) {
      EXPECT_EQ(successes, 1);
      EXPECT_EQ(body, "ok");
    } else {
      EXPECT_EQ(failures, 1);
      EXPECT_EQ(error->code(), -1011);
    }
  }
  // A queue that is gone falls back to the main queue.
  auto op = std::make_shared<APHTTPRequestOperation>(request(200, "text/plain", "ok"));
  // The argument is the sole owner of this queue and is gone at the end of the statement, so the
  // getter has no queue left to return and gives the main one.
  op->setSuccessCallbackQueue(os::dispatch::makeSerialQueue("short-lived"));
  EXPECT_TRUE(op->successCallbackQueue()->isMain());
}

TEST_F(HTTPOperationTest, JSONOperationsHandTheRawBodyOn) {
  struct Case {
    const char* name;
    int status;
    std::string type;
    std::string body;
    bool succeeds;
  };
  // The length 4 is given because the first byte is zero; without it the string would be empty.
  const std::vector<Case> cases = {
      {"binary", 200, "application/octet-stream", std::string("\x00\x01\xff{", 4), true},
      {"json text", 200, "application/json", "{\"a\":1}", true},
      {"empty", 200, "application/json", "", true},
      {"image", 200, "image/png", "png", false},
      {"500", 500, "application/json", "{}", false},
  };
  for (const Case& c : cases) {
    // The handler stays in server_ beyond this iteration, so it copies the case instead of
    // referring to it. Registering the same path again has to replace the former answer.
    server_.on("POST", "/gw",
               [c](const HttpRequestRecord&) { return HttpResponse(c.status, c.body, c.type); });
    os::net::URLRequest r(os::URL::parse(server_.url("/gw")));
    r.setHTTPMethod("POST");
    r.setHTTPBody(os::dataFromString("request"));
    // Plain variables are enough here: both callbacks run on the main queue, which the wait below
    // also drives on this thread.
    bool done = false;
    bool succeeded = false;
    bool onMain = false;
    os::Value json;
    os::ErrorPtr error;
    os::net::HTTPURLResponsePtr response;
    auto op = APJSONRequestOperation::JSONRequestOperationWithRequest(
        r,
        [&](const os::net::URLRequest& req, const os::net::HTTPURLResponsePtr& res,
            const os::Value& value) {
          EXPECT_EQ(req.HTTPMethod(), "POST");
          onMain = os::dispatch::Thread::isMainThread();
          succeeded = done = true;
          json = value;
          response = res;
        },
        [&](const os::net::URLRequest&, const os::net::HTTPURLResponsePtr& res,
            const os::ErrorPtr& e, const os::Value&) {
          onMain = os::dispatch::Thread::isMainThread();
          done = true;
          error = e;
          response = res;
        });
    op->start();
    ASSERT_TRUE(os::testing::runMainUntil([&] { return done; })) << c.name;
    EXPECT_TRUE(onMain) << c.name;
    EXPECT_EQ(succeeded, c.succeeds) << c.name;
    ASSERT_NE(response, nullptr) << c.name;
    EXPECT_EQ(response->statusCode(), c.status) << c.name;
    // An empty body counts as success but arrives as nil, not as data of zero length.
    if (c.succeeds && c.body.empty()) {
      EXPECT_TRUE(json.isNil()) << c.name;
    } else if (c.succeeds) {
      ASSERT_TRUE(json.isData()) << c.name;
      EXPECT_EQ(os::stringFromData(json.data()), c.body) << c.name;
    } else {
      EXPECT_NE(error, nullptr) << c.name;
    }
  }
}

}  // namespace

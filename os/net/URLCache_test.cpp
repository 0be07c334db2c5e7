// The URL cache: storing, freshness and revalidation through a session, and
// the disk layer.
#include "os/net/URLCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Testing.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/net/URLSession.h"
#include "os/testing/HttpServer.h"

namespace os::net {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;

// Runs a session against an HTTP server started for the test, with a cache of its own so that
// tests do not see each other's entries or the shared cache.
class URLCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time in separate folders; clearing
    // the folder first removes what an aborted run with the same id left behind.
    dir_ = std::filesystem::temp_directory_path() / ("urlcache-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(server_.start());
    cache_ = URLCache::make(1 << 20, 10 << 20, dir_.string());
    auto config = URLSessionConfiguration::defaultSessionConfiguration();
    config.usesSharedURLCache = false;
    config.URLCache = cache_;
    config.HTTPCookieStorage = nullptr;
    session_ = URLSession::sessionWithConfiguration(config, nullptr,
                                                    os::dispatch::OperationQueue::mainQueue());
  }
  void TearDown() override {
    server_.stop();
    std::filesystem::remove_all(dir_);
  }
  struct Result {
    std::string body;
    int status = 0;
    std::int64_t code = 0;
  };
  // Completion is delivered on the main queue, so this runs that queue until the block has set
  // done. Without an HTTP response status stays 0, and without an error code stays 0.
  Result get(URLRequest request) {
    Result result;
    bool done = false;
    session_
        ->dataTaskWithRequest_completionHandler(
            request,
            [&](std::optional<os::Data> d, URLResponsePtr r, os::ErrorPtr e) {
              if (d) result.body = os::stringFromData(*d);
              if (auto http = asHTTPResponse(r)) result.status = http->statusCode();
              if (e) result.code = e->code();
              done = true;
            })
        ->resume();
    EXPECT_TRUE(os::testing::runMainUntil([&] { return done; }));
    return result;
  }
  URLRequest request(const std::string& path) {
    return URLRequest(os::URL::parse(server_.url(path)));
  }

  std::filesystem::path dir_;
  os::testing::HttpServer server_;
  URLCachePtr cache_;
  URLSessionPtr session_;
};

TEST_F(URLCacheTest, FreshAnswersComeFromTheCacheAndStaleOnesAreRevalidated) {
  std::atomic<int> full{0}, notModified{0};
  // Answers 304 only when the client sends back the stored ETag, so the two counters tell full
  // answers from revalidations.
  server_.on("GET", "/c", [&](const HttpRequestRecord& r) {
    if (r.header("If-None-Match") == "\"v1\"") {
      ++notModified;
      return HttpResponse(304, "", "");
    }
    ++full;
    return HttpResponse::text("version one")
        .header("Cache-Control", "max-age=60")
        .header("ETag", "\"v1\"");
  });
  EXPECT_EQ(get(request("/c")).body, "version one");
  Result cached = get(request("/c"));
  EXPECT_EQ(cached.body, "version one");
  EXPECT_EQ(cached.status, 200);
  EXPECT_EQ(full, 1);
  EXPECT_EQ(server_.requestCount(), 1u);

  // One second past max-age=60, so the entry is stale but still has its ETag to revalidate with.
  os::testing::advance(61);
  Result revalidated = get(request("/c"));
  EXPECT_EQ(revalidated.body, "version one");
  // The caller sees the stored 200 and body, not the 304 that the server sent.
  EXPECT_EQ(revalidated.status, 200);
  EXPECT_EQ(full, 1);
  EXPECT_EQ(notModified, 1);
  get(request("/c"));  // fresh again after the revalidation
  // One full answer plus one 304. The last get adds none because the revalidation restarted the
  // entry's age.
  EXPECT_EQ(server_.requestCount(), 2u);

  URLRequest reload = request("/c");
  // Ignoring local data skips the lookup, so no If-None-Match is sent and the server answers in
  // full a second time.
  reload.setCachePolicy(URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  get(reload);
  EXPECT_EQ(full, 2);
}

TEST_F(URLCacheTest, OnlyCacheableAnswersAreStored) {
  // max-age=60 alone would allow reuse, so it is no-store that keeps this answer out.
  server_.on("*", "/nostore", [](const HttpRequestRecord&) {
    return HttpResponse::text("x").header("Cache-Control", "no-store, max-age=60");
  });
  server_.on("*", "/post", [](const HttpRequestRecord&) {
    return HttpResponse::text("p").header("Cache-Control", "max-age=60");
  });
  // Only 200 and 203 are stored, whatever max-age says.
  server_.on("*", "/missing", [](const HttpRequestRecord&) {
    return HttpResponse(404, "nope", "text/plain").header("Cache-Control", "max-age=60");
  });
  get(request("/nostore"));
  get(request("/nostore"));
  URLRequest post = request("/post");
  post.setHTTPMethod("POST");
  get(post);
  get(post);
  get(request("/missing"));
  get(request("/missing"));
  // Three paths fetched twice each: nothing came from the cache.
  EXPECT_EQ(server_.requestCount(), 6u);

  // This URL was never stored and the policy forbids loading, so the load fails without a request
  // and the server's count stays at 6.
  URLRequest offline = request("/never");
  offline.setCachePolicy(URLRequestCachePolicy::ReturnCacheDataDontLoad);
  EXPECT_EQ(get(offline).code, kURLErrorResourceUnavailable);
  EXPECT_EQ(server_.requestCount(), 6u);
}

// A login POSTs its form and is sent on to a page holding the session token.
// The reply to a load that began as anything but a GET is meant for that
// exchange alone: whatever redirects made of the request, nothing of it
// reaches the memory or the disk layer. The same page fetched by a GET is
// stored, so the reply itself is cacheable.
TEST_F(URLCacheTest, RepliesToLoadsThatBeganAsPostAreNeverStored) {
  server_.on("POST", "/login",
             [](const HttpRequestRecord&) { return HttpResponse::redirect("/home", 302); });
  server_.on("POST", "/login303",
             [](const HttpRequestRecord&) { return HttpResponse::redirect("/home", 303); });
  server_.on("PUT", "/profile",
             [](const HttpRequestRecord&) { return HttpResponse::redirect("/home", 303); });
  server_.on("GET", "/home", [](const HttpRequestRecord&) {
    // With max-age=600 and a 200 status the page could be stored; only the method the load began
    // with prevents it in the cases below.
    return HttpResponse::json("{\"token\":\"s3cr3t-channel-token\"}")
        .header("Cache-Control", "max-age=600");
  });
  // Counts regular files of every extension in the folder, while currentDiskUsage() looks only at
  // .entry files. If the folder does not exist, the iterator equals the end at once and the count
  // is 0.
  auto entriesOnDisk = [&] {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file()) ++n;
    }
    return n;
  };

  const std::pair<const char*, const char*> cases[] = {
      {"POST", "/login"}, {"POST", "/login303"}, {"PUT", "/profile"}};
  for (const auto& [method, path] : cases) {
    SCOPED_TRACE(path);
    URLRequest r = request(path);
    r.setHTTPMethod(method);
    r.setHTTPBody(os::dataFromString("user=a&password=b"));
    r.setHTTPShouldSendAtMostOnce(false);  // followed: one sent at most once is not
    Result result = get(r);
    EXPECT_EQ(result.status, 200);
    EXPECT_NE(result.body.find("s3cr3t"), std::string::npos);
  }
  // One request per case shows that no earlier reply was reused, and the method shows that the
  // redirect had turned the first POST into a GET.
  EXPECT_EQ(server_.requestsTo("/home").size(), 3u);
  EXPECT_EQ(server_.requestsTo("/home")[0].method, "GET");
  EXPECT_EQ(cache_->cachedResponseForRequest(request("/home")), nullptr);
  EXPECT_EQ(cache_->currentMemoryUsage(), 0u);
  EXPECT_EQ(cache_->currentDiskUsage(), 0u);
  EXPECT_EQ(entriesOnDisk(), 0u);

  get(request("/home"));
  EXPECT_NE(cache_->cachedResponseForRequest(request("/home")), nullptr);
  EXPECT_GT(entriesOnDisk(), 0u);
}

TEST_F(URLCacheTest, DiskEntriesOutliveTheCacheObject) {
  URLRequest r(os::URL::parse("http://example.test/a?b=1#frag"));
  HTTPHeaderFields headers{{"Content-Type", "image/png"}, {"ETag", "\"x\""}};
  auto response = HTTPURLResponse::make(r.URL(), 200, headers);
  cache_->storeCachedResponse(
      std::make_shared<CachedURLResponse>(response, os::dataFromString("png bytes")), r);
  EXPECT_GT(cache_->currentMemoryUsage(), 0u);
  EXPECT_GT(cache_->currentDiskUsage(), 0u);

  // A new cache object starts with empty memory, so whatever it finds was read from the file.
  auto reopened = URLCache::make(1 << 20, 10 << 20, dir_.string());
  // The entry was stored under a URL with #frag; the key drops the fragment, so this one finds it.
  URLRequest sameWithoutFragment(os::URL::parse("http://example.test/a?b=1"));
  auto found = reopened->cachedResponseForRequest(sameWithoutFragment);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(os::stringFromData(found->data()), "png bytes");
  auto http = asHTTPResponse(found->response());
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->statusCode(), 200);
  EXPECT_EQ(http->MIMEType(), "image/png");
  // The lowercase name checks that field lookup ignores case after the round trip through the
  // file.
  EXPECT_EQ(http->valueForHTTPHeaderField("etag"), "\"x\"");

  reopened->removeAllCachedResponses();
  EXPECT_EQ(reopened->currentDiskUsage(), 0u);
  // Another new object rules out a copy in memory: the file itself is gone.
  EXPECT_EQ(URLCache::make(1 << 20, 10 << 20, dir_.string())->cachedResponseForRequest(r), nullptr);
}

TEST_F(URLCacheTest, CapacitiesEvictTheLeastRecentlyUsed) {
  auto small = URLCache::make(40000, 0, "");
  auto store = [&](const std::string& name) {
    URLRequest r(os::URL::parse("http://example.test/" + name));
    // Each entry costs 1500 + 512 = 2012 bytes, over a twentieth of 40000 but allowed since the
    // disk capacity is 0. Nineteen fit (38228 bytes); one more would make 40240.
    small->storeCachedResponse(std::make_shared<CachedURLResponse>(
                                   HTTPURLResponse::make(r.URL(), 200, {}), os::Data(1500, 'x')),
                               r);
    return r;
  };
  auto first = store("1");
  std::vector<URLRequest> rest;
  for (int i = 2; i <= 25; ++i) {
    rest.push_back(store(std::to_string(i)));
    small->cachedResponseForRequest(first);  // keep the first one in use
  }
  // Of the 25 stored, the first and the 18 newest, 8 to 25, are left.
  EXPECT_LE(small->currentMemoryUsage(), 40000u);
  EXPECT_NE(small->cachedResponseForRequest(first), nullptr);
  EXPECT_EQ(small->cachedResponseForRequest(rest.front()), nullptr);
  EXPECT_NE(small->cachedResponseForRequest(rest.back()), nullptr);

  // 30000 + 512 bytes is far above the usual twentieth (2000) but under the full 40000.
  auto tooBig = URLCache::make(40000, 0, "");
  URLRequest big(os::URL::parse("http://example.test/big"));
  tooBig->storeCachedResponse(std::make_shared<CachedURLResponse>(
                                  HTTPURLResponse::make(big.URL(), 200, {}), os::Data(30000, 'x')),
                              big);
  EXPECT_NE(tooBig->cachedResponseForRequest(big), nullptr);  // memory only: up to capacity
}

}  // namespace
}  // namespace os::net

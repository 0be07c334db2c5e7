/*
 * Exercises the cache against real SQLite files in the caches directory. Two helpers build POST
 * requests and replies with a chosen ETag, and the tests push these through keys, validation,
 * persistence, file modes, trimming and concurrent use. The files outlast a run, so tests empty or
 * delete them before relying on their contents.
 */
#include "rpc/ZRURLCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "os/crypto/Digest.h"
#include "os/foundation/FileManager.h"
#include "os/net/HTTPURLResponse.h"
#include "rpc/ZRMD5Util.h"

namespace {

// nullopt leaves the body unset, which is how the "(null)" key is reached.
os::net::URLRequest requestWithBody(const std::string& url, std::optional<std::string> body) {
  os::net::URLRequest r(os::URL::parse(url));
  r.setHTTPMethod("POST");
  if (body) r.setHTTPBody(os::Data(body->begin(), body->end()));
  return r;
}

// The tag is taken as given, so a test can pass a missing, unquoted or foreign one.
os::net::CachedURLResponsePtr reply(const std::string& body, std::optional<std::string> etag) {
  os::net::HTTPHeaderFields headers;
  if (etag) headers.set("ETag", *etag);
  auto response =
      os::net::HTTPURLResponse::make(os::URL::parse("http://127.0.0.1/mgw.htm"), 200, headers);
  return std::make_shared<os::net::CachedURLResponse>(response, os::Data(body.begin(), body.end()));
}

// Computes the expected tag without going through CalculateETag, which is under test.
std::string quotedMD5(const std::string& body) { return "\"" + os::crypto::md5Hex(body) + "\""; }

TEST(ZRMD5UtilTest, Texts) {
  EXPECT_EQ(ZRMD5Util::MD5StringFromString(""), std::nullopt);
  EXPECT_EQ(ZRMD5Util::MD5StringFromString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // Seven bytes with a NUL after "abc" give the digest of "abc" alone: the string version stops at
  // the first NUL.
  EXPECT_EQ(ZRMD5Util::MD5StringFromString(std::string("abc\0def", 7)),
            "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(ZRMD5Util::MD5StringFromData(os::Data()), std::nullopt);
}

TEST(ZRURLCacheTest, KeysAndETags) {
  auto a = requestWithBody("http://127.0.0.1:1/mgw.htm", "operationType=x&requestData=[]");
  auto b = requestWithBody("http://10.0.0.1:2/other", "operationType=x&requestData=[]");
  // The address and this header differ from the first request while the body is the same, so equal
  // keys show that only the body counts.
  b.setValue("v", "X-Other");
  EXPECT_EQ(ZRURLCache::synthesisRequest(a).URL()->absoluteString(),
            std::string(ZRURLCache::kKeyURL) + "#" +
                os::crypto::md5Hex(std::string("operationType=x&requestData=[]")));
  EXPECT_EQ(ZRURLCache::synthesisRequest(a).URL()->absoluteString(),
            ZRURLCache::synthesisRequest(b).URL()->absoluteString())
      << "identical bodies share a key whatever the address and headers";
  EXPECT_EQ(ZRURLCache::synthesisRequest(requestWithBody("http://x/", std::nullopt))
                .URL()
                ->absoluteString(),
            std::string(ZRURLCache::kKeyURL) + "#(null)");
  EXPECT_EQ(ZRURLCache::CalculateETag(os::Data{'a', 'b', 'c'}),
            "\"900150983cd24fb0d6963f7d28e17f72\"");
  EXPECT_EQ(ZRURLCache::diskPath(), "RPC.db");

  // One valid record, then records that each break one condition of hasETagInResponse.
  struct Case {
    const char* what;
    os::net::CachedURLResponsePtr record;
    bool valid;
  } cases[] = {
      {"quoted MD5", reply("body", quotedMD5("body")), true},
      {"no ETag", reply("body", std::nullopt), false},
      {"empty ETag", reply("body", ""), false},
      {"unquoted", reply("body", os::crypto::md5Hex(std::string("body"))), false},
      {"another body's", reply("body", quotedMD5("other")), false},
      {"not HTTP",
       std::make_shared<os::net::CachedURLResponse>(
           std::make_shared<os::net::URLResponse>(os::URL::parse("file:///x"), "text/plain", 4, ""),
           os::Data{'b', 'o', 'd', 'y'}),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(ZRURLCache::hasETagInResponse(c.record), c.valid) << c.what;
}

TEST(ZRURLCacheTest, StoresOnlyValidEntriesAndKeepsThemOnDisk) {
  const std::string path = "ZRURLCacheTest.db";
  auto request = requestWithBody("http://127.0.0.1/mgw.htm", "same");
  {
    ZRURLCache cache(path);
    // Rows left by an earlier run that stopped halfway would otherwise answer the lookups below.
    cache.removeAllCachedResponses();
    cache.storeCachedResponse(reply("r1", std::nullopt), request);
    EXPECT_EQ(cache.cachedResponseForRequest(request), nullptr);
    EXPECT_EQ(cache.ETagForRequest(request), std::nullopt);
    cache.storeCachedResponse(reply("r2", quotedMD5("r2")), request);
    EXPECT_EQ(cache.ETagForRequest(request), quotedMD5("r2"));
    // An invalid record neither stores nor removes.
    cache.storeCachedResponse(reply("r3", "\"x\""), request);
    EXPECT_EQ(cache.ETagForRequest(request), quotedMD5("r2"));
  }
  // The first cache was destroyed with its scope, so its memory is gone and what this one finds
  // can only come from the file.
  ZRURLCache reopened(path);
  // Opening loads nothing; the lookup below brings the row into memory, and the count then becomes
  // 1.
  EXPECT_EQ(reopened.memoryEntryCount(), 0u);
  auto cached = reopened.cachedResponseForRequest(request);
  ASSERT_TRUE(cached);
  EXPECT_EQ(std::string(cached->data().begin(), cached->data().end()), "r2");
  auto http = os::net::asHTTPResponse(cached->response());
  ASSERT_TRUE(http);
  EXPECT_EQ(http->valueForHTTPHeaderField("ETag"), quotedMD5("r2"));
  EXPECT_EQ(reopened.memoryEntryCount(), 1u);
  reopened.removeAllCachedResponses();
}

// The store holds the security gateway's replies: the database and the files
// SQLite keeps beside it are the owner's alone, whether the cache makes the
// database or finds one an older run left readable by all.
TEST(ZRURLCacheTest, TheStoreIsReadableByItsOwnerOnly) {
  auto modeOf = [](const std::string& file) -> int {
    struct stat info {};
    // A missing file gives -1, so the checks for 0600 also prove that the file exists.
    return ::stat(file.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
  };
  // With this mask a file created with 0644 really gets 0644, whatever mask the test was started
  // with; the saved one is put back at the end.
  const mode_t saved = ::umask(022);
  for (const bool olderFile : {false, true}) {
    SCOPED_TRACE(olderFile ? "an older store" : "a new store");
    const std::string path =
        os::foundation::FileManager::cachesDirectory() + "/ZRURLCacheModeTest.db";
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    if (olderFile) {
      // Empty files stand in for the older store: SQLite takes a zero-length file as a new
      // database.
      for (const char* suffix : {"", "-wal"}) {
        const int fd = ::open((path + suffix).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_EQ(modeOf(path + suffix), 0644);
      }
    }
    ZRURLCache cache(path);
    auto request = requestWithBody("http://127.0.0.1/mgw.htm", "mode");
    cache.storeCachedResponse(reply("asdid", quotedMD5("asdid")), request);
    ASSERT_TRUE(cache.cachedResponseForRequest(request));
    // Checked while the cache is open, because SQLite normally removes the -wal and -shm files
    // when the last connection closes.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      EXPECT_EQ(modeOf(path + suffix), 0600) << path << suffix;
    }
    cache.removeAllCachedResponses();
  }
  ::umask(saved);
}

TEST(ZRURLCacheTest, TrimsLeastRecentlyUsedAndServesManyThreads) {
  // Each body below has 901 bytes and so costs 1157, over the memory capacity of 1000: nothing is
  // remembered and the lookups are answered from disk.
  ZRURLCache cache("ZRURLCacheTrim.db", 1000, 3000);
  cache.removeAllCachedResponses();
  std::string body(900, 'q');
  auto store = [&](int i) {
    std::string b = body + std::to_string(i);
    cache.storeCachedResponse(reply(b, quotedMD5(b)),
                              requestWithBody("http://h/", "key" + std::to_string(i)));
  };
  for (int i = 0; i < 6; ++i) store(i);
  EXPECT_LE(cache.memoryEntryCount(), 1u);
  // At 901 body bytes a row, at most three fit into 3000, so of six stored in order the first is
  // gone and the last remains.
  EXPECT_EQ(cache.cachedResponseForRequest(requestWithBody("http://h/", "key0")), nullptr);
  EXPECT_TRUE(cache.cachedResponseForRequest(requestWithBody("http://h/", "key5")));

  // Many threads storing and looking up at once, with room for all.
  cache.removeAllCachedResponses();
  // The default capacities leave room: 80 replies of 903 bytes cost 1159 each, 92720 in all, far
  // below 5 MiB, so no eviction can cause a miss.
  ZRURLCache roomy("ZRURLCacheThreads.db");
  roomy.removeAllCachedResponses();
  auto storeRoomy = [&](int i) {
    std::string b = body + std::to_string(i);
    roomy.storeCachedResponse(reply(b, quotedMD5(b)),
                              requestWithBody("http://h/", "key" + std::to_string(i)));
  };
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // The threads use separate key ranges, 100 to 119 for the first and 160 to 179 for the
        // last, so each lookup expects the thread's own store.
        storeRoomy(100 + t * 20 + i);
        if (roomy.ETagForRequest(
                requestWithBody("http://h/", "key" + std::to_string(100 + t * 20 + i))))
          ++found;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Four threads with 20 lookups each: a single lost entry would show as a smaller count.
  EXPECT_EQ(found.load(), 80);
  roomy.removeAllCachedResponses();
}

}  // namespace

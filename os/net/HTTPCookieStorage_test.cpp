// Cookies: parsing, matching, storage and persistence, and a round trip
// through a session and the loopback server.
#include "os/net/HTTPCookieStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "os/base/Log.h"
#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Testing.h"
#include "os/net/HTTPCookie.h"
#include "os/net/URLSession.h"
#include "os/testing/HttpServer.h"

namespace os::net {
namespace {

os::URLPtr url(const char* text) { return os::URL::parse(text); }

TEST(HTTPCookieTest, SetCookieLinesParse) {
  // The URL fills in what a line leaves out: its host becomes the domain and the folder of its
  // path becomes the default path.
  auto cookies = HTTPCookie::cookiesWithSetCookieLines(
      {"sid=abc123; Path=/; HttpOnly", "pref=dark; Domain=example.com; Max-Age=3600; Secure",
       "old=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "bad; Path=/", "evil=1; Domain=other.org"},
      url("https://www.example.com/app/page"));
  ASSERT_EQ(cookies.size(), 3u);  // no "=", and a domain that doesn't cover the host
  EXPECT_EQ(cookies[0]->name(), "sid");
  EXPECT_EQ(cookies[0]->value(), "abc123");
  // Without a Domain attribute the host is stored with no leading dot, which limits the cookie to
  // that one host; the "pref" line names a Domain and gets the dot, which admits subdomains.
  EXPECT_EQ(cookies[0]->domain(), "www.example.com");
  EXPECT_EQ(cookies[0]->path(), "/");
  EXPECT_TRUE(cookies[0]->isHTTPOnly());
  EXPECT_TRUE(cookies[0]->isSessionOnly());
  EXPECT_EQ(cookies[1]->domain(), ".example.com");
  EXPECT_EQ(cookies[1]->path(), "/app");  // the default path of /app/page
  EXPECT_TRUE(cookies[1]->isSecure());
  ASSERT_TRUE(cookies[1]->expiresDate());
  // The comparison leaves no room for time passing between the parse and this call, so it needs a
  // clock that stands still between them.
  EXPECT_DOUBLE_EQ(cookies[1]->expiresDate()->timeIntervalSince(os::Date::now()), 3600);
  ASSERT_TRUE(cookies[2]->expiresDate());
  // 21 Oct 2015 07:28:00 UTC in seconds since 1970. A cookie already expired is still parsed,
  // since that is how a server asks for a stored one to be removed.
  EXPECT_EQ(cookies[2]->expiresDate()->timeIntervalSince1970, 1445412480);
}

// Domain and Path as RFC 6265 reads them: the last attribute of each counts,
// an empty Domain is ignored, an empty or relative Path is the default path;
// a public suffix is refused as a Domain unless it is the host itself.
TEST(HTTPCookieTest, DomainAndPathAttributesFollowTheRFC) {
  struct Case {
    const char* line;
    const char* url;
    const char* domain;  // nullptr: the cookie is refused
    const char* path;
  };
  // The default path is the URL's path up to its last slash: /d/p gives /d, /x/y gives /x, and
  // /page gives /. In the expected domains a leading dot marks a cookie that came with an accepted
  // Domain; github.io on its own host has none, so it stays with that host.
  const Case cases[] = {
      // The last Domain counts, whatever came before it.
      {"a=1; Domain=other.org; Domain=example.com", "http://www.example.com/d/p", ".example.com",
       "/d"},
      {"a=1; Domain=example.com; Domain=other.org", "http://www.example.com/d/p", nullptr, ""},
      {"a=1; Domain=example.com; Domain=www.example.com", "http://www.example.com/",
       ".www.example.com", "/"},
      // An empty Domain is no attribute at all.
      {"a=1; Domain=example.com; Domain=", "http://www.example.com/", ".example.com", "/"},
      {"a=1; Domain=", "http://www.example.com/", "www.example.com", "/"},
      // Public suffixes: refused, unless the host is the suffix itself.
      {"a=1; Domain=.org", "http://shop.example.org/", nullptr, ""},
      {"a=1; Domain=org", "http://shop.example.org/", nullptr, ""},
      {"a=1; Domain=co.uk", "http://shop.example.co.uk/", nullptr, ""},
      {"a=1; Domain=github.io", "http://game.github.io/", nullptr, ""},
      {"a=1; Domain=TEST", "http://h.test/", nullptr, ""},  // an unlisted top-level label
      {"a=1; Domain=example.co.uk", "http://shop.example.co.uk/", ".example.co.uk", "/"},
      {"a=1; Domain=github.io", "http://github.io/", "github.io", "/"},
      {"a=1; Domain=example.org; Domain=org", "http://shop.example.org/", nullptr, ""},
      {"a=1; Domain=org; Domain=example.org", "http://shop.example.org/", ".example.org", "/"},
      // A host that is an IP address: its Domain can only be the address itself.
      {"a=1; Domain=0.1", "http://10.0.0.1/", nullptr, ""},
      {"a=1; Domain=.0.0.1", "http://10.0.0.1/", nullptr, ""},
      {"a=1; Domain=0.1]", "http://[::ffff:10.0.0.1]/", nullptr, ""},
      {"a=1; Domain=10.0.0.1", "http://10.0.0.1/", ".10.0.0.1", "/"},
      // The last Path counts; an empty or relative one means the default path.
      {"a=1; Path=/a; Path=/b", "http://h.test/x/y", "h.test", "/b"},
      {"a=1; Path=/a; path=", "http://h.test/x/y", "h.test", "/x"},
      {"a=1; Path=/a; Path=rel", "http://h.test/x/y", "h.test", "/x"},
      {"a=1; path=; Path=/a", "http://h.test/x/y", "h.test", "/a"},
      {"a=1; Path=", "http://h.test/page", "h.test", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto cookies = HTTPCookie::cookiesWithSetCookieLines({c.line}, url(c.url));
    // For a refused cookie the path column is not read, which is why those rows leave it empty.
    if (!c.domain) {
      EXPECT_TRUE(cookies.empty());
      continue;
    }
    // ASSERT ends the test here on a wrong count, so the index below never reaches into an empty
    // list.
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0]->domain(), c.domain);
    EXPECT_EQ(cookies[0]->path(), c.path);
  }
}

TEST(HTTPCookieTest, MaxAgeCountsOnlyWhenItIsWholeSeconds) {
  // Taken once before the parsing; the expected lifetimes are differences from this moment, so the
  // clock must not move during the loop.
  const double now = os::Date::now().timeIntervalSince1970;
  struct Case {
    const char* line;
    std::optional<double> expiresIn;  // nullopt: a session cookie
  };
  // Only digits with an optional minus count. -5 puts the expiry five seconds in the past, and the
  // twenty nines are beyond a 64-bit integer, so the expected value is the double 1e20. A
  // malformed Max-Age is treated as absent: Expires then decides, or the cookie lasts for the
  // session. 2139722880 is 21 Oct 2037 07:28:00 UTC.
  const Case cases[] = {
      {"a=1; Max-Age=60", 60},
      {"a=1; Max-Age=-5", -5},
      {"a=1; Max-Age=0", 0},
      {"a=1; Max-Age=99999999999999999999", 1e20},
      {"a=1; Max-Age=abc", std::nullopt},
      {"a=1; Max-Age=", std::nullopt},
      {"a=1; Max-Age=-", std::nullopt},
      {"a=1; Max-Age=1.5", std::nullopt},
      {"a=1; Max-Age=nan", std::nullopt},
      {"a=1; Max-Age=abc; Expires=Wed, 21 Oct 2037 07:28:00 GMT", 2139722880 - now},
      {"a=1; Max-Age=10; Expires=Wed, 21 Oct 2037 07:28:00 GMT", 10},  // Max-Age wins
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    auto cookies = HTTPCookie::cookiesWithSetCookieLines({k.line}, url("http://h.test/"));
    ASSERT_EQ(cookies.size(), 1u);
    // Both sides must agree on having an expiry before either is dereferenced below.
    ASSERT_EQ(cookies[0]->expiresDate().has_value(), k.expiresIn.has_value());
    if (k.expiresIn) {
      EXPECT_DOUBLE_EQ(cookies[0]->expiresDate()->timeIntervalSince1970 - now, *k.expiresIn);
    }
  }
}

TEST(HTTPCookieTest, CombinedHeaderFieldSplitsBetweenCookiesNotInsideDates) {
  HTTPHeaderFields headers;
  // Three commas separate cookies or belong to a date: the one after "Wed" must stay inside its
  // cookie, while those before "b=2" and "c=3" start new ones.
  headers.set("Set-Cookie", "a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT, b=2; Path=/, c=3");
  auto cookies = HTTPCookie::cookiesWithResponseHeaderFields(headers, url("http://h.test/"));
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(cookies[0]->name(), "a");
  // Shows that the date came through whole; cut at its comma, it would leave "Expires=Wed", which
  // is no date.
  EXPECT_FALSE(cookies[0]->isSessionOnly());
  EXPECT_EQ(cookies[1]->name(), "b");
  EXPECT_EQ(cookies[2]->value(), "3");
}

TEST(HTTPCookieTest, MatchingFollowsDomainPathAndScheme) {
  auto c = [](os::Value props) { return HTTPCookie::cookieWithProperties(props); };
  auto hostOnly = c(os::Value::dict(
      {{"Name", "a"}, {"Value", "1"}, {"Domain", "example.com"}, {"Path", "/docs"}}));
  auto dotted = c(os::Value::dict({{"Name", "b"}, {"Value", "2"}, {"Domain", ".example.com"}}));
  auto secure = c(os::Value::dict(
      {{"Name", "s"}, {"Value", "3"}, {"Domain", "example.com"}, {"Secure", "TRUE"}}));
  auto addressSuffix = c(os::Value::dict({{"Name", "i"}, {"Value", "4"}, {"Domain", ".0.1"}}));
  auto address = c(os::Value::dict({{"Name", "j"}, {"Value", "5"}, {"Domain", ".10.0.0.1"}}));
  struct Case {
    // A reference, so the rows must name cookies that outlive the table; the locals above do.
    const HTTPCookiePtr& cookie;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {hostOnly, "http://example.com/docs", true},
      {hostOnly, "http://example.com/docs/x", true},
      {hostOnly, "http://example.com/docsx", false},
      {hostOnly, "http://www.example.com/docs", false},
      {dotted, "http://www.example.com/", true},
      {dotted, "http://example.com/", true},
      {dotted, "http://badexample.com/", false},
      {secure, "http://example.com/", false},
      {secure, "https://example.com/", true},
      // An IP address is matched by itself only, never as a suffix.
      {addressSuffix, "http://192.168.0.1/", false},
      {addressSuffix, "http://[::ffff:192.168.0.1]/", false},
      {address, "http://10.0.0.1/", true},
      {address, "http://110.0.0.1/", false},
      {address, "http://ten.10.0.0.1/", true},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.cookie->matchesURL(*url(k.url)), k.matches) << k.cookie->name() << " " << k.url;
  }
  EXPECT_EQ(c(os::Value::dict({{"Name", "x"}, {"Value", "1"}})), nullptr);  // no domain
  // Without a Domain the host of OriginURL is used, again with no leading dot.
  auto fromOrigin =
      c(os::Value::dict({{"Name", "x"}, {"Value", "1"}, {"OriginURL", "http://origin.test/a"}}));
  ASSERT_NE(fromOrigin, nullptr);
  EXPECT_EQ(fromOrigin->domain(), "origin.test");
  // Names and values alone are sent, in the order given and joined by "; ".
  EXPECT_EQ(HTTPCookie::requestHeaderFieldsWithCookies({hostOnly, dotted}).value("Cookie"),
            "a=1; b=2");
}

TEST(HTTPCookieStorageTest, ReplacesByIdentityExpiresAndOrdersByPath) {
  auto store = HTTPCookieStorage::makeInMemory();
  auto u = url("http://example.com/a/b");
  // The second x has the same name, domain and path as the first and replaces it in place, so four
  // lines leave three cookies, stored as x, y, z.
  store->setCookies(HTTPCookie::cookiesWithSetCookieLines(
                        {"x=1; Path=/", "y=2; Path=/a", "x=3; Path=/", "z=4; Max-Age=10"}, u),
                    u, nullptr);
  auto sent = store->cookiesForURL(u);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]->name(), "y");  // the longer path first
  // y and z both have path /a and keep their stored order; x with path / comes last although it
  // was stored first.
  EXPECT_EQ(HTTPCookie::requestHeaderFieldsWithCookies(sent).value("Cookie"),
            "y=2; z=4; x=3");  // z has the default path /a
  // One second past the ten that z was given.
  os::testing::advance(11);
  EXPECT_EQ(store->cookiesForURL(u).size(), 2u);  // z expired on the clock
  // Max-Age=0 yields an already expired cookie, which setCookie takes as a request to remove the
  // stored x. Only y is left for this URL.
  store->setCookies(HTTPCookie::cookiesWithSetCookieLines({"x=gone; Path=/; Max-Age=0"}, u), u,
                    nullptr);
  EXPECT_EQ(store->cookiesForURL(u).size(), 1u);

  store->setCookieAcceptPolicy(HTTPCookieAcceptPolicy::Never);
  store->setCookies(HTTPCookie::cookiesWithSetCookieLines({"n=1"}, u), u, nullptr);
  // Still only y: n was refused by the policy, and z, though expired, is not reported.
  EXPECT_EQ(store->cookies().size(), 1u);
  store->setCookieAcceptPolicy(HTTPCookieAcceptPolicy::OnlyFromMainDocumentDomain);
  store->setCookies(HTTPCookie::cookiesWithSetCookieLines({"t=1"}, url("http://tracker.test/")),
                    url("http://tracker.test/"), url("http://www.example.com/"));
  store->setCookies(HTTPCookie::cookiesWithSetCookieLines({"m=1"}, u), u,
                    url("http://www.example.com/"));
  EXPECT_EQ(store->cookies().size(), 2u);
  store->deleteAllCookies();
  EXPECT_TRUE(store->cookies().empty());
}

TEST(HTTPCookieStorageTest, LastingCookiesSurviveANewStoreOnTheSameFile) {
  // The process id keeps test runs that overlap from sharing a folder, and the removal clears what
  // an aborted run with the same id left.
  auto dir = std::filesystem::temp_directory_path() / ("cookies-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::string path = (dir / "Cookies.plist").string();
  auto u = url("http://example.com/");
  {
    // The file is written during setCookies, when "lasting" is stored, and not when the store is
    // destroyed at the end of this block.
    auto store = HTTPCookieStorage::makePersistent(path);
    store->setCookies(
        HTTPCookie::cookiesWithSetCookieLines({"session=1", "lasting=2; Max-Age=86400"}, u), u,
        nullptr);
  }
  // This store has seen no setCookies call, so whatever it returns was read from the file.
  auto reopened = HTTPCookieStorage::makePersistent(path);
  auto cookies = reopened->cookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0]->name(), "lasting");
  EXPECT_EQ(cookies[0]->value(), "2");

  // Five bytes are too few for a property list, so loading finds no array and gives up. The check
  // needs a new store, because the reopened one has already loaded and would not read the file
  // again.
  std::filesystem::resize_file(path, 5);  // a damaged file is ignored, not fatal
  EXPECT_TRUE(HTTPCookieStorage::makePersistent(path)->cookies().empty());
  std::filesystem::remove_all(dir);
}

// A fresh folder for one test's cookie file, removed afterwards.
class HTTPCookieStorageFileTest : public ::testing::Test {
 protected:
  // The test's name joins the process id, so each test has its own folder. It is only cleared
  // here, not created: the store makes the folder when it first saves.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("cookies-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  // Runs even when an ASSERT ends the test early, so no folder is left behind.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

// 2069-01-19 03:14:07 UTC: the last second a property list holds.
constexpr double kLastFileDate = 3125790847;

TEST_F(HTTPCookieStorageFileTest, LastingCookiesOfAnyExpiryAreSavedAndReadBack) {
  std::string path = (dir_ / "Cookies.plist").string();
  auto u = url("http://example.com/");
  // The "day" row is relative to this moment, so the clock must not move before its cookie is
  // parsed.
  const os::Date now = os::Date::now();
  struct Case {
    const char* line;
    const char* name;
    double expiresSince1970;
  };
  // One after the other: each save writes every cookie stored before it.
  const Case cases[] = {
      {"far=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT", "far", kLastFileDate},
      {"day=2; Max-Age=86400", "day", now.timeIntervalSince1970 + 86400},
      {"eon=3; Max-Age=99999999999999", "eon", kLastFileDate},
      {"edge=4; Expires=Sat, 19 Jan 2069 03:14:07 GMT", "edge", kLastFileDate},
      {"soon=5; Expires=Thu, 01 Jan 2037 00:00:00 GMT", "soon", 2114380800},
  };
  // The store logs only when a save fails, a cookie is left out or the file is unreadable, so
  // silence means that every save held every cookie.
  os::testing::LogCapture log;
  {
    auto store = HTTPCookieStorage::makePersistent(path);
    for (const auto& k : cases)
      store->setCookies(HTTPCookie::cookiesWithSetCookieLines({k.line}, u), u, nullptr);
    // In this launch the cookies keep the expiry they were given.
    ASSERT_EQ(store->cookies().size(), std::size(cases));
    // Just below 253402300799, the last second of the year 9999: the date was limited in the
    // file's copy and not in the cookie held here.
    EXPECT_GT(store->cookies()[0]->expiresDate()->timeIntervalSince1970, 253402300000.0);
  }
  EXPECT_FALSE(log.contains("HTTPCookieStorage")) << ::testing::PrintToString(log.lines());

  // The store is a temporary that is gone after this line; the returned list shares ownership of
  // the cookies and keeps them alive.
  auto relaunched = HTTPCookieStorage::makePersistent(path)->cookies();
  ASSERT_EQ(relaunched.size(), std::size(cases));
  // The file keeps the order of the list, so results and cases can be compared index by index.
  for (std::size_t i = 0; i < relaunched.size(); ++i) {
    EXPECT_EQ(relaunched[i]->name(), cases[i].name);
    ASSERT_TRUE(relaunched[i]->expiresDate()) << cases[i].name;
    EXPECT_NEAR(relaunched[i]->expiresDate()->timeIntervalSince1970, cases[i].expiresSince1970,
                1e-3)
        << cases[i].name;
  }
}

TEST_F(HTTPCookieStorageFileTest, AFailedSaveIsLoggedAndTheNextChangeSavesEverything) {
  // The cookie folder's place is taken by a file, so the first save fails.
  std::filesystem::create_directories(dir_);
  std::filesystem::path blocker = dir_ / "Cookies";
  // The temporary stream is closed at the end of the statement, so the file exists before the
  // store tries to create a folder of that name.
  std::ofstream(blocker) << "not a folder";
  std::string path = (blocker / "Cookies.plist").string();
  auto u = url("http://example.com/");
  auto store = HTTPCookieStorage::makePersistent(path);
  {
    // Each capture has its own block, so the failure logged here cannot satisfy or spoil the
    // checks of the second phase.
    os::testing::LogCapture log;
    store->setCookies(HTTPCookie::cookiesWithSetCookieLines({"first=1; Max-Age=3600"}, u), u,
                      nullptr);
    EXPECT_TRUE(log.contains("HTTPCookieStorage: could not save cookies to " + path))
        << ::testing::PrintToString(log.lines());
  }
  EXPECT_EQ(store->cookies().size(), 1u);  // still there for this launch

  // With the file out of the way the next save can create the folder; the store itself needs no
  // reset.
  std::filesystem::remove(blocker);
  {
    os::testing::LogCapture log;
    // A value that is not UTF-8 cannot go into the file; it must not keep
    // the others out.
    store->setCookies(HTTPCookie::cookiesWithSetCookieLines(
                          {"raw=\xff\xfe; Max-Age=3600", "second=2; Max-Age=3600"}, u),
                      u, nullptr);
    // "raw" is reported and skipped while the save goes on with the rest, which is why the next
    // check finds no failed save.
    EXPECT_TRUE(log.contains("cookie raw kept for this launch only"))
        << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.contains("could not save")) << ::testing::PrintToString(log.lines());
  }
  // All three are in memory, including "raw", which the file does not hold.
  EXPECT_EQ(store->cookies().size(), 3u);

  std::vector<std::string> names;
  for (const auto& c : HTTPCookieStorage::makePersistent(path)->cookies())
    names.push_back(c->name());
  // "first" is in the file although its own save failed, because each later save wrote the whole
  // list, in stored order.
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
}

TEST(HTTPCookieStorageTest, SessionsStoreAndSendCookiesUnlessTheRequestSaysNot) {
  os::testing::HttpServer server;
  ASSERT_TRUE(server.start());
  server.on("GET", "/login", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse::text("ok")
        .header("Set-Cookie", "sid=s3cr3t; Path=/; HttpOnly")
        .header("Set-Cookie", "lang=zh; Path=/");
  });
  // Sends the Cookie header back as the body, so that a test can read what the client sent.
  server.on("GET", "/me", [](const os::testing::HttpRequestRecord& r) {
    return os::testing::HttpResponse::text(r.header("Cookie"));
  });
  auto config = URLSessionConfiguration::ephemeralSessionConfiguration();
  auto session = URLSession::sessionWithConfiguration(config, nullptr,
                                                      os::dispatch::OperationQueue::mainQueue());
  auto get = [&](URLRequest request, const URLSessionPtr& s) {
    std::string body;
    bool done = false;
    s->dataTaskWithRequest_completionHandler(request, [&](std::optional<os::Data> d, URLResponsePtr,
                                                          os::ErrorPtr) {
       // "<nil>" tells a response without data from an empty body, which the checks below expect
       // when no cookie was sent.
       body = d ? os::stringFromData(*d) : "<nil>";
       done = true;
     })->resume();
    // The completion handler is delivered on the main queue, so the main loop has to run here for
    // it to arrive. Waiting also keeps body and done alive while the handler refers to them.
    EXPECT_TRUE(os::testing::runMainUntil([&] { return done; }));
    return body;
  };
  get(URLRequest(os::URL::parse(server.url("/login"))), session);
  // Both cookies have path /, so they are sent in the order in which they were stored.
  EXPECT_EQ(get(URLRequest(os::URL::parse(server.url("/me"))), session), "sid=s3cr3t; lang=zh");
  URLRequest noCookies(os::URL::parse(server.url("/me")));
  // Applies to this request alone: it is sent without cookies, while the session's store keeps
  // both, as the count below shows.
  noCookies.setHTTPShouldHandleCookies(false);
  EXPECT_EQ(get(noCookies, session), "");
  // The configuration and the session share one store, so the session's cookies can be read
  // through the configuration.
  ASSERT_EQ(config.HTTPCookieStorage->cookies().size(), 2u);

  // Another ephemeral session has a store of its own.
  auto other =
      URLSession::sessionWithConfiguration(URLSessionConfiguration::ephemeralSessionConfiguration(),
                                           nullptr, os::dispatch::OperationQueue::mainQueue());
  EXPECT_EQ(get(URLRequest(os::URL::parse(server.url("/me"))), other), "");
  server.stop();
}

}  // namespace
}  // namespace os::net

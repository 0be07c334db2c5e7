/*
 * Checks which cookies reach the header for one fixed host, how the domain rule reorders a list,
 * and how storing, finding and deleting treat cookies of equal identity. Inputs come from the
 * cookie() helper, and each test works on its own local stores rather than the shared one, so
 * nothing carries over between cases.
 */
#include "rpc/APHTTPCookieStorage.h"

#include <gtest/gtest.h>

namespace {

// The default path lets two calls with the same name and domain give equal cookies whatever their
// values, which the replace, find and delete checks rely on.
os::net::HTTPCookiePtr cookie(const std::string& name, const std::string& value,
                              const std::string& domain, const std::string& path = "/") {
  return os::net::HTTPCookie::cookieWithProperties(
      os::Value::dict({{"Name", name}, {"Value", value}, {"Domain", domain}, {"Path", path}}));
}

TEST(APHTTPCookieStorageTest, CookieHeaderByDomain) {
  struct Case {
    const char* what;
    std::vector<os::net::HTTPCookiePtr> stored;
    std::string header;  // for https://pay.gw.example.com/mgw.htm
  } cases[] = {
      {"empty store", {}, ""},
      {"dot suffix of the host", {cookie("a", "1", ".example.com")}, "a=1"},
      {"exact host without dot", {cookie("a", "1", "pay.gw.example.com")}, "a=1"},
      {"other host without dot", {cookie("a", "1", "gw.example.com")}, ""},
      {"dot and the whole host", {cookie("a", "1", ".pay.gw.example.com")}, ""},
      {"more specific wins, stored last",
       {cookie("s", "parent", ".example.com"), cookie("s", "child", ".gw.example.com")},
       "s=child"},
      {"more specific wins, stored first",
       {cookie("s", "child", ".gw.example.com"), cookie("s", "parent", ".example.com")},
       "s=child"},
      {"different names both go",
       {cookie("a", "1", ".example.com"), cookie("b", "2", ".gw.example.com")},
       "a=1;b=2"},
      {"no-dot cookies always kept",
       {cookie("s", "1", "pay.gw.example.com"), cookie("s", "2", ".example.com")},
       "s=1;s=2"},
  };
  auto url = os::URL::parse("https://pay.gw.example.com/mgw.htm");
  for (const auto& c : cases) {
    APHTTPCookieStorage store;
    // Stored in the listed order, which the header follows; the two "more specific wins" cases
    // differ only in that order.
    for (const auto& k : c.stored) {
      // setCookie ignores a null without a sign, so a cookie that failed to build would otherwise
      // leave the case testing an emptier store.
      ASSERT_TRUE(k) << c.what;
      store.setCookie(k);
    }
    EXPECT_EQ(store.httpCookieHeaderStrForUrl(url), c.header) << c.what;
  }
  EXPECT_EQ(APHTTPCookieStorage().httpCookieHeaderStrForUrl(nullptr), std::nullopt);
}

TEST(APHTTPCookieStorageTest, SameDomainReplacesAndMovesToTheEnd) {
  APHTTPCookieStorage store;
  std::vector<os::net::HTTPCookiePtr> list;
  store.tryToAddCookie(cookie("s", "old", ".example.com"), list);
  store.tryToAddCookie(cookie("t", "x", ".example.com"), list);
  // Equal domains count as a match, so "old" is dropped and "new" is appended behind "t".
  store.tryToAddCookie(cookie("s", "new", ".example.com"), list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->name(), "t");
  EXPECT_EQ(list[1]->value(), "new");
}

TEST(APHTTPCookieStorageTest, StoreOperations) {
  APHTTPCookieStorage store;
  auto a = cookie("a", "1", ".example.com");
  store.setCookies({a, cookie("b", "2", ".example.com"), cookie("a", "3", ".example.com")}, nullptr,
                   nullptr);
  ASSERT_EQ(store.cookies().size(), 2u);
  EXPECT_EQ(store.cookies()[0]->value(), "3") << "an equal cookie is replaced in place";
  // The value "x" differs from the stored "2", yet the cookie is found at index 1.
  EXPECT_EQ(store.indexOfCookie(cookie("b", "x", ".example.com")), 1);
  EXPECT_EQ(store.indexOfCookie(cookie("zz", "x", ".example.com")), APHTTPCookieStorage::kNotFound);
  EXPECT_TRUE(store.cookiesForURL(os::URL::parse("https://example.com/")).empty());
  // The variable still holds value "1" while the store holds "3"; identity alone decides, so only
  // "b" stays.
  store.deleteCookie(a);
  EXPECT_EQ(store.cookies().size(), 1u);
  store.deleteAllCookies();
  EXPECT_TRUE(store.cookies().empty());
}

}  // namespace

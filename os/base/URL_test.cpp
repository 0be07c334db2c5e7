#include "os/base/URL.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace os {
namespace {

TEST(URLTest, Validity) {
  const char* valid[] = {
      "https://example.com",
      "http://user:pw@host.example:8080/p/a%20th?q=1&r=%E4%B8%AD#frag",
      "vedizejsbridge://callNative?method=pay&args=%7B%7D",
      "sdklite://login?token=abc",
      "wx1234567://oauth",
      "mailto:someone@example.com",
      "file:///tmp/a%20b.txt",
      "relative/path?x=1",
      "/absolute/path",
      "?only=query",
      "#only-fragment",
      "http://[::1]:8080/",
      "http://h/a#b#c",
      "http://h/~user/it's(1)!*;,=+$",
  };
  for (const char* text : valid) {
    auto url = URL::parse(text);
    ASSERT_NE(url, nullptr) << text;
    EXPECT_EQ(url->absoluteString(), text);
  }
  const char* invalid[] = {
      "",
      "http://exa mple.com",
      "http://example.com/a b",
      "http://example.com/中文",
      "http://example.com/?q=\"x\"",
      "http://example.com/%",
      "http://example.com/%2",
      "http://example.com/%zz",
      "http://example.com/a|b",
      "http://example.com/{x}",
      "http://example.com/a\\b",
      "http://example.com/<>",
      "http://example.com/^",
      "http://example.com/`",
      "http://host:80x/",
      "http://[::1/",
      "http://exam[ple.com/",
      "http://h/a[1]",
      "http://h/\n",
  };
  for (const char* text : invalid) {
    EXPECT_EQ(URL::parse(text), nullptr) << text;
  }
}

// A bracketed host is an IPv6address of RFC 3986 (an IPv4 address may end
// it; one "::" stands for at least one group); nothing else passes.
TEST(URLTest, IPv6LiteralsFollowTheGrammar) {
  const std::pair<const char*, const char*> valid[] = {
      {"http://[::]/", "::"},
      {"http://[::1]:8080/", "::1"},
      {"http://[1:2:3:4:5:6:7:8]/", "1:2:3:4:5:6:7:8"},
      {"http://[2001:DB8::abcd]/", "2001:DB8::abcd"},
      {"http://[1:2:3:4:5:6:7::]/", "1:2:3:4:5:6:7::"},
      {"http://[::2:3:4:5:6:7:8]/", "::2:3:4:5:6:7:8"},
      {"http://[::ffff:192.0.2.255]/", "::ffff:192.0.2.255"},
      {"http://[1:2:3:4:5:6:0.0.0.0]/", "1:2:3:4:5:6:0.0.0.0"},
      {"http://[1::6:7:8]/", "1::6:7:8"},
  };
  for (const auto& [text, host] : valid) {
    auto url = URL::parse(text);
    ASSERT_NE(url, nullptr) << text;
    EXPECT_EQ(url->host(), host) << text;
  }
  const char* invalid[] = {
      "http://[]/",
      "http://[:]/",
      "http://[:::]/",
      "http://[1:2:3:4:5:6:7:8:9]/",  // nine groups
      "http://[1:2:3:4:5:6:7]/",      // seven groups and no "::"
      "http://[1:2:3:4:5:6:7:8::]/",  // "::" with eight groups beside it
      "http://[::1:2:3:4:5:6:7:8]/",
      "http://[1:2:3:4:5:6:7:1.2.3.4]/",
      "http://[1::2::3]/",
      "http://[12345::]/",
      "http://[::g]/",
      "http://[:1::]/",
      "http://[1:]/",
      "http://[1.2.3.4]/",
      "http://[1.2.3.4::]/",  // an IPv4 address only at the end
      "http://[::1.2.3.256]/",
      "http://[::01.2.3.4]/",  // no leading zeros in an octet
      "http://[::1.2.3]/",
      "http://[::1.2.3.4.5]/",
      "http://[v1.fe]/",       // IPvFuture is not taken
      "http://[::1%25eth0]/",  // nor zone ids
  };
  for (const char* text : invalid) EXPECT_EQ(URL::parse(text), nullptr) << text;
}

// A host whose escapes stand for a control byte is refused; other escapes,
// and control escapes outside the host, are kept as before.
TEST(URLTest, HostsThatDecodeToControlBytesAreRefused) {
  for (const char* text : {"http://ho%00st/", "http://ho%0Ast/", "http://ho%0d%0a/", "http://h%1F/",
                           "http://h%7f/", "http://u:p@ho%09st:80/"}) {
    EXPECT_EQ(URL::parse(text), nullptr) << text;
  }
  EXPECT_EQ(URL::parse("http://ex%41mple.com/")->host(), "exAmple.com");
  EXPECT_NE(URL::parse("http://h/a%00b?q=%0A#%7F"), nullptr);
  EXPECT_NE(URL::parse("http://u%00@h/"), nullptr);
}

TEST(URLTest, Components) {
  auto u = URL::parse("HTTP://us%40er:p%3Aw@Host.Example:8080/dir/na%20me.tar.gz/?q=1&r=2#top");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->scheme(), "HTTP");
  EXPECT_EQ(u->user(), "us@er");
  EXPECT_EQ(u->password(), "p:w");
  EXPECT_EQ(u->host(), "Host.Example");
  EXPECT_EQ(u->port(), 8080);
  EXPECT_EQ(u->path(), "/dir/na me.tar.gz");  // decoded, trailing slash dropped
  EXPECT_EQ(u->percentEncodedPath(), "/dir/na%20me.tar.gz/");
  EXPECT_EQ(u->query(), "q=1&r=2");
  EXPECT_TRUE(u->hasQuery());
  EXPECT_EQ(u->fragment(), "top");
  EXPECT_EQ(u->pathExtension(), "gz");
  EXPECT_EQ(u->lastPathComponent(), "na me.tar.gz");
  EXPECT_FALSE(u->isFileURL());

  auto bridge = URL::parse("vedizejsbridge://callNative?method=pay");
  EXPECT_EQ(bridge->scheme(), "vedizejsbridge");
  EXPECT_EQ(bridge->host(), "callNative");
  EXPECT_EQ(bridge->path(), "");
  EXPECT_EQ(bridge->query(), "method=pay");
  EXPECT_EQ(bridge->port(), std::nullopt);
  EXPECT_EQ(bridge->lastPathComponent(), "");

  auto opaque = URL::parse("sdklite:pay?x");
  EXPECT_EQ(opaque->scheme(), "sdklite");
  EXPECT_EQ(opaque->host(), "");
  EXPECT_EQ(opaque->path(), "pay");

  auto empty = URL::parse("http://h?");
  EXPECT_TRUE(empty->hasQuery());
  EXPECT_EQ(empty->query(), "");
  EXPECT_FALSE(URL::parse("http://h")->hasQuery());
  EXPECT_EQ(URL::parse("http://[::1]:9/")->host(), "::1");
  EXPECT_EQ(URL::parse("http://[::1]:9/")->port(), 9);
  EXPECT_EQ(URL::parse("http://h:/")->port(), std::nullopt);
  EXPECT_EQ(URL::parse("http://h/")->path(), "/");
}

TEST(URLTest, ResolutionAgainstBase) {
  // The examples of RFC 3986, section 5.4.
  auto base = URL::parse("http://a/b/c/d;p?q");
  struct Case {
    const char* ref;
    const char* result;
  };
  const Case cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
  };
  for (const auto& c : cases) {
    auto u = URL::parse(c.ref, base);
    ASSERT_NE(u, nullptr) << c.ref;
    EXPECT_EQ(u->absoluteString(), c.result) << c.ref;
  }
  EXPECT_EQ(URL::parse("a b", base), nullptr);
  EXPECT_EQ(URL::parse("x", URL::parse("http://host"))->absoluteString(), "http://host/x");
  EXPECT_EQ(URL::parse("pay/index.html", nullptr)->absoluteString(), "pay/index.html");
}

// A URL keeps its text once, its parts as positions in it: every way of
// making one reads the same parts, for texts short enough to be held inside
// the string as for long ones, and so does a copy that outlives the URL it
// was copied from.
TEST(URLTest, EveryWayOfMakingOneReadsTheSameParts) {
  const std::string longText(100000, 'x');
  const std::string texts[] = {
      "http://u:p@h:1/a?q#f",
      "s:p",
      "h?",
      "#f",
      "http://[::1]:9/",
      "data:text/html,%3Cp%3E" + longText,
      "https://u@h/" + longText + "?q=" + longText + "#" + longText,
  };
  auto parts = [](const URL& url) {
    return std::vector<std::string>{url.absoluteString(),
                                    url.scheme(),
                                    url.user(),
                                    url.password(),
                                    url.host(),
                                    url.port() ? std::to_string(*url.port()) : "none",
                                    url.percentEncodedPath(),
                                    url.hasQuery() ? "?" + url.query() : "none",
                                    url.fragment()};
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const URLPtr parsed = URL::parse(text);
    ASSERT_NE(parsed, nullptr);
    const std::vector<std::string> expected = parts(*parsed);
    EXPECT_EQ(expected[0], text);
    const URLPtr owned = URL::parseOwned(std::string(text));
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(parts(*owned), expected);
    EXPECT_EQ(parts(URL(text)), expected);
    std::optional<URL> copy;
    {
      URL original(text);
      copy = original;
    }
    EXPECT_EQ(parts(*copy), expected);
  }
  // A base's parts, read for a reference resolved against it.
  const URLPtr base = URL::parse("http://a/" + longText + "/d?q");
  EXPECT_EQ(URL::parse("g?y#s", base)->absoluteString(), "http://a/" + longText + "/g?y#s");
  EXPECT_EQ(URL::parse("", base)->absoluteString(), "http://a/" + longText + "/d?q");
  EXPECT_EQ(URL::parseOwned(""), nullptr);
  EXPECT_EQ(URL::parseOwned("http://example.com/a b"), nullptr);
}

TEST(URLTest, FileURLs) {
  auto f = URL::fileURL("/tmp/My Files/a#1.txt");
  EXPECT_EQ(f->absoluteString(), "file:///tmp/My%20Files/a%231.txt");
  EXPECT_TRUE(f->isFileURL());
  EXPECT_EQ(f->fileSystemPath(), "/tmp/My Files/a#1.txt");
  EXPECT_EQ(f->pathExtension(), "txt");
  auto dir = URL::fileURL("/tmp/dir", true);
  EXPECT_EQ(dir->absoluteString(), "file:///tmp/dir/");
  EXPECT_EQ(dir->path(), "/tmp/dir");
  EXPECT_EQ(dir->appendingPathComponent("中.png")->absoluteString(),
            "file:///tmp/dir/%E4%B8%AD.png");
  EXPECT_EQ(URL::fileURL("/a/中文")->path(), "/a/中文");
  EXPECT_EQ(URL::parse("https://h/api?x=1")->appendingPathComponent("v 2")->absoluteString(),
            "https://h/api/v%202?x=1");
}

TEST(URLTest, Equality) {
  EXPECT_EQ(*URL::parse("http://a/b"), *URL::parse("http://a/b"));
  EXPECT_FALSE(*URL::parse("http://a/b") == *URL::parse("http://a/b/"));
}

}  // namespace
}  // namespace os

/*
 * Checks what responses, requests and URL errors derive from their input: type, charset and length
 * from header fields, texts from status codes, and user info from the failing address. The tests
 * build their objects directly and load nothing, so they need no server or run loop.
 */
#include "os/net/HTTPURLResponse.h"

#include <gtest/gtest.h>

#include "os/net/URLError.h"
#include "os/net/URLRequest.h"

namespace os::net {
namespace {

TEST(HTTPURLResponseTest, TypeEncodingAndLengthComeFromTheHeaders) {
  struct Case {
    HTTPHeaderFields headers;
    std::string mime, encoding;
    std::int64_t length;
  };
  // The first row mixes letter case and quotes the charset, whose own case must survive. The third
  // puts another parameter before the charset and has a length that isn't a number, which counts
  // as unknown (−1).
  const Case cases[] = {
      {{{"content-type", "Text/HTML; Charset=\"ISO-8859-1\""}, {"Content-Length", "12"}},
       "text/html",
       "ISO-8859-1",
       12},
      {{{"Content-Type", "application/json"}}, "application/json", "", -1},
      {{{"Content-Type", "text/plain;format=flowed; charset=utf-8"}, {"Content-Length", "x1"}},
       "text/plain",
       "utf-8",
       -1},
      {{}, "", "", -1},
  };
  for (const auto& c : cases) {
    auto r = HTTPURLResponse::make(os::URL::parse("http://h.test/a/file.txt"), 201, c.headers);
    EXPECT_EQ(r->MIMEType(), c.mime);
    EXPECT_EQ(r->textEncodingName(), c.encoding);
    EXPECT_EQ(r->expectedContentLength(), c.length);
    EXPECT_EQ(r->statusCode(), 201);
    // No row names a file in its headers, so the name comes from the address.
    EXPECT_EQ(r->suggestedFilename(), "file.txt");
  }
  auto r = HTTPURLResponse::make(os::URL::parse("http://h.test/"), 200,
                                 {{"X-One", "1"}, {"Content-Type", "text/plain"}});
  EXPECT_EQ(r->valueForHTTPHeaderField("x-one"), "1");
  EXPECT_EQ(r->valueForHTTPHeaderField("missing"), std::nullopt);
  EXPECT_EQ(r->allHeaderFields()["X-One"].str(), "1");
  EXPECT_EQ(r->className(), "NSHTTPURLResponse");
}

TEST(HTTPURLResponseTest, StatusTextsFollowThePlatform) {
  EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(200), "no error");
  EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(404), "not found");
  EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(500), "internal server error");
  // The last three codes have no text of their own and fall back to the one for their range.
  EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(299), "success");
  EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(451), "client error");
  EXPECT_EQ(HTTPURLResponse::localizedStringForStatusCode(999), "server error");
}

TEST(URLRequestTest, HeadersIgnoreCaseAndBodiesExcludeEachOther) {
  URLRequest r(os::URL::parse("http://h.test/"));
  EXPECT_EQ(r.HTTPMethod(), "GET");
  EXPECT_EQ(r.timeoutInterval(), 60);
  EXPECT_TRUE(r.HTTPShouldHandleCookies());
  // The three spellings are one field: "b" replaces "a", then "c" is joined to it with the default
  // separator, giving "b,c" under the name as first written.
  r.setValue("a", "X-Thing");
  r.setValue("b", "x-thing");
  r.addValue("c", "X-THING");
  EXPECT_EQ(r.allHTTPHeaderFields().count(), 1u);
  EXPECT_EQ(r.valueForHTTPHeaderField("x-Thing"), "b,c");
  EXPECT_EQ(r.allHTTPHeaderFields().fields()[0].first, "X-Thing");
  // Setting nullopt removes the field, again in any letter case.
  r.setValue(std::nullopt, "X-THING");
  EXPECT_TRUE(r.allHTTPHeaderFields().empty());

  r.setHTTPBody(os::dataFromString("x"));
  // A request holds a body or a stream, not both: setting the stream clears the data, and setting
  // data afterwards clears the stream.
  r.setHTTPBodyStream(os::foundation::InputStream::inputStreamWithData(os::dataFromString("y")));
  EXPECT_FALSE(r.HTTPBody());
  r.setHTTPBody(os::dataFromString("z"));
  EXPECT_EQ(r.HTTPBodyStream(), nullptr);
}

TEST(URLErrorTest, ErrorsCarryTheFailingURLAndPlatformText) {
  auto url = os::URL::parse("https://pay.example.com/x");
  // The address is kept twice in the user info, as a string and as a URL object, and both must
  // agree with the original.
  auto e = makeURLError(kURLErrorServerCertificateUntrusted, url);
  EXPECT_EQ(e->domain(), "NSURLErrorDomain");
  EXPECT_EQ(e->userInfo()["NSErrorFailingURLStringKey"].str(), url->absoluteString());
  EXPECT_EQ(e->userInfo()["NSErrorFailingURLKey"].url()->absoluteString(), url->absoluteString());
  EXPECT_NE(e->localizedDescription().find("\xE2\x80\x9Cpay.example.com\xE2\x80\x9D"),
            std::string::npos);
  // Without an address the error is still made, and the URL key is left out rather than stored
  // empty.
  auto lost = makeURLError(kURLErrorUserCancelledAuthentication, nullptr);
  EXPECT_FALSE(lost->userInfo().contains("NSErrorFailingURLKey"));
  EXPECT_EQ(lost->code(), -1012);
}

}  // namespace
}  // namespace os::net

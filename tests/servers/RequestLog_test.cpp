// RequestLog: a platform API request is logged with its parameters as the
// stand-in decoded them, never with the raw bytes of its compressed body.
#include "tests/servers/RequestLog.h"

#include <gtest/gtest.h>

#include <string>

#include "os/base/Value.h"

namespace {

// Builds the record by hand, so decoding is tested without a running server. The body is stored
// but nothing parses it here, and a form case has to fill in its fields itself.
os::testing::HttpRequestRecord platformRequest(const std::string& contentType,
                                               const std::string& body) {
  os::testing::HttpRequestRecord record;
  record.method = "POST";
  record.path = "/sdkapicoupon2/login/dologin";
  record.target = record.path;
  record.headers = {{"Content-Type", contentType}};
  record.body = body;
  return record;
}

TEST(RequestLog, PlatformRequestsShowTheirParametersNotTheirBytes) {
  const std::string scrambled =
      PlatformAPIServer::encodeScrambledRequest(os::Value::dict({{"a", "player01"}}));
  const std::string compressedText = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage";
  struct Case {
    const char* name;
    os::testing::HttpRequestRecord request;
    std::string entry;
  };
  auto form = platformRequest("application/x-www-form-urlencoded", "a=player01");
  // The decoded fields are set beside the body because platformRequest leaves them empty.
  form.form = {{"a", "player01"}};
  const Case cases[] = {
      {"scrambled (gzip)", platformRequest("text/html", scrambled),
       "POST login/dologin (scrambled)\n    {\"a\":\"player01\"}\n"},
      {"form", form, "POST login/dologin (form)\n    {\"a\":\"player01\"}\n"},
      {"compressed, undecodable", platformRequest("text/html", compressedText),
       "POST login/dologin (undecodable)\n    (null)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The path "/sdkapicoupon2/login/dologin" comes out as "login/dologin" in each expected head
    // line, and the parameters follow on a line indented by four spaces.
    const std::string entry = RequestLog::platform(PlatformAPIServer::decode(c.request));
    EXPECT_EQ(entry, c.entry);
    // 0x1f is the first byte of a gzip stream, so raw compressed bytes copied into an entry would
    // be caught here too.
    EXPECT_EQ(entry.find('\x1f'), std::string::npos);
  }
}

}  // namespace

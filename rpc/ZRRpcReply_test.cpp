// The envelope of a reply: the platform reader's value of the body (mutable
// containers), whichever of its paths read it; a body it cannot read is the
// bad-format failure.
#include "rpc/ZRRpcReply.h"

#include <gtest/gtest.h>

#include <string>

#include "os/foundation/JSONFullReader.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/JSONValueTesting_test.h"
#include "os/net/HTTPURLResponse.h"
#include "rpc/ZRRpcUtils.h"

namespace {

using os::Value;
using os::foundation::jsontest::identicalJSONValues;

os::Data bytes(std::string_view text) { return os::Data(text.begin(), text.end()); }

TEST(ZRRpcReplyTest, EnvelopeIsTheSameWhicheverReaderTakesTheBody) {
  auto response = os::net::HTTPURLResponse::make(os::URL::parse("http://127.0.0.1/mgw.htm"), 200,
                                                 os::net::HTTPHeaderFields());
  const char* bodies[] = {
      "{\"resultStatus\":1000,\"result\":{\"token\":\"t\",\"n\":[1,2.5]}}",  // quick path
      "{\"resultStatus\":3001,\"memo\":\"\xE5\xA4\xB1\xE8\xB4\xA5\"}",       // quick path
      "\xEF\xBB\xBF{\"resultStatus\":1000,\"result\":\"ok\"}",               // quick path
      "{\"resultStatus\":1000,\"result\":[1e301]}",                          // full reader
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    os::ErrorPtr error;
    Value envelope = ZRRpcReply::parseEnvelope(response, std::string(body), bytes(body), &error);
    EXPECT_FALSE(error);
    EXPECT_TRUE(identicalJSONValues(
        envelope, os::foundation::JSONFullReader::read(
                      bytes(body), os::foundation::kJSONReadingMutableContainers, nullptr)));
  }
  for (const char* body : {"{\"resultStatus\":1000,", "{\"a\":\"\\udc00\"}"}) {
    SCOPED_TRACE(body);
    os::ErrorPtr error;
    EXPECT_TRUE(
        ZRRpcReply::parseEnvelope(response, std::string(body), bytes(body), &error).isNil());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZRRpcErrorCodeBadFormat);
  }
}

}  // namespace

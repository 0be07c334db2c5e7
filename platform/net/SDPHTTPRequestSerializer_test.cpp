/*
 * Checks the request serializers through their public calls: where the parameters of each HTTP
 * method end up, which headers get added, and what a copy or an archive carries over. Most tests
 * make a serializer, hand it a method, an address and parameters, and compare the finished request
 * with literal strings. The JSON and property-list serializers share that entry point, so the last
 * test looks at what they do differently. Preferred languages are set through a static setter, not
 * on the serializer, so the header test sets them before it makes its own.
 */
#include "platform/net/SDPHTTPRequestSerializer.h"

#include <gtest/gtest.h>

#include "os/device/DeviceProfile.h"
#include "os/foundation/Environment.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/PropertyListSerialization.h"
#include "platform/net/SDPJSONRequestSerializer.h"
#include "platform/net/SDPPropertyListRequestSerializer.h"

namespace {

std::string body(const os::net::URLRequest& r) {
  return r.HTTPBody() ? os::stringFromData(*r.HTTPBody()) : "<none>";
}

TEST(SDPHTTPRequestSerializerTest, AddressAndBodyEncodingByMethod) {
  auto serializer = SDPHTTPRequestSerializer::serializer();
  os::ErrorPtr error;
  struct Case {
    std::string method, url;
    os::Value parameters;
    std::string address, body, contentType;
  };
  // A query already in the address is extended with "&", an empty dictionary still adds a bare
  // "?", and nil parameters leave the address alone. The lower-case "delete" row requires that the
  // choice between query and body does not depend on the case of the method.
  const Case cases[] = {
      {"GET", "http://h/p?x=2", os::Value::dict({{"a", 1}}), "http://h/p?x=2&a=1", "<none>", ""},
      {"GET", "http://h/p", os::Value::dict({}), "http://h/p?", "<none>", ""},
      {"GET", "http://h/p", os::Value(), "http://h/p", "<none>", ""},
      {"delete", "http://h/p", os::Value::dict({{"a", 1}}), "http://h/p?a=1", "<none>", ""},
      {"POST", "http://h/p", os::Value(), "http://h/p", "", "application/x-www-form-urlencoded"},
      {"POST", "http://h/p", os::Value::dict({{"a", "x y"}}), "http://h/p", "a=x%20y",
       "application/x-www-form-urlencoded"},
  };
  for (const Case& c : cases) {
    auto request = serializer->requestWithMethod(c.method, c.url, c.parameters, &error);
    // Stops the test here when no request came back, because the lines below dereference it.
    ASSERT_TRUE(request.has_value()) << c.method;
    EXPECT_EQ(request->URL()->absoluteString(), c.address) << c.method << " " << c.url;
    EXPECT_EQ(body(*request), c.body) << c.method;
    // A missing header counts as "" here, which is how the GET and DELETE rows say that no content
    // type is expected.
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type").value_or(""), c.contentType);
    EXPECT_TRUE(request->valueForHTTPHeaderField("Accept-Language").has_value());
    EXPECT_TRUE(request->valueForHTTPHeaderField("User-Agent").has_value());
  }
}

TEST(SDPHTTPRequestSerializerTest, ARequestKeepsItsOwnHeadersAndTheQueryBlockCanFail) {
  auto serializer = SDPHTTPRequestSerializer::serializer();
  os::net::URLRequest request(os::URL::parse("http://h/p"));
  request.setHTTPMethod("POST");
  request.setValue(std::string("text/html"), "Content-Type");
  request.setValue(std::string("mine"), "User-Agent");
  // The serializer's own headers may fill gaps only. A POST with parameters would otherwise get
  // the form content type, so "text/html" coming out shows that the caller's value wins.
  auto out = serializer->requestBySerializingRequest(request, os::Value::dict({{"a", 1}}), nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->valueForHTTPHeaderField("Content-Type"), "text/html");
  EXPECT_EQ(out->valueForHTTPHeaderField("User-Agent"), "mine");

  // The block reports failure through the error and not through its result: the empty string it
  // returns must not become a query, and code 7 must reach the caller.
  serializer->setQueryStringSerializationWithBlock(
      [](const os::net::URLRequest&, const os::Value&, os::ErrorPtr* error) {
        *error = os::Error::make("test", 7);
        return std::string();
      });
  os::ErrorPtr error;
  EXPECT_FALSE(
      serializer->requestWithMethod("GET", "http://h/p", os::Value::dict({{"a", 1}}), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 7);
  // Choosing a style has to displace the block, or the same request would go on failing. The error
  // still holds the earlier failure, so success is read from the returned request alone.
  serializer->setQueryStringSerializationWithStyle(SDPQueryStringDefaultStyle);
  EXPECT_TRUE(
      serializer->requestWithMethod("GET", "http://h/p", os::Value::dict({{"a", 1}}), &error));
}

TEST(SDPHTTPRequestSerializerTest, DefaultHeadersAndTheRequestPropertiesOnceSet) {
  // Seven languages go in and six come out: the weight starts at 1 and drops by 0.1 for each
  // place, and the list ends at 0.5, so "es" is left out.
  os::foundation::Environment::setPreferredLanguages(
      {"zh-Hans-CN", "en-CN", "fr", "de", "ja", "ko", "es"});
  auto serializer = SDPHTTPRequestSerializer::serializer();
  EXPECT_EQ(serializer->valueForHTTPHeaderField("Accept-Language"),
            "zh-Hans-CN;q=1, en-CN;q=0.9, fr;q=0.8, de;q=0.7, ja;q=0.6, ko;q=0.5");
  os::foundation::Environment::setPreferredLanguages({"en"});
  const auto& device = os::device::DeviceProfile::current();
  std::string agent = *serializer->valueForHTTPHeaderField("User-Agent");
  // Just the middle of the string is compared; what stands before the bracket and the scale value
  // itself are left open.
  EXPECT_NE(agent.find("(" + device.model + "; iOS " + device.systemVersion + "; Scale/"),
            std::string::npos)
      << agent;

  // Until a property is set on the serializer, a request keeps its own default. Comparing with a
  // fresh URLRequest avoids writing that default down here.
  auto before = serializer->requestWithMethod("GET", "http://h/", os::Value(), nullptr);
  EXPECT_EQ(before->timeoutInterval(), os::net::URLRequest().timeoutInterval());
  EXPECT_TRUE(serializer->mutableObservedChangedKeyPaths().empty());
  serializer->setTimeoutInterval(20);
  serializer->setHTTPShouldHandleCookies(false);
  auto after = serializer->requestWithMethod("GET", "http://h/", os::Value(), nullptr);
  EXPECT_EQ(after->timeoutInterval(), 20);
  EXPECT_FALSE(after->HTTPShouldHandleCookies());
  // The cache policy was not set on the serializer, so it must stay at the protocol default
  // although two other properties were changed.
  EXPECT_EQ(after->cachePolicy(), os::net::URLRequestCachePolicy::UseProtocolCachePolicy);

  serializer->setAuthorizationHeaderFieldWithUsername("user", "pass");
  EXPECT_EQ(serializer->valueForHTTPHeaderField("Authorization"), "Basic dXNlcjpwYXNz");
  serializer->clearAuthorizationHeader();
  // Clearing removes the header altogether instead of leaving an empty value.
  EXPECT_FALSE(serializer->valueForHTTPHeaderField("Authorization"));

  // Copies carry the headers but not the request properties.
  serializer->setValue(std::string("1"), "X-A");
  auto copy = serializer->copy();
  EXPECT_EQ(copy->valueForHTTPHeaderField("X-A"), "1");
  EXPECT_TRUE(copy->mutableObservedChangedKeyPaths().empty());
  // Goes through real archive bytes and back, so the archived value must also be one that the
  // keyed archiver can encode.
  auto data = os::foundation::KeyedArchiver::archivedDataWithRootObject(serializer->archiveValue());
  ASSERT_TRUE(data);
  auto back = SDPHTTPRequestSerializer::fromArchiveValue(
      os::foundation::KeyedUnarchiver::unarchiveObjectWithData(*data));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->valueForHTTPHeaderField("X-A"), "1");
}

TEST(SDPHTTPRequestSerializerTest, JSONAndPropertyListBodies) {
  auto json = SDPJSONRequestSerializer::serializer();
  auto request = json->requestWithMethod("POST", "http://h/", os::Value::dict({{"a", 1}}), nullptr);
  EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/json");
  EXPECT_EQ(body(*request), "{\"a\":1}");
  // A GET keeps the query-string form even on the JSON serializer; the body format matters only
  // for methods that send a body.
  auto get = json->requestWithMethod("GET", "http://h/", os::Value::dict({{"a", 1}}), nullptr);
  EXPECT_EQ(get->URL()->absoluteString(), "http://h/?a=1");
  // Unlike the base serializer, which labels an empty POST as a form, the JSON one sets no content
  // type when there are no parameters.
  auto none = json->requestWithMethod("POST", "http://h/", os::Value(), nullptr);
  EXPECT_FALSE(none->valueForHTTPHeaderField("Content-Type"));
  os::ErrorPtr error;
  // A date has no JSON form, so the encoding fails. The returned request alone does not show this;
  // the error does.
  auto bad = json->requestWithMethod("POST", "http://h/",
                                     os::Value::dict({{"d", os::Value(os::Date{1})}}), &error);
  ASSERT_TRUE(bad);  // answered all the same, without a body
  EXPECT_NE(error, nullptr);
  EXPECT_FALSE(bad->HTTPBody());

  auto plist = SDPPropertyListRequestSerializer::serializer();
  auto p = plist->requestWithMethod("PUT", "http://h/", os::Value::dict({{"a", "b"}}), nullptr);
  EXPECT_EQ(p->valueForHTTPHeaderField("Content-Type"), "application/x-plist");
  // Parses the body back instead of comparing bytes, so the test does not depend on which
  // property-list format was written.
  EXPECT_EQ(os::foundation::PropertyListSerialization::propertyListWithData(*p->HTTPBody()),
            os::Value::dict({{"a", "b"}}));
}

}  // namespace

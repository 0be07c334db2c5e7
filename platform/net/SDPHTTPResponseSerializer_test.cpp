/*
 * Feeds hand-made HTTP responses to the response serializers and compares both results of each
 * call, the returned value and the error. The helpers response() and bytes() supply the input, so
 * a case needs just a status, a content type and a text, and no network or session. The tests move
 * from validation and nested errors, through what each kind of serializer makes of a body, to
 * copies and archives.
 */
#include "platform/net/SDPHTTPResponseSerializer.h"

#include <gtest/gtest.h>

#include "os/foundation/PropertyListSerialization.h"
#include "os/foundation/XMLParser.h"
#include "os/graphics/Image.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "platform/net/SDPCompoundResponseSerializer.h"
#include "platform/net/SDPImageResponseSerializer.h"
#include "platform/net/SDPJSONResponseSerializer.h"
#include "platform/net/SDPPropertyListResponseSerializer.h"
#include "platform/net/SDPXMLParserResponseSerializer.h"

namespace {

using os::net::HTTPURLResponse;

// With withURL false the response has no address, which is the way to reach the case where
// validation fails without an error.
os::net::URLResponsePtr response(int status, const std::string& type, bool withURL = true) {
  return HTTPURLResponse::make(withURL ? os::URL::parse("http://h/r") : nullptr, status,
                               {{"Content-Type", type}});
}

// The result holds a value even for "", so bytes("") stands for a body that is present but empty,
// not for a missing one.
std::optional<os::Data> bytes(const std::string& text) { return os::dataFromString(text); }

TEST(SDPResponseSerializerTest, ValidationEdgeCases) {
  auto json = SDPJSONResponseSerializer::serializer();
  struct Case {
    const char* name;
    os::net::URLResponsePtr response;
    std::optional<os::Data> data;
    std::int64_t code;        // 0: no error
    std::int64_t underlying;  // 0: none
    os::Value result;
  };
  os::Value parsed = os::Value::dict({{"a", 1}});
  // The table shows when a failed validation still lets the body be parsed. The 500 row and the
  // row without an address return the parsed dictionary, since neither has a content-type error in
  // its chain; both "text/plain" rows with an address return nil. A single space and an empty body
  // count as no content and give no error, while "{" fails in the parser with that parser's own
  // code.
  const Case cases[] = {
      {"200 text/plain", response(200, "text/plain"), bytes("{\"a\":1}"), -1016, 0, os::Value()},
      {"500 json", response(500, "application/json"), bytes("{\"a\":1}"), -1011, 0, parsed},
      {"404 unacceptable", response(404, "text/plain"), bytes("x"), -1011, -1016, os::Value()},
      {"no address", response(200, "text/plain", false), bytes("{\"a\":1}"), 0, 0, parsed},
      {"single space", response(200, "application/json"), bytes(" "), 0, 0, os::Value()},
      {"empty", response(200, "application/json"), bytes(""), 0, 0, os::Value()},
      {"bad json", response(200, "application/json"), bytes("{"), 3840, 0, os::Value()},
      {"200 json", response(200, "application/json"), bytes("{\"a\":1}"), 0, 0, parsed},
  };
  for (const Case& c : cases) {
    // Declared inside the loop because validation writes to the pointer only on failure; a shared
    // one could carry the code of one row into the next.
    os::ErrorPtr error;
    os::Value result = json->responseObjectForResponse(c.response, c.data, &error);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(error ? error->code() : 0, c.code) << c.name;
    auto underlying = error ? error->underlyingError() : nullptr;
    EXPECT_EQ(underlying ? underlying->code() : 0, c.underlying) << c.name;
  }
  // The "no address" row above sees only the parsed result. Calling validateResponse directly
  // shows the false underneath it.
  os::ErrorPtr noAddressError;
  EXPECT_FALSE(
      json->validateResponse(response(200, "text/plain", false), bytes("x"), &noAddressError));
  EXPECT_EQ(noAddressError, nullptr);  // invalid, but no error to report
  os::ErrorPtr error;
  // Breaks both rules at once, so that the messages and user info of the outer and the nested
  // error can be checked in one go.
  json->responseObjectForResponse(response(404, "text/plain"), bytes("x"), &error);
  EXPECT_EQ(error->domain(), SDPURLResponseSerializationErrorDomain);
  EXPECT_EQ(error->localizedDescription(), "Request failed: not found (404)");
  EXPECT_EQ(error->underlyingError()->localizedDescription(),
            "Request failed: unacceptable content-type: text/plain");
  // The rejected body travels in the error as raw bytes, so a caller can still read what the
  // server sent.
  EXPECT_EQ(error->userInfo()[SDPNetworkingOperationFailingURLResponseDataErrorKey],
            os::Value(os::dataFromString("x")));
  EXPECT_TRUE(error->userInfo()[SDPNetworkingOperationFailingURLResponseErrorKey].isObject());
  EXPECT_EQ(error->userInfo()[os::kURLErrorFailingURLErrorKey].url()->absoluteString(),
            "http://h/r");
  // Without an out-parameter a failed validation never parses.
  EXPECT_TRUE(
      json->responseObjectForResponse(response(500, "application/json"), bytes("{}"), nullptr)
          .isNil());
}

TEST(SDPResponseSerializerTest, TheBaseClassHandsBackTheBodyAsTheRequestManagerNeedsIt) {
  auto serializer = SDPHTTPResponseSerializer::serializer();
  // With "text/html" accepted, the status is the one thing wrong, so the error must be the
  // bad-server-response one and the body must come back all the same.
  serializer->acceptableContentTypes = std::set<std::string>{
      "application/json", "text/html", "text/json", "text/javascript", "text/plain"};
  os::ErrorPtr error;
  os::Value body =
      serializer->responseObjectForResponse(response(500, "text/html"), bytes("<b>"), &error);
  EXPECT_EQ(body, os::Value(os::dataFromString("<b>")));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), os::net::kURLErrorBadServerResponse);
}

TEST(SDPResponseSerializerTest, NullStrippingAtEveryDepth) {
  auto json = SDPJSONResponseSerializer::serializer();
  json->removesKeysWithNullValues = true;
  os::ErrorPtr error;
  // The key "a" disappears with its null. Inside the array the object {"c":null} loses its key but
  // stays as an empty dictionary, so array positions do not shift.
  os::Value out = json->responseObjectForResponse(
      response(200, "application/json"), bytes("{\"a\":null,\"b\":[{\"c\":null}]}"), &error);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(out, os::Value::dict({{"b", os::Value::array({os::Value::dict({})})}}));
  // Stripping leaves immutable containers here. The next line passes 1 as the second argument and
  // gets a mutable container from the same immutable input.
  EXPECT_FALSE(out.isMutableContainer());
  EXPECT_TRUE(SDPJSONObjectWithoutNulls(out, 1).isMutableContainer());
}

TEST(SDPResponseSerializerTest, XMLPropertyListAndCompound) {
  os::ErrorPtr error;
  // The result is a parser that the caller still has to run, so a missing error says nothing yet
  // about the XML itself.
  auto xml = SDPXMLParserResponseSerializer::serializer()->responseObjectForResponse(
      response(200, "text/xml"), bytes("<a/>"), &error);
  auto parser = xml.objectAs<os::foundation::XMLParser>();
  ASSERT_NE(parser, nullptr);
  EXPECT_TRUE(parser->parse());

  os::Value list = os::Value::dict({{"k", "v"}});
  auto binary = os::foundation::PropertyListSerialization::dataWithPropertyList(
      list, os::foundation::PropertyListFormat::Binary);
  auto plist = SDPPropertyListResponseSerializer::serializer();
  EXPECT_EQ(plist->responseObjectForResponse(response(200, "application/x-plist"), binary, &error),
            list);
  // An empty body is an error for the property-list serializer, unlike the JSON one, which returns
  // nil without an error.
  os::ErrorPtr plistError;
  EXPECT_TRUE(
      plist->responseObjectForResponse(response(200, "application/x-plist"), bytes(""), &plistError)
          .isNil());
  EXPECT_NE(plistError, nullptr);

  // The JSON serializer comes first and cannot accept this content type, so the answer has to come
  // from the second. The first one's refusal must not show up in the caller's error.
  auto compound = SDPCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
      {SDPJSONResponseSerializer::serializer(), plist});
  os::ErrorPtr compoundError;
  EXPECT_EQ(compound->responseObjectForResponse(response(200, "application/x-plist"), binary,
                                                &compoundError),
            list);
  EXPECT_EQ(compoundError, nullptr);
  // None answers: the body itself.
  EXPECT_EQ(
      compound->responseObjectForResponse(response(200, "text/plain"), bytes("t"), &compoundError),
      os::Value(os::dataFromString("t")));
}

// Nothing is drawn into the bitmap; only its size and pixel format matter. Straight alpha is
// chosen so that a decompressed copy, which has premultiplied alpha, can be told apart from it.
os::Data pngOfSize(std::size_t width, std::size_t height) {
  auto bitmap =
      os::graphics::Bitmap::create(width, height, os::graphics::PixelFormat::straightRGBA());
  auto image = os::graphics::Image::imageWithCGImage(bitmap);
  return os::graphics::PNGRepresentation(*image);
}

TEST(SDPResponseSerializerTest, ImagesUpToOneMegapixelAreDecompressed) {
  auto serializer = SDPImageResponseSerializer::serializer();
  // A scale of 2 must show in the image's scale but leave its pixel width unchanged, and both are
  // checked below.
  serializer->imageScale = 2;
  os::ErrorPtr error;
  struct Case {
    std::size_t width, height;
    bool decompressed;
  };
  // The first two sizes sit on either side of the limit: 1024 x 1024 is 1,048,576 pixels and is
  // decompressed, while 1025 x 1024 is 1,049,600 and is not.
  for (const Case& c : {Case{1024, 1024, true}, Case{1025, 1024, false}, Case{3, 2, true}}) {
    os::Value out = serializer->responseObjectForResponse(response(200, "image/png"),
                                                          pngOfSize(c.width, c.height), &error);
    auto image = out.objectAs<os::graphics::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->CGImage()->width(), c.width);
    bool premultipliedFirst =
        image->CGImage()->alphaInfo() == os::graphics::kImageAlphaPremultipliedFirst &&
        image->CGImage()->colorSpace() == os::graphics::ColorSpace::DeviceRGB;
    // The same PNG turned into an image without the serializer serves as the reference for the
    // pixel format.
    auto plain = SDPScaledImageFromData(pngOfSize(c.width, c.height), 2);
    // Either sign counts as decompressed: a format that differs from the reference, or
    // premultiplied alpha first in device RGB. The oversized image must therefore show neither.
    EXPECT_EQ(image->CGImage()->format() != plain->CGImage()->format() || premultipliedFirst,
              c.decompressed)
        << c.width;
  }
  // Bytes that are no image and an empty body must both give nil instead of an empty image.
  EXPECT_TRUE(
      serializer->responseObjectForResponse(response(200, "image/png"), bytes("nope"), &error)
          .isNil());
  EXPECT_TRUE(
      serializer->responseObjectForResponse(response(200, "image/png"), bytes(""), &error).isNil());
}

TEST(SDPResponseSerializerTest, CopiesAndArchives) {
  auto json = SDPJSONResponseSerializer::serializer();
  json->removesKeysWithNullValues = true;
  // Narrowing the codes to one value separates the two ways of duplicating: the copy returns to
  // the 100 default codes, while the archive brings back exactly one.
  json->acceptableStatusCodes = SDPHTTPResponseSerializer::StatusCodes{200};
  // The static cast relies on copy() returning an object of the same class as the original.
  auto copy = std::static_pointer_cast<SDPJSONResponseSerializer>(json->copy());
  EXPECT_TRUE(copy->removesKeysWithNullValues);
  EXPECT_EQ(copy->acceptableStatusCodes->size(), 100u);  // the subclass default
  // Called on the base class, so it is the class name in the archive that has to bring back a JSON
  // serializer.
  auto back = SDPHTTPResponseSerializer::fromArchiveValue(json->archiveValue());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->className(), "SDPJSONResponseSerializer");
  EXPECT_EQ(back->acceptableStatusCodes->size(), 1u);
}

}  // namespace

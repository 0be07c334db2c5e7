// The HTTP client's response serializers on arbitrary bodies with an
// arbitrary status and content type: JSON (with null stripping), property
// lists (XML and binary), XML (the answered parser is run), images, and a
// compound of them. An answer is a value of the serializer's kind or nil;
// errors carry the response domain's codes or a parser's own; nothing
// crashes, leaks or grows without bound.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzCheck.h"
#include "os/foundation/XMLParser.h"
#include "os/graphics/Image.h"
#include "os/net/HTTPURLResponse.h"
#include "platform/net/SDPCompoundResponseSerializer.h"
#include "platform/net/SDPImageResponseSerializer.h"
#include "platform/net/SDPJSONResponseSerializer.h"
#include "platform/net/SDPPropertyListResponseSerializer.h"
#include "platform/net/SDPXMLParserResponseSerializer.h"

namespace {

const char* const kTypes[] = {"application/json", "text/json", "text/plain", "application/x-plist",
                              "application/xml",  "text/xml",  "image/png",  "image/jpeg",
                              "image/gif",        ""};

// Counts nothing, stops at nothing: the parse runs to its end.
class NullDelegate : public os::foundation::XMLParserDelegate {};

void checkError(const os::ErrorPtr& error) {
  if (!error) return;
  FUZZ_CHECK(!error->domain().empty());
  int depth = 0;
  for (auto e = error; e; e = e->underlyingError()) FUZZ_CHECK(++depth < 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // First byte: content type; second: status (100..611); third: options.
  const char* type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  const int status = 100 + data[1] * 2;
  const std::uint8_t options = data[2];
  const os::Data body(data + 3, data + size);
  auto response =
      os::net::HTTPURLResponse::make((options & 1) ? os::URL::parse("http://127.0.0.1/r") : nullptr,
                                     status, {{"Content-Type", type}});

  auto json = SDPJSONResponseSerializer::serializerWithReadingOptions((options >> 1) & 1);
  json->removesKeysWithNullValues = options & 4;
  auto plist = SDPPropertyListResponseSerializer::serializer();
  auto xml = SDPXMLParserResponseSerializer::serializer();
  auto image = SDPImageResponseSerializer::serializer();
  image->automaticallyInflatesResponseImage = options & 8;
  auto compound = SDPCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
      {json, plist, xml, image});

  for (const SDPHTTPResponseSerializerPtr& serializer :
       std::initializer_list<SDPHTTPResponseSerializerPtr>{json, plist, xml, image, compound}) {
    os::ErrorPtr error;
    os::Value object = serializer->responseObjectForResponse(response, body, &error);
    checkError(error);
    if (serializer == xml && !object.isNil()) {
      auto parser = object.objectAs<os::foundation::XMLParser>();
      FUZZ_CHECK(parser);
      auto delegate = std::make_shared<NullDelegate>();
      parser->setDelegate(delegate);
      bool parsed = parser->parse();
      FUZZ_CHECK(parsed || parser->parserError());
    }
    if (serializer == image && !object.isNil()) FUZZ_CHECK(object.objectAs<os::graphics::Image>());
    if (serializer == json && json->removesKeysWithNullValues && object.isDict()) {
      object.forEach([](const std::string&, const os::Value& v) {
        FUZZ_CHECK(!v.isNull());
        return true;
      });
    }
    // Without an out-parameter nothing may go wrong either.
    serializer->responseObjectForResponse(response, body, nullptr);
  }
  return 0;
}

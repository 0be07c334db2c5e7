/*
 * Judges an HTTP response by its content type and status code, describes a rejection as a chain of
 * errors, and hands back the body. responseObjectForResponse runs validateResponse, which puts at
 * most one error into the caller's pointer, with a content-type error nested under a status error.
 * shouldStopAfterValidation reads that same error afterwards to decide whether a body may still be
 * parsed. Copies start from makeEmpty; archives store the class name, from which fromArchiveValue
 * picks the class to create before readArchive fills it in.
 */
#include "platform/net/SDPHTTPResponseSerializer.h"

#include "os/base/Describe.h"
#include "os/foundation/Bundle.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "platform/net/SDPCompoundResponseSerializer.h"
#include "platform/net/SDPImageResponseSerializer.h"
#include "platform/net/SDPJSONResponseSerializer.h"
#include "platform/net/SDPPropertyListResponseSerializer.h"
#include "platform/net/SDPXMLParserResponseSerializer.h"

namespace {

// The English format is itself the key into the "SDPNetworking" table, so rewording it in a caller
// changes which entry is looked up. A translation has to keep the same placeholders in the same
// order.
std::string localizedFormat(const char* format) {
  return os::foundation::Bundle::mainBundle()->localizedStringForKey(format, "", "SDPNetworking");
}

// The response must not be null, since its address is read here; both callers pass one they have
// already checked. The data entry depends on a body being present, not on its length, so an empty
// body still gets one.
os::Value failureUserInfo(const std::string& description, const os::net::URLResponsePtr& response,
                          const std::optional<os::Data>& data) {
  std::vector<std::pair<std::string, os::Value>> info = {
      {os::kLocalizedDescriptionKey, os::Value(description)},
      {os::kURLErrorFailingURLErrorKey, os::Value(response->URL())},
      {SDPNetworkingOperationFailingURLResponseErrorKey, os::Value(response)},
  };
  if (data)
    info.emplace_back(SDPNetworkingOperationFailingURLResponseDataErrorKey, os::Value(*data));
  return os::Value::dict(std::move(info));
}

// Writes the codes in ascending order, as the set iterates, and as an array, the one form
// readArchive accepts for them.
os::Value statusCodesValue(const SDPHTTPResponseSerializer::StatusCodes& codes) {
  std::vector<os::Value> items;
  for (int code : codes) items.emplace_back(static_cast<std::int64_t>(code));
  return os::Value::array(std::move(items));
}

}  // namespace

os::ErrorPtr SDPErrorChainingUnderlying(const os::ErrorPtr& error,
                                        const os::ErrorPtr& underlyingError) {
  if (!error) return underlyingError;
  // An error that already has a cause keeps it, and the second error is then dropped.
  if (!underlyingError || error->underlyingError()) return error;
  os::MutableDict info = os::MutableDict::from(error->userInfo());
  info.set(os::kUnderlyingErrorKey, os::Value(underlyingError));
  // Makes a new error with the same domain and code, because the one passed in may be shared.
  return os::Error::make(error->domain(), error->code(), info.value().copy());
}

bool SDPErrorChainHasCode(const os::ErrorPtr& error, const std::string& domain, std::int64_t code) {
  int depth = 0;
  // The error itself is the first link looked at. The limit of 64 links ends the walk even if a
  // chain leads back to itself.
  for (os::ErrorPtr e = error; e && depth < 64; e = e->underlyingError(), ++depth) {
    if (e->domain() == domain && e->code() == code) return true;
  }
  return false;
}

SDPHTTPResponseSerializer::StatusCodes SDPHTTPResponseSerializer::defaultStatusCodes() {
  StatusCodes codes;
  for (int code = 200; code <= 299; ++code) codes.insert(code);
  return codes;
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPHTTPResponseSerializer::serializer() {
  return std::make_shared<SDPHTTPResponseSerializer>();
}

// Only the status codes get a default. The content types stay unset, so a new base serializer
// accepts any type.
SDPHTTPResponseSerializer::SDPHTTPResponseSerializer()
    : acceptableStatusCodes(defaultStatusCodes()) {}

// Runs both checks even when the first fails, so that one error can report both. The return value
// and the error are separate answers: false can come with a null error.
bool SDPHTTPResponseSerializer::validateResponse(const os::net::URLResponsePtr& response,
                                                 const std::optional<os::Data>& data,
                                                 os::ErrorPtr* error) const {
  auto http = os::net::asHTTPResponse(response);
  if (!http) return true;
  bool valid = true;
  os::ErrorPtr validationError;
  if (acceptableContentTypes && !acceptableContentTypes->count(http->MIMEType())) {
    if (data && !data->empty() && http->URL()) {
      std::string text = os::format(
          localizedFormat("Request failed: unacceptable content-type: %@"), http->MIMEType());
      validationError =
          SDPErrorChainingUnderlying(os::Error::make(SDPURLResponseSerializationErrorDomain,
                                                     os::net::kURLErrorCannotDecodeContentData,
                                                     failureUserInfo(text, http, data)),
                                     validationError);
    }
    // Stands outside the inner check, so a wrong type fails validation even with nothing to
    // report. A 200 "text/plain" response without an address gives false and a null error where
    // only JSON types are accepted.
    valid = false;
  }
  // Here the address is part of the condition itself, so a bad status without an address leaves
  // the result of the type check as it was.
  if (acceptableStatusCodes && !acceptableStatusCodes->count(http->statusCode()) && http->URL()) {
    std::string text =
        os::format(localizedFormat("Request failed: %@ (%ld)"),
                   os::net::HTTPURLResponse::localizedStringForStatusCode(http->statusCode()),
                   static_cast<std::int64_t>(http->statusCode()));
    // Coming second makes the status error the outer one. A 404 with an unacceptable type and the
    // body "x" gives the bad-server-response error with the content-type error beneath it, where
    // shouldStopAfterValidation looks for it.
    validationError = SDPErrorChainingUnderlying(
        os::Error::make(SDPURLResponseSerializationErrorDomain, os::net::kURLErrorBadServerResponse,
                        failureUserInfo(text, http, data)),
        validationError);
    valid = false;
  }
  // Written only on failure: after a valid response the caller's pointer still holds whatever it
  // held before.
  if (error && !valid) *error = validationError;
  return valid;
}

// A bad status alone does not stop the parse, so a 500 with a JSON body is still read. A
// content-type error anywhere in the chain does stop it. Without an error pointer the cause cannot
// be known, so any failure stops it.
bool SDPHTTPResponseSerializer::shouldStopAfterValidation(bool valid,
                                                          const os::ErrorPtr* error) const {
  if (valid) return false;
  return !error || SDPErrorChainHasCode(*error, SDPURLResponseSerializationErrorDomain,
                                        os::net::kURLErrorCannotDecodeContentData);
}

os::Value SDPHTTPResponseSerializer::responseObjectForResponse(
    const os::net::URLResponsePtr& response, const std::optional<os::Data>& data,
    os::ErrorPtr* error) const {
  // The result is ignored because the body is returned either way; a caller learns of a rejection
  // from the error alone.
  validateResponse(response, data, error);
  return data ? os::Value(*data) : os::Value();
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPHTTPResponseSerializer::makeEmpty() const {
  return std::make_shared<SDPHTTPResponseSerializer>();
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPHTTPResponseSerializer::copy() const {
  auto copy = makeEmpty();
  // Compares the exact class name, so a subclass that comes through here keeps the defaults
  // makeEmpty gave it.
  if (className() == "SDPHTTPResponseSerializer") {
    copy->acceptableStatusCodes = acceptableStatusCodes;
    copy->acceptableContentTypes = acceptableContentTypes;
  }
  return copy;
}

os::Value SDPHTTPResponseSerializer::archiveValue() const {
  std::vector<std::pair<std::string, os::Value>> fields = {
      {"class", os::Value(className())},
      {"stringEncoding", os::Value(static_cast<std::uint64_t>(stringEncoding))},
  };
  // An unset filter is left out instead of being written as empty, because the two read back
  // differently: a missing key means that anything is accepted, an empty list that nothing is.
  if (acceptableStatusCodes)
    fields.emplace_back("acceptableStatusCodes", statusCodesValue(*acceptableStatusCodes));
  if (acceptableContentTypes) {
    std::vector<os::Value> types(acceptableContentTypes->begin(), acceptableContentTypes->end());
    fields.emplace_back("acceptableContentTypes", os::Value::set(std::move(types)));
  }
  return os::Value::dict(std::move(fields));
}

// Missing keys are not all treated alike: without "stringEncoding" the current value stays, while
// a missing filter clears the default set at creation.
void SDPHTTPResponseSerializer::readArchive(const os::Value& archive) {
  if (archive["stringEncoding"].isNumber())
    stringEncoding = static_cast<std::uint32_t>(archive["stringEncoding"].unsignedValue());
  os::Value codes = archive["acceptableStatusCodes"];
  if (codes.isArray()) {
    StatusCodes set;
    for (const auto& code : codes.items()) set.insert(static_cast<int>(code.integerValue()));
    acceptableStatusCodes = std::move(set);
  } else {
    acceptableStatusCodes.reset();
  }
  os::Value types = archive["acceptableContentTypes"];
  if (types.isSet() || types.isArray()) {
    std::set<std::string> set;
    for (const auto& type : types.items()) set.insert(type.str());
    acceptableContentTypes = std::move(set);
  } else {
    acceptableContentTypes.reset();
  }
}

// The class name has to be read first, since it decides which object reads the rest. A new
// subclass needs its own branch here, or its archives come back as null.
std::shared_ptr<SDPHTTPResponseSerializer> SDPHTTPResponseSerializer::fromArchiveValue(
    const os::Value& archive) {
  std::string name = archive["class"].str();
  std::shared_ptr<SDPHTTPResponseSerializer> serializer;
  if (name == "SDPHTTPResponseSerializer") {
    serializer = std::make_shared<SDPHTTPResponseSerializer>();
  } else if (name == "SDPJSONResponseSerializer") {
    serializer = std::make_shared<SDPJSONResponseSerializer>();
  } else if (name == "SDPXMLParserResponseSerializer") {
    serializer = std::make_shared<SDPXMLParserResponseSerializer>();
  } else if (name == "SDPPropertyListResponseSerializer") {
    serializer = std::make_shared<SDPPropertyListResponseSerializer>();
  } else if (name == "SDPImageResponseSerializer") {
    serializer = std::make_shared<SDPImageResponseSerializer>();
  } else if (name == "SDPCompoundResponseSerializer") {
    serializer = std::make_shared<SDPCompoundResponseSerializer>();
  } else {
    return nullptr;
  }
  // The call is virtual, so a subclass can read the fields it adds from the same archive.
  serializer->readArchive(archive);
  return serializer;
}

/*
 * Builds requests from settings stored on the serializer. requestWithMethod() makes the bare
 * request, copies over the properties that were explicitly set, then passes it to the virtual
 * requestBySerializingRequest(), which adds missing headers and places the parameters in the
 * address or the body. multipartFormRequestWithMethod() takes the same path without parameters and
 * adds them as parts; requestWithMultipartFormRequest() can then write the resulting body stream
 * to a file. Setters affect only requests built afterwards, and copying and archiving carry over
 * just part of the state.
 */
#include "platform/net/SDPHTTPRequestSerializer.h"

#include <algorithm>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/Environment.h"
#include "os/foundation/OutputStream.h"
#include "os/foundation/StringEncoding.h"
#include "os/foundation/StringTransform.h"
#include "platform/net/SDPJSONRequestSerializer.h"
#include "platform/net/SDPPropertyListRequestSerializer.h"
#include "platform/net/SDPQueryStringPair.h"
#include "platform/net/SDPStreamingMultipartFormData.h"

namespace {

// These names are the keys in changed_ and in the if chain of requestWithMethod(). A new property
// needs a constant, an entry in SDPObservedRequestKeyPaths(), a setter that marks it and a branch
// in that chain; without the branch its value is not copied.
constexpr const char* kAllowsCellularAccess = "allowsCellularAccess";
constexpr const char* kCachePolicy = "cachePolicy";
constexpr const char* kHTTPShouldHandleCookies = "HTTPShouldHandleCookies";
constexpr const char* kHTTPShouldUsePipelining = "HTTPShouldUsePipelining";
constexpr const char* kNetworkServiceType = "networkServiceType";
constexpr const char* kTimeoutInterval = "timeoutInterval";

// The cast matters where char is signed: a byte such as 0xC3 would be negative and pass as below
// 0x80.
bool isASCII(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

const std::vector<std::string>& SDPObservedRequestKeyPaths() {
  static const std::vector<std::string> keyPaths = {
      kAllowsCellularAccess,    kCachePolicy,        kHTTPShouldHandleCookies,
      kHTTPShouldUsePipelining, kNetworkServiceType, kTimeoutInterval,
  };
  return keyPaths;
}

std::string SDPDefaultAcceptLanguage() {
  std::vector<std::string> entries;
  std::vector<std::string> languages = os::foundation::Environment::preferredLanguages();
  for (std::size_t i = 0; i < languages.size(); ++i) {
    // Weights fall by 0.1 per language: "en", "fr", "de" give "en;q=1, fr;q=0.9, de;q=0.8".
    float q = 1.0f + static_cast<float>(i) * -0.1f;
    entries.push_back(os::format("%@;q=%0.1g", languages[i], static_cast<double>(q)));
    // Tested after the entry is added, so the one at 0.5 is kept and the list ends at six
    // languages.
    if (q <= 0.5f) break;
  }
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ", ";
    out += entries[i];
  }
  return out;
}

std::string SDPDefaultUserAgent() {
  auto bundle = os::foundation::Bundle::mainBundle();
  os::Value executable = bundle->objectForInfoDictionaryKey(os::foundation::kCFBundleExecutableKey);
  if (executable.isNil())
    executable = bundle->objectForInfoDictionaryKey(os::foundation::kCFBundleIdentifierKey);
  os::Value version =
      bundle->objectForInfoDictionaryKey(os::foundation::kCFBundleShortVersionStringKey);
  if (version.isNil())
    version = bundle->objectForInfoDictionaryKey(os::foundation::kCFBundleVersionKey);
  const os::device::DeviceProfile& device = os::device::DeviceProfile::current();
  std::string agent = os::format("%@/%@ (%@; iOS %@; Scale/%0.2f)", executable, version,
                                 device.model, device.systemVersion, device.scale);
  // Non-ASCII text, for example from the executable's name, is transliterated; if the transform
  // gives nothing, the text stays as it is.
  if (!isASCII(agent)) {
    if (auto ascii = os::foundation::applyingTransform(agent, os::foundation::kTransformToASCII))
      agent = *ascii;
  }
  return agent;
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPHTTPRequestSerializer::serializer() {
  return std::make_shared<SDPHTTPRequestSerializer>();
}

SDPHTTPRequestSerializer::SDPHTTPRequestSerializer()
    : stringEncoding_(static_cast<std::uint32_t>(os::foundation::StringEncoding::UTF8)),
      uriMethods_{"GET", "HEAD", "DELETE"} {
  headers_.set("Accept-Language", SDPDefaultAcceptLanguage());
  headers_.set("User-Agent", SDPDefaultUserAgent());
}

SDPHTTPRequestSerializer::~SDPHTTPRequestSerializer() = default;

// Like the five setters below, stores the value and marks its name, even when the value equals the
// default. Without the mark requestWithMethod() would leave the new request's own setting in
// place.
void SDPHTTPRequestSerializer::setAllowsCellularAccess(bool value) {
  request_.setAllowsCellularAccess(value);
  markChanged(kAllowsCellularAccess);
}
void SDPHTTPRequestSerializer::setCachePolicy(os::net::URLRequestCachePolicy value) {
  request_.setCachePolicy(value);
  markChanged(kCachePolicy);
}
void SDPHTTPRequestSerializer::setHTTPShouldHandleCookies(bool value) {
  request_.setHTTPShouldHandleCookies(value);
  markChanged(kHTTPShouldHandleCookies);
}
void SDPHTTPRequestSerializer::setHTTPShouldUsePipelining(bool value) {
  request_.setHTTPShouldUsePipelining(value);
  markChanged(kHTTPShouldUsePipelining);
}
void SDPHTTPRequestSerializer::setNetworkServiceType(unsigned value) {
  request_.setNetworkServiceType(value);
  markChanged(kNetworkServiceType);
}
void SDPHTTPRequestSerializer::setTimeoutInterval(double value) {
  request_.setTimeoutInterval(value);
  markChanged(kTimeoutInterval);
}

// Concerns defaults only: a request that already has the field keeps its own value. An empty
// string is stored, not treated as removal.
void SDPHTTPRequestSerializer::setValue(std::optional<std::string> value,
                                        const std::string& field) {
  if (value) {
    headers_.set(field, std::move(*value));
  } else {
    headers_.remove(field);
  }
}

std::optional<std::string> SDPHTTPRequestSerializer::valueForHTTPHeaderField(
    const std::string& field) const {
  return headers_.value(field);
}

void SDPHTTPRequestSerializer::setAuthorizationHeaderFieldWithUsername(
    const std::string& username, const std::string& password) {
  std::string credentials = username + ":" + password;
  os::crypto::Base64EncodeOptions options;
  // A header value has to stay on one line, hence the 0. Username "a" and password "b" give "Basic
  // YTpi".
  options.lineLength = 0;
  std::string encoded = os::crypto::base64Encode(os::dataFromString(credentials), options);
  headers_.set("Authorization", "Basic " + encoded);
}

void SDPHTTPRequestSerializer::clearAuthorizationHeader() { headers_.remove("Authorization"); }

void SDPHTTPRequestSerializer::setQueryStringSerializationWithStyle(unsigned long style) {
  style_ = style;
  // The block is tested before the style, so it has to go or the new style would have no effect.
  block_ = nullptr;
}

void SDPHTTPRequestSerializer::setQueryStringSerializationWithBlock(
    QueryStringSerialization block) {
  block_ = std::move(block);
}

bool SDPHTTPRequestSerializer::encodesParametersInURI(const std::string& method) const {
  // Only the given method is uppercased: "get" matches "GET", but a lowercase name put into the
  // set would match nothing.
  return uriMethods_.count(os::uppercaseASCII(method)) > 0;
}

std::optional<os::net::URLRequest> SDPHTTPRequestSerializer::requestWithMethod(
    const std::string& method, const std::string& URLString, const os::Value& parameters,
    os::ErrorPtr* error) {
  os::net::URLRequest request(os::URL::parse(URLString));
  request.setHTTPMethod(method);
  for (const std::string& keyPath : SDPObservedRequestKeyPaths()) {
    if (!changed_.count(keyPath)) continue;
    if (keyPath == kAllowsCellularAccess) {
      request.setAllowsCellularAccess(request_.allowsCellularAccess());
    } else if (keyPath == kCachePolicy) {
      request.setCachePolicy(request_.cachePolicy());
    } else if (keyPath == kHTTPShouldHandleCookies) {
      request.setHTTPShouldHandleCookies(request_.HTTPShouldHandleCookies());
    } else if (keyPath == kHTTPShouldUsePipelining) {
      request.setHTTPShouldUsePipelining(request_.HTTPShouldUsePipelining());
    } else if (keyPath == kNetworkServiceType) {
      request.setNetworkServiceType(request_.networkServiceType());
    } else if (keyPath == kTimeoutInterval) {
      request.setTimeoutInterval(request_.timeoutInterval());
    }
  }
  return requestBySerializingRequest(request, parameters, error);
}

os::net::URLRequest SDPHTTPRequestSerializer::requestWithDefaultHeaders(
    const os::net::URLRequest& request) const {
  os::net::URLRequest copy = request;
  for (const auto& [field, value] : headers_.fields()) {
    if (!copy.valueForHTTPHeaderField(field)) copy.setValue(value, field);
  }
  return copy;
}

std::optional<os::net::URLRequest> SDPHTTPRequestSerializer::requestBySerializingRequest(
    const os::net::URLRequest& request, const os::Value& parameters, os::ErrorPtr* error) {
  os::net::URLRequest mutableRequest = requestWithDefaultHeaders(request);
  std::optional<std::string> query;
  if (!parameters.isNil()) {
    if (block_) {
      os::ErrorPtr serializationError;
      // The block sees the caller's request, before default headers are added. Its error alone
      // decides failure; the returned text is then ignored.
      std::string text = block_(request, parameters, &serializationError);
      if (serializationError) {
        if (error) *error = serializationError;
        return std::nullopt;
      }
      query = std::move(text);
    } else if (style_ == SDPQueryStringDefaultStyle) {
      query = SDPQueryStringForParameters(parameters);
    }
  }
  if (encodesParametersInURI(request.HTTPMethod())) {
    if (query && mutableRequest.URL()) {
      const os::URLPtr& url = mutableRequest.URL();
      // An address ending in "?a=1" with the query "b=2" then ends in "?a=1&b=2"; one without a
      // query gets "?b=2".
      std::string text = url->absoluteString() + (url->hasQuery() ? "&" : "?") + *query;
      mutableRequest.setURL(os::URL::parse(text));
    }
  } else {
    // Nil parameters still give these methods an empty body and the form content type.
    if (!query) query = std::string();
    // Checked after the defaults were merged, so a Content-Type set on the serializer also wins
    // over the form type.
    if (!mutableRequest.valueForHTTPHeaderField("Content-Type"))
      mutableRequest.setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
    auto encoded = os::foundation::encodeString(
        *query, static_cast<os::foundation::StringEncoding>(stringEncoding_));
    // Text that the chosen encoding cannot express is sent as the string's own bytes.
    mutableRequest.setHTTPBody(encoded ? *encoded : os::dataFromString(*query));
  }
  return mutableRequest;
}

std::optional<os::net::URLRequest> SDPHTTPRequestSerializer::requestWithWrittenBody(
    const os::net::URLRequest& request, const os::Value& parameters, const std::string& contentType,
    const BodyWriter& writeBody, os::ErrorPtr* error) {
  // The class-qualified call skips virtual dispatch; a subclass override that uses this method
  // would otherwise call itself without end.
  if (encodesParametersInURI(request.HTTPMethod()))
    return SDPHTTPRequestSerializer::requestBySerializingRequest(request, parameters, error);
  os::net::URLRequest mutableRequest = requestWithDefaultHeaders(request);
  if (!parameters.isNil()) {
    if (!mutableRequest.valueForHTTPHeaderField("Content-Type"))
      mutableRequest.setValue(contentType, "Content-Type");
    os::ErrorPtr writeError;
    auto body = writeBody(parameters, &writeError);
    // A failed write still returns a request, with its content type already set, so callers must
    // look at *error and not only at the optional.
    if (body) {
      mutableRequest.setHTTPBody(std::move(*body));
    } else if (error) {
      *error = writeError;
    }
  }
  return mutableRequest;
}

std::optional<os::net::URLRequest> SDPHTTPRequestSerializer::multipartFormRequestWithMethod(
    const std::string& method, const std::string& URLString, const os::Value& parameters,
    const std::function<void(SDPMultipartFormData& formData)>& block, os::ErrorPtr* error) {
  // Nil is passed instead of the parameters: they become parts below and would otherwise also land
  // in the address or the form body.
  auto request = requestWithMethod(method, URLString, os::Value(), error);
  if (!request) return std::nullopt;
  auto formData = std::make_shared<SDPStreamingMultipartFormData>(
      *request, static_cast<std::uint32_t>(os::foundation::StringEncoding::UTF8));
  if (!parameters.isNil()) {
    for (const SDPQueryStringPair& pair : SDPQueryPairsForValue(os::Value(), parameters)) {
      std::optional<os::Data> data;
      // Data goes in byte for byte, null becomes an empty part so that the field name is still
      // sent, and other values are described as text.
      if (pair.value().isData()) {
        data = pair.value().data();
      } else if (pair.value().isNull()) {
        data = os::Data();
      } else {
        std::string text = os::describe(pair.value());
        data = os::foundation::encodeString(
            text, static_cast<os::foundation::StringEncoding>(stringEncoding_));
      }
      // A value that cannot be encoded is skipped without an error, unlike the query text, which
      // falls back to its own bytes.
      if (data) formData->appendPartWithFormData(*data, os::describe(pair.field()));
    }
  }
  if (block) block(*formData);
  return formData->requestByFinalizingMultipartFormData();
}

// The background task consumes the stream taken from the request, so the original request must not
// be sent as well. The file is complete only once the handler has run without an error.
os::net::URLRequest SDPHTTPRequestSerializer::requestWithMultipartFormRequest(
    const os::net::URLRequest& request, const os::URLPtr& fileURL,
    std::function<void(os::ErrorPtr error)> completionHandler) {
  std::shared_ptr<os::foundation::InputStream> input = request.HTTPBodyStream();
  std::string path = fileURL ? fileURL->fileSystemPath() : std::string();
  os::dispatch::globalQueue()->async([input, path, completionHandler] {
    auto output = os::foundation::OutputStream::outputStreamToFileAtPath(path, false);
    os::ErrorPtr error;
    // Both streams are opened before either status is checked; if both fail, the output's error is
    // reported. Without an input stream the loop is skipped, and an output that opened counts as
    // success.
    if (input) input->open();
    output->open();
    if (output->streamStatus() == os::foundation::StreamStatus::Error) {
      error = output->streamError();
    } else if (input && input->streamStatus() == os::foundation::StreamStatus::Error) {
      error = input->streamError();
    }
    std::uint8_t buffer[1024];
    while (!error && input && input->hasBytesAvailable() && output->hasSpaceAvailable()) {
      long read = input->read(buffer, sizeof buffer);
      if (read < 0 || input->streamError()) {
        error = input->streamError();
        // A null error means success to the handler, so a failed read that brings no error of its
        // own gets a generic one. The write below does the same.
        if (!error)
          error = os::Error::withDescription(os::kCocoaErrorDomain, 256,
                                             "The stream could not be read.");
        break;
      }
      long written = read > 0 ? output->write(buffer, static_cast<std::size_t>(read)) : 0;
      if (written < 0 || output->streamError()) {
        error = output->streamError();
        if (!error)
          error = os::Error::withDescription(os::kCocoaErrorDomain, 512,
                                             "The file could not be written.");
        break;
      }
      // Ends the loop when a read yields nothing although the stream still reports bytes;
      // otherwise it could spin forever.
      if (read == 0 && written == 0) break;
    }
    // The breaks above leave only the loop, so both streams are closed before the handler is
    // queued.
    output->close();
    if (input) input->close();
    if (completionHandler) {
      os::dispatch::mainQueue()->async([completionHandler, error] { completionHandler(error); });
    }
  });
  os::net::URLRequest copy = request;
  copy.setHTTPBodyStream(nullptr);
  return copy;
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPHTTPRequestSerializer::makeEmpty() const {
  return std::make_shared<SDPHTTPRequestSerializer>();
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPHTTPRequestSerializer::copy() const {
  // makeEmpty() is virtual so that a subclass can supply its own type here. String encoding,
  // method set and request properties keep a new serializer's values.
  auto copy = makeEmpty();
  // Replaces the constructor's headers as a whole, so a default that was removed stays removed.
  copy->headers_ = headers_;
  copy->style_ = style_;
  copy->block_ = block_;
  return copy;
}

// The block is code and is not archived, so a restored serializer works from its style alone.
os::Value SDPHTTPRequestSerializer::archiveValue() const {
  return os::Value::dict(
      {{"class", os::Value(className())},
       {"mutableHTTPRequestHeaders", headers_.toValue()},
       {"queryStringSerializationStyle", os::Value(static_cast<std::uint64_t>(style_))}});
}

void SDPHTTPRequestSerializer::readArchive(const os::Value& archive) {
  os::Value headers = archive["mutableHTTPRequestHeaders"];
  // Without a header dictionary the constructor's defaults stay; a style that is no number becomes
  // 0, the default style.
  if (headers.isDict()) headers_ = os::net::HTTPHeaderFields::fromValue(headers);
  os::Value style = archive["queryStringSerializationStyle"];
  style_ = style.isNumber() ? static_cast<unsigned long>(style.unsignedValue()) : 0;
}

// The names must equal what className() writes. A new subclass needs a branch here, or its
// archives answer nullptr. readArchive() is virtual, so a subclass can read its own fields too.
std::shared_ptr<SDPHTTPRequestSerializer> SDPHTTPRequestSerializer::fromArchiveValue(
    const os::Value& archive) {
  std::string name = archive["class"].str();
  std::shared_ptr<SDPHTTPRequestSerializer> serializer;
  if (name == "SDPHTTPRequestSerializer") {
    serializer = std::make_shared<SDPHTTPRequestSerializer>();
  } else if (name == "SDPJSONRequestSerializer") {
    serializer = std::make_shared<SDPJSONRequestSerializer>();
  } else if (name == "SDPPropertyListRequestSerializer") {
    serializer = std::make_shared<SDPPropertyListRequestSerializer>();
  } else {
    return nullptr;
  }
  serializer->readArchive(archive);
  return serializer;
}

/*
 * Builds a multipart/form-data request from parts held as data, files or streams. Each append
 * method prepares the part's headers and ends in appendPart, which stamps the part with the shared
 * boundary and encoding and adds it to bodyStream_. After the last part,
 * requestByFinalizingMultipartFormData attaches that stream to the request and sets the matching
 * headers. The boundary is chosen once in the constructor, because the parts and the Content-Type
 * header must carry the same text.
 */
#include "platform/net/SDPStreamingMultipartFormData.h"

#include "os/base/Describe.h"
#include "os/crypto/Random.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/MIMEType.h"
#include "os/net/URLError.h"
#include "platform/net/SDPHTTPRequestSerializer.h"

namespace {

// The reason is both the text to look up in the "SDPNetworking" strings table and the basis of the
// error's failure reason, so changing its wording also changes the lookup key.
os::ErrorPtr badURLError(const char* reason) {
  std::string text =
      os::foundation::Bundle::mainBundle()->localizedStringForKey(reason, "", "SDPNetworking");
  return os::Error::make(SDPURLRequestSerializationErrorDomain, os::net::kURLErrorBadURL,
                         os::Value::dict({{os::kLocalizedFailureReasonErrorKey, os::Value(text)}}));
}

}  // namespace

// Two random 32-bit numbers, each padded to eight hex digits, make the boundary: 0x1A2B and 0xFF
// give "Boundary+00001A2B000000FF".
SDPStreamingMultipartFormData::SDPStreamingMultipartFormData(os::net::URLRequest request,
                                                             std::uint32_t stringEncoding)
    : request_(std::move(request)),
      stringEncoding_(stringEncoding),
      boundary_(os::format("Boundary+%08X%08X", os::crypto::random32(), os::crypto::random32())),
      bodyStream_(std::make_shared<SDPMultipartBodyStream>(stringEncoding)) {}

// Takes the file name and type from the URL: for a file a.png the name is "a.png" and the type
// image/png, while an unknown extension falls back to application/octet-stream. A null URL is
// passed on, so the longer overload reports it.
bool SDPStreamingMultipartFormData::appendPartWithFileURL(const os::URLPtr& fileURL,
                                                          const std::string& name,
                                                          os::ErrorPtr* error) {
  std::string fileName = fileURL ? fileURL->lastPathComponent() : std::string();
  std::string mimeType =
      (fileURL ? os::foundation::preferredMIMETypeForExtension(fileURL->pathExtension())
               : std::nullopt)
          .value_or("application/octet-stream");
  return appendPartWithFileURL(fileURL, name, fileName, mimeType, error);
}

// The checks come before appendPart, so a false return leaves the form without a new part. The
// error is written only when the caller passed a place for it.
bool SDPStreamingMultipartFormData::appendPartWithFileURL(const os::URLPtr& fileURL,
                                                          const std::string& name,
                                                          const std::string& fileName,
                                                          const std::string& mimeType,
                                                          os::ErrorPtr* error) {
  if (!fileURL || !fileURL->isFileURL()) {
    if (error) *error = badURLError("Expected URL to be a file URL");
    return false;
  }
  const auto& files = os::foundation::FileManager::defaultManager();
  std::string path = fileURL->fileSystemPath();
  if (!files.fileExistsAtPath(path)) {
    if (error) *error = badURLError("File URL not reachable.");
    return false;
  }
  os::ErrorPtr attributesError;
  os::Value attributes = files.attributesOfItemAtPath(path, &attributesError);
  // Existence was checked above, but reading the attributes can still fail; the file manager's own
  // error is then handed on.
  if (attributes.isNil()) {
    if (error) *error = attributesError;
    return false;
  }
  os::net::HTTPHeaderFields headers;
  headers.set("Content-Disposition",
              os::format("form-data; name=\"%@\"; filename=\"%@\"", name, fileName));
  headers.set("Content-Type", mimeType);
  // The URL itself becomes the body, so the content is not loaded here. The length is the file's
  // size at the time of this call.
  appendPart(std::move(headers), fileURL, attributes["NSFileSize"].unsignedValue());
  return true;
}

void SDPStreamingMultipartFormData::appendPartWithInputStream(
    std::shared_ptr<os::foundation::InputStream> stream, const std::string& name,
    const std::string& fileName, std::int64_t length, const std::string& mimeType) {
  os::net::HTTPHeaderFields headers;
  headers.set("Content-Disposition",
              os::format("form-data; name=\"%@\"; filename=\"%@\"", name, fileName));
  headers.set("Content-Type", mimeType);
  // A negative length counts as 0; cast directly, -1 would become 18446744073709551615.
  appendPart(std::move(headers), std::move(stream),
             static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)));
}

void SDPStreamingMultipartFormData::appendPartWithFileData(const os::Data& data,
                                                           const std::string& name,
                                                           const std::string& fileName,
                                                           const std::string& mimeType) {
  os::net::HTTPHeaderFields headers;
  headers.set("Content-Disposition",
              os::format("form-data; name=\"%@\"; filename=\"%@\"", name, fileName));
  headers.set("Content-Type", mimeType);
  appendPartWithHeaders(headers, data);
}

// A plain field: with no filename and no Content-Type, the receiver reads it as a form value and
// not as an upload.
void SDPStreamingMultipartFormData::appendPartWithFormData(const os::Data& data,
                                                           const std::string& name) {
  os::net::HTTPHeaderFields headers;
  headers.set("Content-Disposition", os::format("form-data; name=\"%@\"", name));
  appendPartWithHeaders(headers, data);
}

void SDPStreamingMultipartFormData::appendPartWithHeaders(const os::net::HTTPHeaderFields& headers,
                                                          const os::Data& body) {
  appendPart(headers, body, body.size());
}

// The common end of all append methods. The length is taken as given and not compared with the
// body, so the caller has to supply the right one.
void SDPStreamingMultipartFormData::appendPart(os::net::HTTPHeaderFields headers,
                                               SDPHTTPBodyPart::Body body, std::uint64_t length) {
  auto part = std::make_shared<SDPHTTPBodyPart>();
  part->stringEncoding = stringEncoding_;
  part->headers = std::move(headers);
  part->boundary = boundary_;
  part->body = std::move(body);
  part->bodyContentLength = length;
  bodyStream_->appendHTTPBodyPart(std::move(part));
}

// The settings belong to the stream, not to a part, so they can be given before or after parts are
// appended.
void SDPStreamingMultipartFormData::throttleBandwidthWithPacketSize(std::uint64_t numberOfBytes,
                                                                    double delay) {
  bodyStream_->numberOfBytesInPacket = numberOfBytes;
  bodyStream_->delay = delay;
}

os::net::URLRequest SDPStreamingMultipartFormData::requestByFinalizingMultipartFormData() {
  // With no parts the request goes back as it came, without a body stream or multipart headers.
  if (bodyStream_->isEmpty()) return request_;
  // Comes before contentLength() is asked below, so the length is taken with the outer boundaries
  // already set.
  bodyStream_->setInitialAndFinalBoundaries();
  // The stream is shared with this object, not copied, so the returned request reads from the same
  // one.
  request_.setHTTPBodyStream(bodyStream_);
  request_.setValue(os::format("multipart/form-data; boundary=%@", boundary_), "Content-Type");
  request_.setValue(os::format("%llu", static_cast<std::uint64_t>(bodyStream_->contentLength())),
                    "Content-Length");
  return request_;
}

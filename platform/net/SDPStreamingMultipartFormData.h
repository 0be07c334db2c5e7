// SDPStreamingMultipartFormData: the builder of a streamed multipart body;
// the parts go to its body stream, which finalising makes the request's body
// stream with the multipart Content-Type and the Content-Length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/net/URLRequest.h"
#include "platform/net/SDPMultipartBodyStream.h"
#include "platform/net/SDPMultipartFormData.h"

class SDPStreamingMultipartFormData : public SDPMultipartFormData {
 public:
  // A fresh boundary "Boundary+" and 16 upper-case hex digits.
  SDPStreamingMultipartFormData(os::net::URLRequest request, std::uint32_t stringEncoding);

  const os::net::URLRequest& request() const { return request_; }
  const std::string& boundary() const { return boundary_; }
  void setBoundary(std::string boundary) { boundary_ = std::move(boundary); }
  const SDPMultipartBodyStreamPtr& bodyStream() const { return bodyStream_; }

  bool appendPartWithFileURL(const os::URLPtr& fileURL, const std::string& name,
                             os::ErrorPtr* error) override;
  bool appendPartWithFileURL(const os::URLPtr& fileURL, const std::string& name,
                             const std::string& fileName, const std::string& mimeType,
                             os::ErrorPtr* error) override;
  void appendPartWithInputStream(std::shared_ptr<os::foundation::InputStream> stream,
                                 const std::string& name, const std::string& fileName,
                                 std::int64_t length, const std::string& mimeType) override;
  void appendPartWithFileData(const os::Data& data, const std::string& name,
                              const std::string& fileName, const std::string& mimeType) override;
  void appendPartWithFormData(const os::Data& data, const std::string& name) override;
  void appendPartWithHeaders(const os::net::HTTPHeaderFields& headers,
                             const os::Data& body) override;
  void throttleBandwidthWithPacketSize(std::uint64_t numberOfBytes, double delay) override;

  // The request unchanged without parts; else with the body stream,
  // "multipart/form-data; boundary=..." and the Content-Length.
  os::net::URLRequest requestByFinalizingMultipartFormData();

 private:
  void appendPart(os::net::HTTPHeaderFields headers, SDPHTTPBodyPart::Body body,
                  std::uint64_t length);

  os::net::URLRequest request_;
  std::uint32_t stringEncoding_;
  std::string boundary_;
  SDPMultipartBodyStreamPtr bodyStream_;
};

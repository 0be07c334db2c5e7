// SDPMultipartFormData: what a multipart body-construction block is given
// to append parts with (the builder is SDPStreamingMultipartFormData).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/foundation/InputStream.h"
#include "os/net/HTTPHeaderFields.h"

class SDPMultipartFormData {
 public:
  virtual ~SDPMultipartFormData() = default;

  // A file part named after the file, its MIME type from the extension
  // ("application/octet-stream" when unknown).
  virtual bool appendPartWithFileURL(const os::URLPtr& fileURL, const std::string& name,
                                     os::ErrorPtr* error) = 0;
  // false with *error (and no part) for an address that is not a file
  // address, a file that cannot be reached, or attributes that cannot be read.
  virtual bool appendPartWithFileURL(const os::URLPtr& fileURL, const std::string& name,
                                     const std::string& fileName, const std::string& mimeType,
                                     os::ErrorPtr* error) = 0;
  virtual void appendPartWithInputStream(std::shared_ptr<os::foundation::InputStream> stream,
                                         const std::string& name, const std::string& fileName,
                                         std::int64_t length, const std::string& mimeType) = 0;
  virtual void appendPartWithFileData(const os::Data& data, const std::string& name,
                                      const std::string& fileName, const std::string& mimeType) = 0;
  virtual void appendPartWithFormData(const os::Data& data, const std::string& name) = 0;
  virtual void appendPartWithHeaders(const os::net::HTTPHeaderFields& headers,
                                     const os::Data& body) = 0;
  // At most numberOfBytes per read of the body, and a pause of delay seconds
  // after each part read.
  virtual void throttleBandwidthWithPacketSize(std::uint64_t numberOfBytes, double delay) = 0;
};

// SDPMultipartBodyStream: the input stream the transport reads a multipart
// body from: the parts one after the other, at most numberOfBytesInPacket
// bytes per read, with an optional pause after each part read (bandwidth
// throttling). Read from one thread at a time (the transport's).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "os/foundation/InputStream.h"
#include "platform/net/SDPHTTPBodyPart.h"

class SDPMultipartBodyStream : public os::foundation::InputStream {
 public:
  explicit SDPMultipartBodyStream(std::uint32_t stringEncoding);

  std::uint64_t numberOfBytesInPacket = std::numeric_limits<std::int64_t>::max();
  double delay = 0;  // seconds slept after each part read

  void appendHTTPBodyPart(SDPHTTPBodyPartPtr part) { parts_.push_back(std::move(part)); }
  const std::vector<SDPHTTPBodyPartPtr>& HTTPBodyParts() const { return parts_; }
  bool isEmpty() const { return parts_.empty(); }
  // The first part gets the initial boundary, the last the final one.
  void setInitialAndFinalBoundaries();
  std::uint64_t contentLength() const;
  std::uint32_t stringEncoding() const { return stringEncoding_; }

  void open() override;
  void close() override;
  // A read that fails before any byte of it answers −1 (0 would read as the
  // end and the body would go out truncated as if complete); one that fails
  // after some bytes answers them, and the next read answers −1. The part's
  // error is kept in streamError().
  long read(std::uint8_t* buffer, std::size_t maxLength) override;
  bool hasBytesAvailable() const override;
  // A new stream of the same encoding over copies of the parts.
  std::shared_ptr<os::foundation::InputStream> copyStream() const override;

  std::string className() const override { return "SDPMultipartBodyStream"; }

 private:
  std::uint32_t stringEncoding_;
  std::vector<SDPHTTPBodyPartPtr> parts_;
  std::size_t nextPart_ = 0;
  SDPHTTPBodyPartPtr current_;
};

using SDPMultipartBodyStreamPtr = std::shared_ptr<SDPMultipartBodyStream>;

// SDPHTTPBodyPart: one part of a multipart body, read out in four phases:
//
//   1 boundary       "--B\r\n" for the first part, "\r\n--B\r\n" for the others
//   2 headers        "Name: value\r\n" per header in the map's order, then "\r\n"
//   3 body           the body's own stream (data, a file, a caller's stream),
//                    opened on entering the phase and closed on leaving it
//   4 final boundary "\r\n--B--\r\n" for the last part, nothing for the others
//
// phase_ says where the part is and phaseReadOffset_ how much of that phase's
// text has been read. Phase changes run on the reading thread (the
// transport's), so an upload awaited on the main thread never waits for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "os/base/Data.h"
#include "os/base/URL.h"
#include "os/foundation/InputStream.h"
#include "os/net/HTTPHeaderFields.h"

enum SDPBodyPartPhase : std::int32_t {
  SDPEncapsulationBoundaryPhase = 1,
  SDPHeaderPhase = 2,
  SDPBodyPhase = 3,
  SDPFinalBoundaryPhase = 4,
};

class SDPHTTPBodyPart {
 public:
  // Data, a file address, a stream, or nothing (read as empty).
  using Body = std::variant<std::monostate, os::Data, os::URLPtr,
                            std::shared_ptr<os::foundation::InputStream>>;

  SDPHTTPBodyPart();

  std::uint32_t stringEncoding = 4;  // UTF-8
  os::net::HTTPHeaderFields headers;
  std::string boundary;
  Body body;
  std::uint64_t bodyContentLength = 0;
  bool hasInitialBoundary = false;
  bool hasFinalBoundary = false;

  SDPBodyPartPhase phase() const { return phase_; }
  // The stream over the body, made on first use.
  std::shared_ptr<os::foundation::InputStream> inputStream();
  std::string stringForHeaders() const;
  // The bytes of the boundary, headers and final boundary texts plus
  // bodyContentLength.
  std::uint64_t contentLength() const;
  // In phase 4, or while the body stream has not come to its end (or has
  // failed, so that the failure is read).
  bool hasBytesAvailable();
  // Up to length bytes through as many phases as fit: the count, or −1 when
  // the body stream fails.
  long read(std::uint8_t* buffer, std::size_t length);
  // A new part with the same encoding, headers, body, length and boundary, at
  // phase 1 and without a stream.
  std::shared_ptr<SDPHTTPBodyPart> copy() const;

 private:
  std::string boundaryText() const;
  std::string finalBoundaryText() const;
  long readData(const std::string& text, std::uint8_t* buffer, std::size_t length);
  void transitionToNextPhase();

  SDPBodyPartPhase phase_ = static_cast<SDPBodyPartPhase>(0);  // before init
  std::shared_ptr<os::foundation::InputStream> inputStream_;
  std::size_t phaseReadOffset_ = 0;
};

using SDPHTTPBodyPartPtr = std::shared_ptr<SDPHTTPBodyPart>;

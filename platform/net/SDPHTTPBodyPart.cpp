/*
 * Streams one multipart part through a small state machine that read() drives and
 * transitionToNextPhase() advances. The boundary and header texts are rebuilt on each read and
 * resumed at phaseReadOffset_, so boundary, headers and the two flags must not change once reading
 * has begun. contentLength() adds up the same texts and matches the bytes read only if
 * bodyContentLength is the body's true size.
 */
#include "platform/net/SDPHTTPBodyPart.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kCRLF = "\r\n";

}  // namespace

SDPHTTPBodyPart::SDPHTTPBodyPart() { transitionToNextPhase(); }

std::shared_ptr<os::foundation::InputStream> SDPHTTPBodyPart::inputStream() {
  // One cached stream serves open, read, status and close; a body assigned after the first call is
  // not picked up.
  if (inputStream_) return inputStream_;
  if (const auto* data = std::get_if<os::Data>(&body)) {
    inputStream_ = os::foundation::InputStream::inputStreamWithData(*data);
  } else if (const auto* url = std::get_if<os::URLPtr>(&body); url && *url) {
    inputStream_ = os::foundation::InputStream::inputStreamWithFileAtPath((*url)->fileSystemPath());
  } else if (const auto* stream = std::get_if<std::shared_ptr<os::foundation::InputStream>>(&body);
             stream && *stream) {
    inputStream_ = *stream;
  } else {
    inputStream_ = os::foundation::InputStream::inputStreamWithData(os::Data());
  }
  return inputStream_;
}

std::string SDPHTTPBodyPart::boundaryText() const {
  return hasInitialBoundary ? "--" + boundary + kCRLF
                            : std::string(kCRLF) + "--" + boundary + kCRLF;
}

std::string SDPHTTPBodyPart::finalBoundaryText() const {
  return hasFinalBoundary ? std::string(kCRLF) + "--" + boundary + "--" + kCRLF : std::string();
}

std::string SDPHTTPBodyPart::stringForHeaders() const {
  std::string text;
  for (const auto& [name, value] : headers.fields()) text += name + ": " + value + kCRLF;
  text += kCRLF;
  return text;
}

std::uint64_t SDPHTTPBodyPart::contentLength() const {
  // With boundary "B", both flags set, no headers and a 3-byte body: 5 + 2 + 3 + 9 = 19.
  return boundaryText().size() + stringForHeaders().size() + bodyContentLength +
         finalBoundaryText().size();
}

bool SDPHTTPBodyPart::hasBytesAvailable() {
  if (phase_ == SDPFinalBoundaryPhase) return true;
  // A failed stream still has its failure to report: the next read answers
  // −1 rather than the part being skipped.
  os::foundation::StreamStatus status = inputStream()->streamStatus();
  return status < os::foundation::StreamStatus::AtEnd ||
         status == os::foundation::StreamStatus::Error;
}

long SDPHTTPBodyPart::read(std::uint8_t* buffer, std::size_t length) {
  std::size_t total = 0;
  if (phase_ == SDPEncapsulationBoundaryPhase)
    total += static_cast<std::size_t>(readData(boundaryText(), buffer, length));
  if (phase_ == SDPHeaderPhase)
    total += static_cast<std::size_t>(readData(stringForHeaders(), buffer + total, length - total));
  // The body stream is read once per call, so a short count does not mean that the part is done.
  if (phase_ == SDPBodyPhase) {
    long n = inputStream()->read(buffer + total, length - total);
    if (n == -1) return -1;
    total += static_cast<std::size_t>(n);
    if (inputStream()->streamStatus() >= os::foundation::StreamStatus::AtEnd)
      transitionToNextPhase();
  }
  if (phase_ == SDPFinalBoundaryPhase)
    total +=
        static_cast<std::size_t>(readData(finalBoundaryText(), buffer + total, length - total));
  return static_cast<long>(total);
}

long SDPHTTPBodyPart::readData(const std::string& text, std::uint8_t* buffer, std::size_t length) {
  // "--B\r\n" is 5 bytes: with length 3 the first call copies 3 and keeps the phase, the next
  // copies 2 and moves on. An empty text moves on at once, which is how a part without final
  // boundary leaves phase 4.
  std::size_t left = text.size() - std::min(phaseReadOffset_, text.size());
  std::size_t n = std::min(left, length);
  if (n > 0) std::memcpy(buffer, text.data() + phaseReadOffset_, n);
  phaseReadOffset_ += n;
  if (phaseReadOffset_ >= text.size()) transitionToNextPhase();
  return static_cast<long>(n);
}

void SDPHTTPBodyPart::transitionToNextPhase() {
  switch (phase_) {
    case SDPEncapsulationBoundaryPhase:
      phase_ = SDPHeaderPhase;
      break;
    case SDPHeaderPhase:
      inputStream()->open();
      phase_ = SDPBodyPhase;
      break;
    case SDPBodyPhase:
      inputStream()->close();
      phase_ = SDPFinalBoundaryPhase;
      break;
    case SDPFinalBoundaryPhase:
    default:
      // Also reached from the constructor, where phase_ is 0. After the last phase the stream is
      // already closed, so hasBytesAvailable() answers false and the part is not sent twice.
      phase_ = SDPEncapsulationBoundaryPhase;
      break;
  }
  phaseReadOffset_ = 0;
}

// The boundary flags stay false in the copy, and a stream body is shared with the original.
std::shared_ptr<SDPHTTPBodyPart> SDPHTTPBodyPart::copy() const {
  auto part = std::make_shared<SDPHTTPBodyPart>();
  part->stringEncoding = stringEncoding;
  part->headers = headers;
  part->body = body;
  part->bodyContentLength = bodyContentLength;
  part->boundary = boundary;
  return part;
}

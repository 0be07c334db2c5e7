/*
 * Presents a list of body parts as one continuous input stream. open() marks the boundaries and
 * rewinds to the first part; read() then drains current_ and moves on through nextPart_ until the
 * list or the caller's limit runs out. Parts are to be appended before open(), because the
 * boundary marks depend on which part is first and which is last.
 */
#include "platform/net/SDPMultipartBodyStream.h"

#include <algorithm>
#include <chrono>
#include <thread>

using os::foundation::StreamStatus;

SDPMultipartBodyStream::SDPMultipartBodyStream(std::uint32_t stringEncoding)
    : stringEncoding_(stringEncoding) {}

void SDPMultipartBodyStream::setInitialAndFinalBoundaries() {
  if (parts_.empty()) return;
  // Old marks are cleared first, because a part that used to be last may now have others after it.
  // A single part is both front and back and gets both marks.
  for (const auto& part : parts_) {
    part->hasInitialBoundary = false;
    part->hasFinalBoundary = false;
  }
  parts_.front()->hasInitialBoundary = true;
  parts_.back()->hasFinalBoundary = true;
}

std::uint64_t SDPMultipartBodyStream::contentLength() const {
  std::uint64_t length = 0;
  for (const auto& part : parts_) length += part->contentLength();
  return length;
}

void SDPMultipartBodyStream::open() {
  // Opening an already open stream changes nothing, so a read in progress keeps its place.
  if (streamStatus() == StreamStatus::Open) return;
  setStreamStatus(StreamStatus::Open);
  setInitialAndFinalBoundaries();
  nextPart_ = 0;
  current_.reset();
}

void SDPMultipartBodyStream::close() { setStreamStatus(StreamStatus::Closed); }

bool SDPMultipartBodyStream::hasBytesAvailable() const {
  // Says only that the stream is open, not that bytes remain; the end shows when read() answers 0.
  return streamStatus() == StreamStatus::Open;
}

long SDPMultipartBodyStream::read(std::uint8_t* buffer, std::size_t maxLength) {
  if (streamStatus() == StreamStatus::Closed) return 0;
  if (streamStatus() != StreamStatus::Open || !buffer) return -1;
  // The smaller limit wins: a buffer of 32768 bytes with a packet size of 16384 is filled to 16384
  // at most.
  std::size_t limit =
      static_cast<std::size_t>(std::min<std::uint64_t>(maxLength, numberOfBytesInPacket));
  std::size_t total = 0;
  while (total < limit) {
    // Also taken on the first read, when current_ is still null. A part with nothing to give is
    // passed over by the next turn of the loop, so one read can span several parts.
    if (!current_ || !current_->hasBytesAvailable()) {
      if (nextPart_ >= parts_.size()) break;
      current_ = parts_[nextPart_++];
      continue;
    }
    long n = current_->read(buffer + total, limit - total);
    if (n == -1) {
      setStreamError(current_->inputStream()->streamError());
      // With 40 bytes already copied when a part fails, the answer is 40, so those bytes are not
      // lost.
      return total == 0 ? -1 : static_cast<long>(total);
    }
    total += static_cast<std::size_t>(n);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    // A body stream that answers nothing without coming to its end would
    // keep this loop turning: hand back what there is.
    if (n == 0 && current_->hasBytesAvailable()) break;
  }
  return static_cast<long>(total);
}

std::shared_ptr<os::foundation::InputStream> SDPMultipartBodyStream::copyStream() const {
  auto copy = std::make_shared<SDPMultipartBodyStream>(stringEncoding_);
  for (const auto& part : parts_) copy->appendHTTPBodyPart(part->copy());
  copy->setInitialAndFinalBoundaries();
  return copy;
}

/*
 * Reads bytes in order from either a file or a block of memory, with fromFile_ choosing the
 * source. The factories only record that source; open must come before read, and status_ then
 * governs what each call may do. Reaching the end, failing and closing are all final, because open
 * acts only on a stream never opened.
 */
#include "os/foundation/InputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace os::foundation {

std::shared_ptr<InputStream> InputStream::inputStreamWithFileAtPath(std::string path) {
  std::shared_ptr<InputStream> s(new InputStream());
  s->path_ = std::move(path);
  s->fromFile_ = true;
  s->plain_ = true;
  return s;
}

std::shared_ptr<InputStream> InputStream::inputStreamWithData(Data data) {
  std::shared_ptr<InputStream> s(new InputStream());
  s->data_ = std::move(data);
  s->plain_ = true;
  return s;
}

InputStream::~InputStream() {
  if (file_) std::fclose(file_);
}

void InputStream::scheduleInRunLoop(const os::dispatch::RunLoopPtr& runLoop,
                                    const std::string& mode) {
  runLoop_ = runLoop;
  runLoopMode_ = mode;
}

void InputStream::removeFromRunLoop(const os::dispatch::RunLoopPtr& runLoop,
                                    const std::string& mode) {
  // Both the loop and the mode must match the last scheduling; otherwise it stays in place.
  if (runLoop_.lock() == runLoop && runLoopMode_ == mode) runLoop_.reset();
}

std::shared_ptr<InputStream> InputStream::copyStream() const {
  if (!plain_) return nullptr;  // a subclass that does not say how
  // Copies start from the source, not from the current position. A file copy opens the path anew,
  // so it sees the file as it is then.
  if (fromFile_) return inputStreamWithFileAtPath(path_);
  return inputStreamWithData(data_);
}

void InputStream::open() {
  if (status_ != StreamStatus::NotOpen) return;
  if (fromFile_) {
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_) {
      int e = errno;
      error_ = Error::withDescription(kPOSIXErrorDomain, e, std::strerror(e));
      status_ = StreamStatus::Error;
      return;
    }
  }
  status_ = StreamStatus::Open;
}

long InputStream::read(std::uint8_t* buffer, std::size_t maxLength) {
  if (status_ == StreamStatus::AtEnd) return 0;
  if (status_ != StreamStatus::Open || !buffer) return -1;
  if (maxLength == 0) return 0;
  if (!fromFile_) {
    std::size_t n = std::min(maxLength, data_.size() - offset_);
    if (n > 0) std::memcpy(buffer, data_.data() + offset_, n);
    offset_ += n;
    // The end is noted only by a read that finds nothing, so the read delivering the last bytes
    // leaves the stream open.
    if (n == 0) status_ = StreamStatus::AtEnd;
    return static_cast<long>(n);
  }
  std::size_t n = std::fread(buffer, 1, maxLength, file_);
  if (n == 0) {
    // fread returns 0 both at the end and on failure; ferror tells them apart.
    if (std::ferror(file_)) {
      int e = errno;
      error_ = Error::withDescription(kPOSIXErrorDomain, e, std::strerror(e));
      status_ = StreamStatus::Error;
      return -1;
    }
    status_ = StreamStatus::AtEnd;
  }
  return static_cast<long>(n);
}

bool InputStream::hasBytesAvailable() const {
  if (status_ != StreamStatus::Open) return false;
  if (!fromFile_) return offset_ < data_.size();
  // The end flag is set only once a read has hit the end, so this can be true when the next read
  // returns 0.
  return !std::feof(file_);
}

void InputStream::close() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // A failed stream keeps its Error status, and one never opened can still be opened later.
  if (status_ != StreamStatus::NotOpen && status_ != StreamStatus::Error)
    status_ = StreamStatus::Closed;
}

}  // namespace os::foundation

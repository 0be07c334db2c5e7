/*
 * Writes bytes to memory or to a stdio file, as chosen by the factory that made the stream. The
 * status gates each step: writing needs an open stream, and one that has been closed or has failed
 * cannot be opened again.
 */
#include "os/foundation/OutputStream.h"

#include <cerrno>
#include <cstring>

namespace os::foundation {

std::shared_ptr<OutputStream> OutputStream::outputStreamToMemory() {
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<OutputStream>(new OutputStream());
}

std::shared_ptr<OutputStream> OutputStream::outputStreamToFileAtPath(std::string path,
                                                                     bool append) {
  std::shared_ptr<OutputStream> s(new OutputStream());
  s->path_ = std::move(path);
  s->toFile_ = true;
  s->append_ = append;
  return s;
}

OutputStream::~OutputStream() { close(); }

void OutputStream::open() {
  if (status_ != StreamStatus::NotOpen) return;
  if (toFile_) {
    file_ = std::fopen(path_.c_str(), append_ ? "ab" : "wb");
    if (!file_) {
      int e = errno;
      error_ = Error::withDescription(kPOSIXErrorDomain, e, std::strerror(e));
      status_ = StreamStatus::Error;
      return;
    }
  }
  status_ = StreamStatus::Open;
}

long OutputStream::write(const std::uint8_t* buffer, std::size_t length) {
  if (status_ != StreamStatus::Open || (!buffer && length > 0)) return -1;
  if (!toFile_) {
    memory_.insert(memory_.end(), buffer, buffer + length);
    return static_cast<long>(length);
  }
  std::size_t n = std::fwrite(buffer, 1, length, file_);
  // Flushing here makes a buffered write error show in this call. After -1, part of the bytes may
  // already be in the file.
  if (n < length || std::fflush(file_) != 0) {
    int e = errno;
    error_ = Error::withDescription(kPOSIXErrorDomain, e, std::strerror(e));
    status_ = StreamStatus::Error;
    return -1;
  }
  return static_cast<long>(n);
}

void OutputStream::close() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Error is kept so the failure can still be read after closing.
  if (status_ != StreamStatus::NotOpen && status_ != StreamStatus::Error)
    status_ = StreamStatus::Closed;
}

}  // namespace os::foundation

// os::foundation::OutputStream: a writable byte stream to a file or to
// memory (NSOutputStream, the synchronous part).
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/foundation/InputStream.h"

namespace os::foundation {

class OutputStream : public os::Object {
 public:
  static std::shared_ptr<OutputStream> outputStreamToMemory();
  // append: add to an existing file instead of replacing it.
  static std::shared_ptr<OutputStream> outputStreamToFileAtPath(std::string path, bool append);
  ~OutputStream() override;

  std::string className() const override { return "NSOutputStream"; }

  void open();
  // Writes length bytes: the count written, or -1 on an error or when the
  // stream is not open.
  long write(const std::uint8_t* buffer, std::size_t length);
  bool hasSpaceAvailable() const { return status_ == StreamStatus::Open; }
  void close();
  StreamStatus streamStatus() const { return status_; }
  ErrorPtr streamError() const { return error_; }
  // What a memory stream holds so far (NSStreamDataWrittenToMemoryStreamKey).
  Data dataWrittenToMemory() const { return memory_; }

 private:
  OutputStream() = default;
  std::string path_;
  bool toFile_ = false;
  bool append_ = false;
  Data memory_;
  std::FILE* file_ = nullptr;
  StreamStatus status_ = StreamStatus::NotOpen;
  ErrorPtr error_;
};

}  // namespace os::foundation

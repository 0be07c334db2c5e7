// os::foundation::InputStream: a readable byte stream on a file or on data
// (NSInputStream, the synchronous part).
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"

namespace os::foundation {

enum class StreamStatus { NotOpen = 0, Opening, Open, Reading, Writing, AtEnd, Closed, Error };

class InputStream : public os::Object {
 public:
  static std::shared_ptr<InputStream> inputStreamWithFileAtPath(std::string path);
  static std::shared_ptr<InputStream> inputStreamWithData(Data data);
  ~InputStream() override;

  std::string className() const override { return "NSInputStream"; }

  // Opens the file (a missing file puts the stream in the error status).
  void open();
  // Up to maxLength bytes into buffer: the count read, 0 at the end, -1 on
  // an error or when the stream is not open.
  long read(std::uint8_t* buffer, std::size_t maxLength);
  bool hasBytesAvailable() const;
  void close();
  StreamStatus streamStatus() const { return status_; }
  ErrorPtr streamError() const { return error_; }

 private:
  InputStream() = default;
  std::string path_;
  bool fromFile_ = false;
  Data data_;
  std::size_t offset_ = 0;
  std::FILE* file_ = nullptr;
  StreamStatus status_ = StreamStatus::NotOpen;
  ErrorPtr error_;
};

}  // namespace os::foundation

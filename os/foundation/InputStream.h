// os::foundation::InputStream: a readable byte stream on a file or on data
// (NSInputStream, the synchronous part), and the base of streams of the
// system's own kinds: a subclass overrides the operations (all virtual) and
// goes wherever an input stream goes, a request's body stream included.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/dispatch/RunLoop.h"

namespace os::foundation {

enum class StreamStatus { NotOpen = 0, Opening, Open, Reading, Writing, AtEnd, Closed, Error };

class InputStream : public os::Object {
 public:
  static std::shared_ptr<InputStream> inputStreamWithFileAtPath(std::string path);
  static std::shared_ptr<InputStream> inputStreamWithData(Data data);
  ~InputStream() override;

  std::string className() const override { return "NSInputStream"; }

  // Opens the file (a missing file puts the stream in the error status).
  virtual void open();
  // Up to maxLength bytes into buffer: the count read, 0 at the end, -1 on
  // an error or when the stream is not open. A reader takes 0 as the end of
  // the stream, so a stream that fails answers -1, never 0.
  virtual long read(std::uint8_t* buffer, std::size_t maxLength);
  virtual bool hasBytesAvailable() const;
  virtual void close();
  virtual StreamStatus streamStatus() const { return status_; }
  virtual ErrorPtr streamError() const { return error_; }

  // Run-loop scheduling (scheduleInRunLoop:forMode:): the streams here are
  // read synchronously and deliver no events, so these only remember where
  // the stream is scheduled.
  virtual void scheduleInRunLoop(const os::dispatch::RunLoopPtr& runLoop, const std::string& mode);
  virtual void removeFromRunLoop(const os::dispatch::RunLoopPtr& runLoop, const std::string& mode);
  os::dispatch::RunLoopPtr scheduledRunLoop() const { return runLoop_.lock(); }

  // A new, unopened stream over the same bytes from the start (NSCopying,
  // for the streams that have it); nullptr for a stream that cannot be read
  // again. Data and file streams can.
  virtual std::shared_ptr<InputStream> copyStream() const;

 protected:
  // For subclasses: a stream over nothing, not open.
  InputStream() = default;
  // Subclasses keep their status and error here or override the accessors.
  void setStreamStatus(StreamStatus status) { status_ = status; }
  void setStreamError(ErrorPtr error) { error_ = std::move(error); }

 private:
  std::weak_ptr<os::dispatch::RunLoop> runLoop_;
  std::string runLoopMode_;
  std::string path_;
  bool fromFile_ = false;
  bool plain_ = false;  // made by a factory here, not a subclass
  Data data_;
  std::size_t offset_ = 0;
  std::FILE* file_ = nullptr;
  StreamStatus status_ = StreamStatus::NotOpen;
  ErrorPtr error_;
};

}  // namespace os::foundation

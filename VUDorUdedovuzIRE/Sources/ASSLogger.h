// ASSLogger: the security SDK's own error log. Lines
// "<yyyyMMdHHmmss>,<message>,<tid,zurav>,<bundle id>;" go into one file per
// local day, Library/errorlog/ASSErrorLog<yyyyMMdd>.log, at most 51200 bytes
// (a line that would pass the cap replaces the day's file). An upload, only
// over Wi-Fi, sends the newest finished day (never today's) to the gateway,
// deletes it when the gateway answers exactly "{"success":true}", and
// deletes older days unsent. Only day files ("ASSErrorLog" + 8 digits +
// ".log") take part: anything else in the folder (the temporary file of an
// interrupted write, say) is neither sent nor deleted. All file work runs on
// the logger's own serial queue, in the order asked.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/dispatch/OperationQueue.h"

class ASSLogger {
 public:
  static constexpr std::size_t kMaxFileSize = 51200;
  static constexpr const char* kFolder = "/errorlog";
  static constexpr const char* kPrefix = "ASSErrorLog";

  static ASSLogger& sharedInstance();

  void initializeWithArgs(const os::Value& args);
  static std::string limitedLengthString(const std::string& text);
  void addLogWithMessage(const std::string& message);
  void internal_addLog(const std::string& message);
  static std::string getCurrentFileName(double secondsSince1970);
  // "ASSErrorLog" followed by exactly 8 digits and ".log".
  static bool isDayFileName(std::string_view name);
  void addLogWithMessage(const std::string& message, const std::string& fileName);
  os::Data generateMessage(const std::string& message) const;
  void uploadLog();
  void uploadLogCertified();
  static std::optional<std::string> generateJsonMessage(const std::optional<std::string>& text);

  std::optional<std::string> loggerInfo() const;
  const os::dispatch::OperationQueuePtr& queue() const { return queue_; }
  // Waits for the queued file work (tests).
  void waitUntilIdle();
  // Drops the process's logger (tests: a new launch).
  static void resetForTesting();

  ASSLogger();

 private:
  os::dispatch::OperationQueuePtr queue_;
  mutable std::mutex mutex_;
  std::optional<std::string> loggerInfo_;
};

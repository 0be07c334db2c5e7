// VZPTrackManager: the error log of the running payment transaction and the
// upload of the logs of finished ones.
//
// LIFECYCLE
//   start    transactionWillStart: a record unless one runs; crash capture
//            on; uploadLogAll on a global queue (files left by earlier
//            transactions, newest first)
//   entries  onTrack{Biz,Net,Cra}Error / onTrackWarn: lost without a
//            record; a crash entry writes the record at once (storeToLocal)
//   finish   transactionDidFinish: the record ends and crash capture goes
//            off at once, on the caller's thread (so a transaction started
//            right after, even from the finished one's completion block,
//            has its own); a record with errors is then stored and sent on a
//            global queue
//   upload   uploadLogFile: at most 20 in flight (a file coming while 21 or
//            more are in flight is deleted), the log request through the
//            shared facade's processor (processLog), and on its reply the
//            name leaves the in-flight list; "result" true deletes the file,
//            anything else keeps it for the next start
//
// One recursive lock guards the running record, its chain and uploadTasks;
// it is held around each file of uploadLogAll, the whole of uploadLogFile
// and removeUploadedFiles, and around storing. Every change of the record
// also hands the crash capture what its signal path writes. No block of
// another component is called under it except the processor's processLog,
// which returns at once.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "paysdk/VZPTrackManagerInterface.h"

class VZPErrorTrack;
class VZPTrackModel;

inline constexpr std::size_t kVZPMaxUploadsInFlight = 20;

class VZPTrackManager : public VZPTrackManagerInterface,
                        public std::enable_shared_from_this<VZPTrackManager> {
 public:
  // The one instance (made once, thread-safe). The application installs it
  // as VZPTrackManagerInterface::shared at launch.
  static std::shared_ptr<VZPTrackManager> shared();
  // A fresh manager (tests: a new process).
  static std::shared_ptr<VZPTrackManager> make();

  void transactionWillStart(const std::string& orderStr) override;
  void transactionDidFinish() override;
  void onTrackBizError(const std::string& code, const std::string& detail) override;
  void onTrackNetError(const std::string& code, const std::string& detail) override;
  void onTrackCraError(const std::string& code, const std::optional<std::string>& detail) override;
  void onTrackWarn(const std::string& code, const std::string& detail) override;
  void onErrorTrack(const std::shared_ptr<VZPErrorTrack>& track);

  void uploadLogAll();
  void uploadLogFile(const std::string& fileName);
  bool uploadTrack(const std::string& fileName);
  void removeUploadedFiles(const std::string& fileName, bool succ);
  std::optional<std::string> storeToLocal();
  void removeLogFile(const std::string& fileName);

  // {"data": {"api_name": "/sdk/log", "api_version": "1.0.0", "params":
  // {"log_v": "1.0"}}} as JSON.
  static std::optional<os::Data> protoData();

  // A copy of the running record (nullptr between transactions).
  std::shared_ptr<VZPTrackModel> currentLog() const;
  std::vector<std::string> uploadTasks() const;

 private:
  VZPTrackManager() = default;
  void addLocked(const std::shared_ptr<VZPErrorTrack>& track);
  std::optional<std::string> storeToLocalLocked();

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<VZPTrackModel> currentLog_;
  std::vector<std::string> uploadTasks_;
};

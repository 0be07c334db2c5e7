/*
 * Keeps the record of the running transaction, collects its errors and sends finished records from
 * files. transactionWillStart opens the record and switches crash capture on; each added entry is
 * also republished to the crash handler. transactionDidFinish detaches the record and writes and
 * uploads it on a background queue, while uploadLogAll sends files left by earlier runs. mutex_
 * guards the record and the list of uploads in flight, and is taken again by nested calls on the
 * same thread, so it must be recursive.
 */
#include "paysdk/VZPTrackManager.h"

#include <algorithm>

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/JSONSerialization.h"
#include "paysdk/VZPCrashHandler.h"
#include "paysdk/VZPErrorTrack.h"
#include "paysdk/VZPTrackModel.h"
#include "paysdk/VZPTrackUtil.h"
#include "paysdk/VedizeSDK.h"

namespace {

bool isTrackFileName(const std::string& name) {
  return !name.empty() && os::hasPrefix(name, kVZPTrackFilePrefix);
}

}  // namespace

std::shared_ptr<VZPTrackManager> VZPTrackManager::shared() {
  static const std::shared_ptr<VZPTrackManager> instance = make();
  return instance;
}

// Ownership by a shared_ptr is required, since later calls use shared_from_this and
// weak_from_this.
std::shared_ptr<VZPTrackManager> VZPTrackManager::make() {
  return std::shared_ptr<VZPTrackManager>(new VZPTrackManager());
}

void VZPTrackManager::transactionWillStart(const std::string& orderStr) {
  {
    std::lock_guard lock(mutex_);
    if (currentLog_) return;  // the running record goes on
    currentLog_ = std::make_shared<VZPTrackModel>(std::optional<std::string>(orderStr));
    // Published before capture is switched on, so a crash right after beginTrack already has a
    // record to write.
    VZPCrashHandler::prepareCrashRecord(currentLog_.get());
  }
  VZPCrashHandler::beginTrack();
  auto self = shared_from_this();
  os::dispatch::globalQueue()->async([self] { self->uploadLogAll(); });
}

void VZPTrackManager::transactionDidFinish() {
  // The record ends here, on the caller's thread: a transaction the caller
  // starts next (from inside the finished payment's completion block) gets
  // a record and crash capture of its own.
  std::shared_ptr<VZPTrackModel> finished;
  {
    std::lock_guard lock(mutex_);
    // Once moved out, the record can get no more entries, so the background task can write it
    // without racing new errors.
    finished = std::move(currentLog_);
    currentLog_ = nullptr;
    VZPCrashHandler::prepareCrashRecord(nullptr);
  }
  VZPCrashHandler::stopTrack();
  if (!finished || !finished->shouldUpload()) return;
  auto self = shared_from_this();
  os::dispatch::globalQueue()->async([self, finished] {
    // Held over both steps, so no uploadLogAll can pick up the file between its writing and its
    // entry in uploadTasks_.
    std::lock_guard lock(self->mutex_);
    if (auto name = VZPTrackUtil::writeTrackIntoFile(finished)) {
      self->uploadLogFile(*name);
    } else {
      os::log("VZPTrackManager: the track record could not be written");
    }
  });
}

void VZPTrackManager::onTrackBizError(const std::string& code, const std::string& detail) {
  onErrorTrack(std::make_shared<VZPErrorTrack>(kVZPErrorKindBiz, code, detail));
}

void VZPTrackManager::onTrackNetError(const std::string& code, const std::string& detail) {
  onErrorTrack(std::make_shared<VZPErrorTrack>(kVZPErrorKindNet, code, detail));
}

void VZPTrackManager::onTrackWarn(const std::string& code, const std::string& detail) {
  onErrorTrack(std::make_shared<VZPErrorTrack>(kVZPErrorKindWarn, code, detail));
}

void VZPTrackManager::onTrackCraError(const std::string& code,
                                      const std::optional<std::string>& detail) {
  std::lock_guard lock(mutex_);
  if (!currentLog_) return;
  addLocked(std::make_shared<VZPErrorTrack>(kVZPErrorKindCrash, code, detail));
  // Stored at once, on this thread, because the process may not live long enough for a queued
  // task. This also ends the record, so a later signal writes no second file.
  storeToLocalLocked();
}

void VZPTrackManager::onErrorTrack(const std::shared_ptr<VZPErrorTrack>& track) {
  std::lock_guard lock(mutex_);
  addLocked(track);
}

// The caller must hold mutex_.
void VZPTrackManager::addLocked(const std::shared_ptr<VZPErrorTrack>& track) {
  if (!currentLog_) return;  // no transaction: the entry is lost
  currentLog_->addErrorTrack(track);
  // The signal path works from a snapshot; without this, its file would lack the entry just added.
  VZPCrashHandler::prepareCrashRecord(currentLog_.get());
}

std::optional<std::string> VZPTrackManager::storeToLocal() {
  std::lock_guard lock(mutex_);
  return storeToLocalLocked();
}

std::optional<std::string> VZPTrackManager::storeToLocalLocked() {
  if (!currentLog_) return std::nullopt;
  auto name = VZPTrackUtil::writeTrackIntoFile(currentLog_);
  // The record ends even if the write failed, and the crash handler's copy is withdrawn with it.
  currentLog_ = nullptr;
  VZPCrashHandler::prepareCrashRecord(nullptr);
  if (!name) os::log("VZPTrackManager: the track record could not be written");
  return name;
}

void VZPTrackManager::uploadLogAll() {
  auto folder = VZPTrackUtil::trackCachePath();
  if (!folder) return;
  std::vector<std::string> names =
      os::foundation::FileManager::defaultManager().contentsOfDirectoryAtPath(*folder);
  if (names.empty()) return;
  std::sort(names.begin(), names.end());
  // Goes through the names in descending order. The lock is taken per file, so other calls get
  // their turn in between.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    std::lock_guard lock(mutex_);
    if (isTrackFileName(*it)) {
      uploadLogFile(*it);
    } else {
      // Anything in the folder without the track prefix is deleted.
      removeLogFile(*it);
    }
  }
}

void VZPTrackManager::uploadLogFile(const std::string& fileName) {
  std::lock_guard lock(mutex_);
  if (!isTrackFileName(fileName)) return;
  // Already on its way: a transaction started before the reply arrives would otherwise send the
  // file twice.
  if (std::find(uploadTasks_.begin(), uploadTasks_.end(), fileName) != uploadTasks_.end()) return;
  // With too many uploads in flight the file is deleted, not kept for later.
  if (uploadTasks_.size() > kVZPMaxUploadsInFlight) {
    removeLogFile(fileName);
    return;
  }
  // mutex_ is still held, so a reply on another thread waits in removeUploadedFiles until the name
  // has been entered. A false result, whatever its cause, deletes the file.
  if (uploadTrack(fileName)) {
    uploadTasks_.push_back(fileName);
  } else {
    removeLogFile(fileName);
  }
}

std::optional<os::Data> VZPTrackManager::protoData() {
  const os::Value proto = os::Value::dict(
      {{"data", os::Value::dict({{"api_name", os::Value("/sdk/log")},
                                 {"api_version", os::Value("1.0.0")},
                                 {"params", os::Value::dict({{"log_v", os::Value("1.0")}})}})}});
  auto data = os::foundation::JSONSerialization::dataWithJSONObject(proto);
  if (!data || data->empty()) return std::nullopt;
  return data;
}

// True means the record was handed to the processor, not that it was delivered; the outcome comes
// with the reply.
bool VZPTrackManager::uploadTrack(const std::string& fileName) {
  if (!isTrackFileName(fileName)) return false;
  auto track = VZPTrackUtil::readTrackFromFile(fileName);
  if (!track) return false;
  auto logData = track->getTrackLogData();
  if (!logData || logData->empty()) return false;
  auto proto = protoData();
  if (!proto) return false;
  auto facade = VedizeSDK::defaultService();
  auto processor = facade ? facade->processor() : nullptr;
  if (!processor) return false;
  // Weak, so a pending reply does not keep the manager alive.
  std::weak_ptr<VZPTrackManager> weak = weak_from_this();
  processor->processLog(
      os::Value::dict({{"proto_data", os::Value(*proto)}, {"param_data", os::Value(*logData)}}),
      [weak, fileName](const os::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        // The boolean reading: a missing "result", or no dictionary, is false.
        const bool succ = reply.isDict() && reply["result"].boolValue();
        self->removeUploadedFiles(fileName, succ);
      });
  return true;
}

void VZPTrackManager::removeUploadedFiles(const std::string& fileName, bool succ) {
  std::lock_guard lock(mutex_);
  // The name is taken out in both cases. After a failure the file stays, so the next uploadLogAll
  // tries it again.
  uploadTasks_.erase(std::remove(uploadTasks_.begin(), uploadTasks_.end(), fileName),
                     uploadTasks_.end());
  if (succ) removeLogFile(fileName);
}

void VZPTrackManager::removeLogFile(const std::string& fileName) {
  auto path = VZPTrackUtil::pathWithFileName(fileName);
  if (path && !path->empty()) os::foundation::FileManager::defaultManager().removeItemAtPath(*path);
}

// Hands out a copy made under the lock, so the caller does not hold the record that other threads
// still extend.
std::shared_ptr<VZPTrackModel> VZPTrackManager::currentLog() const {
  std::lock_guard lock(mutex_);
  return currentLog_ ? std::make_shared<VZPTrackModel>(*currentLog_) : nullptr;
}

std::vector<std::string> VZPTrackManager::uploadTasks() const {
  std::lock_guard lock(mutex_);
  return uploadTasks_;
}

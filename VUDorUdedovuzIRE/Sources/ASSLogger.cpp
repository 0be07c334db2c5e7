/*
 * Appends error lines to one file per local day and later uploads a past day's file. Public calls
 * put the work on a queue that runs one operation at a time; the queued part picks the file,
 * formats the line and rewrites the file, or lists the folder, removes older days and sends one.
 * The "tid" and "zurav" text is shared with callers' threads and has its own mutex, while the
 * files rely on the queue for their order. One process-wide instance serves the callers, and
 * queued blocks hold a bare pointer to it, so it must outlive them.
 */
#include "VUDorUdedovuzIRE/Sources/ASSLogger.h"

#include <algorithm>
#include <cstdio>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/ASSFoldedOrder.h"
#include "VUDorUdedovuzIRE/Sources/ASSJsonWrapper.h"
#include "VUDorUdedovuzIRE/Sources/ASSLogUpdater.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRDeviceInfoMXXTIY.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/Clock.h"

namespace {

constexpr int kLibrary = VadUzuRLocalStorage::kLibraryFolder;

std::mutex& loggerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hold loggerMutex() for as long as the returned reference is in use.
std::shared_ptr<ASSLogger>& loggerSlot() {
  static os::NoDestructor<std::shared_ptr<ASSLogger>> slot;
  return *slot;
}

// UTF-8 text of the bytes; bad sequences become U+FFFD.
std::string decodeLossy(const os::Data& bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = bytes[i];
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one,
    // such as 0xFF or a stray continuation byte.
    std::size_t length = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
    if (length && i + length <= bytes.size()) {
      std::string_view piece(reinterpret_cast<const char*>(bytes.data() + i), length);
      if (os::isValidUTF8(piece)) {
        out.append(piece);
        i += length;
        continue;
      }
    }
    // A bad sequence costs one byte at a time, so decoding picks up again at the next good
    // character: "ok", 0xFF, ";" becomes "ok", U+FFFD, ";". A three-byte character cut after two
    // bytes gives two U+FFFD.
    out += "\xEF\xBF\xBD";
    ++i;
  }
  return out;
}

}  // namespace

bool ASSLogger::isDayFileName(std::string_view name) {
  const std::string_view prefix = kPrefix;
  const std::string_view suffix = ".log";
  constexpr std::size_t kDigits = 8;  // yyyyMMdd
  // The length is 11 + 8 + 4 = 23, and checking it first keeps the substr calls below in range.
  // The digits are not checked as a calendar date, so "00000000" passes.
  if (name.size() != prefix.size() + kDigits + suffix.size()) return false;
  if (name.substr(0, prefix.size()) != prefix) return false;
  if (name.substr(prefix.size() + kDigits) != suffix) return false;
  for (char c : name.substr(prefix.size(), kDigits)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

ASSLogger::ASSLogger() : queue_(os::dispatch::OperationQueue::make("ASSLogger")) {
  queue_->setMaxConcurrentOperationCount(1);
}

// Creates the logger on first use. The reference is good until resetForTesting() empties the slot,
// so fetch it again after a reset.
ASSLogger& ASSLogger::sharedInstance() {
  std::lock_guard<std::mutex> lock(loggerMutex());
  auto& slot = loggerSlot();
  if (!slot) slot = std::make_shared<ASSLogger>();
  return *slot;
}

void ASSLogger::resetForTesting() {
  std::shared_ptr<ASSLogger> old;
  {
    std::lock_guard<std::mutex> lock(loggerMutex());
    old = loggerSlot();
  }
  // Queued blocks use a raw this, so they must finish before the last reference goes. The wait is
  // done without the mutex, which leaves sharedInstance() free for other threads meanwhile.
  if (old) old->waitUntilIdle();
  std::lock_guard<std::mutex> lock(loggerMutex());
  loggerSlot().reset();
}

void ASSLogger::waitUntilIdle() { queue_->waitUntilAllOperationsAreFinished(); }

void ASSLogger::initializeWithArgs(const os::Value& args) {
  const std::string tid = ASSCommonUtils::getValueFromDictionary(args, "tid", std::string());
  const std::string zurav = ASSCommonUtils::getValueFromDictionary(args, "zurav", std::string());
  std::lock_guard<std::mutex> lock(mutex_);
  // Each field is cut to 20 characters on its own before joining. The lock is needed because
  // generateMessage() may read the text on the queue at the same time.
  loggerInfo_ = limitedLengthString(tid) + "," + limitedLengthString(zurav);
}

std::optional<std::string> ASSLogger::loggerInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loggerInfo_;
}

std::string ASSLogger::limitedLengthString(const std::string& text) {
  // Characters, not bytes: count UTF-8 lead bytes.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Position i is the lead byte of the 21st character, so the cut falls between characters and
    // does not split a multi-byte one.
    if (characters == 20) return text.substr(0, i);
    ++characters;
  }
  return text;
}

void ASSLogger::addLogWithMessage(const std::string& message) {
  queue_->addOperationWithBlock([this, message] { internal_addLog(message); });
}

void ASSLogger::internal_addLog(const std::string& message) {
  // The file name is chosen when the operation runs, not when it was queued: a line queued before
  // midnight but run after it goes to the new day's file.
  addLogWithMessage(message, getCurrentFileName(os::dispatch::now()));
}

std::string ASSLogger::getCurrentFileName(double secondsSince1970) {
  const ASSLocalTime t = ASSLocalTime::at(secondsSince1970);
  char text[64];
  std::snprintf(text, sizeof text, "%s%04d%02d%02d.log", kPrefix, t.year, t.month, t.day);
  return text;
}

os::Data ASSLogger::generateMessage(const std::string& message) const {
  const ASSLocalTime t = ASSLocalTime::at(os::dispatch::now());
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  const std::string line = std::string(stamp) + "," + message + "," +
                           loggerInfo().value_or("(null)") + "," +
                           VadUzuRDeviceInfoMXXTIY::bundleIdentifier() + ";";
  return os::dataFromString(line);
}

// Reads, extends and rewrites the whole file, so two calls at once could lose a line. Run it on
// the queue, or while the queue is idle.
void ASSLogger::addLogWithMessage(const std::string& message, const std::string& fileName) {
  const os::Data line = generateMessage(message);
  if (!VadUzuRLocalStorage::isFileExist(fileName, kLibrary, kFolder) &&
      !VadUzuRLocalStorage::createFile(fileName, kLibrary, kFolder))
    return;
  os::ErrorPtr error;
  const std::uint64_t size = VadUzuRLocalStorage::getFileSize(fileName, kLibrary, kFolder, &error);
  if (error) return;
  // Exactly 51200 bytes still fits: a 100-byte line is appended to a file of 51100 bytes but
  // replaces one of 51101.
  if (size + line.size() > kMaxFileSize) {
    VadUzuRLocalStorage::saveDataToFile(fileName, line, kLibrary, kFolder);
    return;
  }
  os::Data content =
      VadUzuRLocalStorage::loadDataFromFile(fileName, kLibrary, kFolder).value_or(os::Data());
  content.insert(content.end(), line.begin(), line.end());
  VadUzuRLocalStorage::saveDataToFile(fileName, content, kLibrary, kFolder);
}

void ASSLogger::uploadLog() {
  if (VadUzuRDeviceInfoMXXTIY::reachabilityStatusForHost(ASSCommon::getServerHost()) != 1) return;
  // The network is checked on the caller's thread; without the wanted status nothing is queued at
  // all.
  queue_->addOperationWithBlock([this] { uploadLogCertified(); });
}

void ASSLogger::uploadLogCertified() {
  os::ErrorPtr error;
  auto entries = VadUzuRLocalStorage::getDocumentsFolderFileList(kLibrary, kFolder, &error);
  if (!entries || error) return;
  std::vector<std::string> names;
  for (const std::string& name : *entries)
    if (isDayFileName(name)) names.push_back(name);
  if (names.empty()) return;
  // Day names differ only in their eight yyyyMMdd digits, so ascending name order is date order
  // and the newest day is last.
  std::stable_sort(names.begin(), names.end(), assLessFolded);
  const std::string today = getCurrentFileName(os::dispatch::now());
  const std::size_t n = names.size();
  std::string toSend;
  std::size_t toDelete = 0;
  // With days 1, 2 and 3 ago and no file for today, day 1 is sent and two files are deleted. With
  // today and days 1 and 2 ago, names[1] is sent and one file is deleted.
  if (names.back() != today) {
    toSend = names.back();
    toDelete = n - 1;
  } else if (n < 2) {
    return;
  } else {
    toSend = names[n - 2];
    toDelete = n - 2;
  }
  // Older days go before the send, so they are gone even if the upload then fails; the day to send
  // stays for another try.
  for (std::size_t i = 0; i < toDelete; ++i)
    VadUzuRLocalStorage::removeFile(names[i], kLibrary, kFolder);
  auto bytes = VadUzuRLocalStorage::loadDataFromFile(toSend, kLibrary, kFolder);
  if (!bytes) return;
  auto json = generateJsonMessage(decodeLossy(*bytes));
  if (!json) return;
  auto payload = ASSCommonUtils::gzipAndBase64String(*json);
  if (!payload) return;
  // This blocks the logger's queue for up to 30 s, and lines added meanwhile wait behind it. That
  // order keeps a line from being appended to the file between its load and its removal.
  if (ASSLogUpdater().updateLog(*payload))
    VadUzuRLocalStorage::removeFile(toSend, kLibrary, kFolder);
}

std::optional<std::string> ASSLogger::generateJsonMessage(const std::optional<std::string>& text) {
  os::MutableDict object;
  object.set("type", "");
  if (text) object.set("error", *text);
  return ASSJsonWrapper::convertToJsonStringWithDictionary(object.value());
}

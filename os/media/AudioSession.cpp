/*
 * Records the audio category last chosen for the process, in one shared object whose mutex guards
 * the string for reads, changes and resets from different threads.
 */
#include "os/media/AudioSession.h"

namespace os::media {

namespace {
// kAudioSessionUnsupportedPropertyError ('!pty' would be more exact; the
// code only tells success from failure).
constexpr std::int64_t kUnsupportedCategory = -50;
}  // namespace

AudioSession& AudioSession::sharedInstance() {
  static os::NoDestructor<AudioSession> session;
  return *session;
}

std::string AudioSession::category() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made while the lock is held, so the caller's string is unaffected by later
  // changes.
  return category_;
}

bool AudioSession::setCategory(const std::string& category, os::ErrorPtr* error) {
  for (const char* known : {kAudioSessionCategoryAmbient, kAudioSessionCategorySoloAmbient,
                            kAudioSessionCategoryPlayback, kAudioSessionCategoryRecord,
                            kAudioSessionCategoryPlayAndRecord}) {
    if (category == known) {
      std::lock_guard<std::mutex> lock(mutex_);
      category_ = category;
      // Clearing the error keeps a caller's old one from being taken for a failure of this call.
      if (error) *error = nullptr;
      return true;
    }
  }
  if (error) *error = os::Error::make(os::kOSStatusErrorDomain, kUnsupportedCategory);
  return false;
}

void AudioSession::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  category_ = kAudioSessionCategorySoloAmbient;
}

}  // namespace os::media

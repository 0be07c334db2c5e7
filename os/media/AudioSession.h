// AudioSession (AVAudioSession): the process's one audio session. Headless,
// nothing is heard; the session records the category the code asks for, so
// the code's choice can be read back.
#pragma once

#include <mutex>
#include <string>

#include "os/base/Error.h"
#include "os/base/NoDestructor.h"

namespace os::media {

inline constexpr const char* kAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* kAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* kAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* kAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* kAudioSessionCategoryPlayAndRecord =
    "AVAudioSessionCategoryPlayAndRecord";

class AudioSession {
 public:
  // The shared session (sharedInstance). Any thread.
  static AudioSession& sharedInstance();

  // The category; SoloAmbient until set.
  std::string category() const;
  // Takes one of the categories above; any other text is refused with an
  // error (OSStatus domain) and changes nothing.
  bool setCategory(const std::string& category, os::ErrorPtr* error = nullptr);

  // Back to SoloAmbient (tests).
  void reset();

 private:
  friend class os::NoDestructor<AudioSession>;
  AudioSession() = default;
  mutable std::mutex mutex_;
  std::string category_ = kAudioSessionCategorySoloAmbient;
};

}  // namespace os::media

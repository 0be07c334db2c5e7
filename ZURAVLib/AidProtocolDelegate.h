// AidProtocolDelegate: what the caller of ZURAVDevice::aidAsync hears.
//
// Event codes (with the aid passed):
//   1000 request started (the connection was made)   the old aid
//   1001 aid available                                the fresh stored aid, or
//                                                     the aid of the reply
//   1002 request failed (or an unreadable reply)      the old aid
//   1003 the connection could not be made             the old aid
#pragma once

#include <cstdint>
#include <memory>
#include <string>

inline constexpr std::int64_t kAidEventRequestStarted = 1000;
inline constexpr std::int64_t kAidEventAidAvailable = 1001;
inline constexpr std::int64_t kAidEventRequestFailed = 1002;
inline constexpr std::int64_t kAidEventConnectionFailed = 1003;

class AidProtocolDelegate {
 public:
  virtual ~AidProtocolDelegate() = default;
  virtual void onAidEventChanged(std::int64_t event, const std::string& aid) = 0;
};

using AidProtocolDelegatePtr = std::shared_ptr<AidProtocolDelegate>;

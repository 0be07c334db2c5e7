// PlayerItem (AVPlayerItem): the media a player plays, with its status and
// length.
//
// Loading starts when the item is made: a file URL is read on a global
// queue, an http(s) URL through os/net's shared session (a status of 400 or
// more fails it); the bytes (at most kMaxBytes) are probed by MediaProbe.
// A network load is bounded: 60 s without progress, kLoadTimeout for the
// whole exchange (−1001), and kMaxBytes of body counted after content
// decoding, so a stream without end or a compressed bomb stops there
// (−1103); each fails the item, and the next item loads afresh.
// Then, on the main queue, the status leaves Unknown once and for all:
// ReadyToPlay with the duration when the bytes hold a playable stream,
// Failed with an error otherwise, and the status observers are called (a
// failure also posts kPlayerItemFailedToPlayToEndTimeNotification, object
// the item). Nothing is decoded or heard.
//
// Errors: os/net's error for a failed transfer, kURLErrorFileDoesNotExist
// for a missing file, and in kAVFoundationErrorDomain
// kAVErrorServerIncorrectlyConfigured for an HTTP status of 400 or more,
// kAVErrorFileFormatNotRecognized for bytes that are no playable media,
// kAVErrorUnsupportedURL for another scheme or no URL.
//
// Main queue, except where a member says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/Value.h"

namespace os::media {

inline constexpr const char* kAVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr std::int64_t kAVErrorFileFormatNotRecognized = -11828;
inline constexpr std::int64_t kAVErrorServerIncorrectlyConfigured = -11850;
inline constexpr std::int64_t kAVErrorUnsupportedURL = -11838;

inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* kPlayerItemFailedToPlayToEndTimeNotification =
    "AVPlayerItemFailedToPlayToEndTimeNotification";

enum class PlayerItemStatus { Unknown, ReadyToPlay, Failed };

class PlayerItem : public os::Object {
 public:
  // The largest file read, in bytes; a longer one fails the item.
  static constexpr std::size_t kMaxBytes = 64u << 20;
  // Seconds a network load may take from its start to the end of its body.
  static constexpr double kLoadTimeout = 120;
  // Test hook: the whole-exchange bound of loads started after it
  // (kLoadTimeout unless changed; a value <= 0 restores it). Any thread.
  static double loadTimeout();
  static void setLoadTimeout(double seconds);

  // A new item that starts loading the URL (nullptr fails it).
  static std::shared_ptr<PlayerItem> playerItemWithURL(os::URLPtr url);

  const os::URLPtr& URL() const { return url_; }
  PlayerItemStatus status() const { return status_; }
  // Set when Failed.
  const os::ErrorPtr& error() const { return error_; }
  // Seconds; NaN while the status is Unknown or Failed (indefinite).
  double duration() const;

  // Called on the main queue when the status leaves Unknown; at once (on
  // the next main-queue turn) when it already has.
  void whenStatusKnown(std::function<void()> block);

  std::string className() const override { return "AVPlayerItem"; }

  explicit PlayerItem(os::URLPtr url);

 private:
  void load();
  void finish(const std::optional<os::Data>& bytes, os::ErrorPtr error);

  os::URLPtr url_;
  PlayerItemStatus status_ = PlayerItemStatus::Unknown;
  os::ErrorPtr error_;
  double duration_ = 0;
  std::vector<std::function<void()>> statusObservers_;
};

using PlayerItemPtr = std::shared_ptr<PlayerItem>;

}  // namespace os::media

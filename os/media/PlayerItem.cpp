/*
 * Loads a URL's bytes, probes them and settles the item as ready or failed. The factory makes the
 * item and calls load(), which picks a route by the URL; each route ends in one shared callback
 * that hops to the main queue and runs finish(). Status, duration, error and waiting observers
 * change on the main queue and carry no lock, while the load timeout is an atomic shared by all
 * items.
 */
#include "os/media/PlayerItem.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/NotificationCenter.h"
#include "os/media/MediaProbe.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/net/URLRequest.h"
#include "os/net/URLSession.h"

namespace os::media {

namespace {

std::atomic<double>& loadTimeoutSetting() {
  static std::atomic<double> seconds{PlayerItem::kLoadTimeout};
  return seconds;
}

}  // namespace

PlayerItem::PlayerItem(os::URLPtr url) : url_(std::move(url)) {}

double PlayerItem::loadTimeout() { return loadTimeoutSetting().load(); }

void PlayerItem::setLoadTimeout(double seconds) {
  // NaN also fails the comparison, so it restores the default as 0 does.
  loadTimeoutSetting().store(seconds > 0 ? seconds : kLoadTimeout);
}

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithURL(os::URLPtr url) {
  auto item = std::make_shared<PlayerItem>(std::move(url));
  // load() calls shared_from_this(), which needs a shared_ptr that already owns the item, so the
  // constructor cannot start it.
  item->load();
  return item;
}

double PlayerItem::duration() const {
  return status_ == PlayerItemStatus::ReadyToPlay ? duration_
                                                  : std::numeric_limits<double>::quiet_NaN();
}

void PlayerItem::whenStatusKnown(std::function<void()> block) {
  OS_DCHECK_ON_MAIN();
  if (!block) return;
  if (status_ == PlayerItemStatus::Unknown) {
    statusObservers_.push_back(std::move(block));
  } else {
    // Queued even though the answer is known, so the block never runs inside the caller's own
    // call.
    os::dispatch::mainQueue()->async(std::move(block));
  }
}

void PlayerItem::load() {
  auto self = std::static_pointer_cast<PlayerItem>(shared_from_this());
  // The callback holds the item strongly, so it lives until finish() has run even if its maker
  // drops it. Every outcome passes through the queue, so even an unsupported URL leaves the status
  // Unknown when load() returns.
  auto done = [self](std::optional<os::Data> bytes, os::ErrorPtr error) {
    os::dispatch::mainQueue()->async(
        [self, bytes = std::move(bytes), error] { self->finish(bytes, error); });
  };
  const std::string scheme = url_ ? url_->scheme() : std::string();
  if (url_ && url_->isFileURL()) {
    const std::string path = url_->fileSystemPath();
    os::dispatch::globalQueue()->async([path, done] {
      os::ErrorPtr error;
      auto bytes = os::foundation::FileManager::dataWithContentsOfFile(path, &error);
      if (!bytes) {
        done(std::nullopt,
             os::Error::make(os::kURLErrorDomain, os::net::kURLErrorFileDoesNotExist));
      } else if (bytes->size() > kMaxBytes) {
        done(std::nullopt,
             os::Error::make(os::kURLErrorDomain, os::net::kURLErrorDataLengthExceedsMaximum));
      } else {
        done(std::move(bytes), nullptr);
      }
    });
    return;
  }
  if (scheme == "http" || scheme == "https") {
    os::net::URLRequest request(url_);
    request.setTimeoutIntervalForResource(loadTimeout());
    request.setMaximumResponseBodyLength(static_cast<std::int64_t>(kMaxBytes));
    auto task = os::net::URLSession::sharedSession()->dataTaskWithRequest_completionHandler(
        request,
        [done](std::optional<os::Data> data, os::net::URLResponsePtr response, os::ErrorPtr error) {
          if (error) {
            done(std::nullopt, error);
            return;
          }
          auto http = std::dynamic_pointer_cast<os::net::HTTPURLResponse>(response);
          if (http && http->statusCode() >= 400) {
            done(std::nullopt,
                 os::Error::make(kAVFoundationErrorDomain, kAVErrorServerIncorrectlyConfigured));
          } else {
            // A reply without a body becomes empty data and is left for the probe to judge.
            done(data ? std::move(data) : os::Data(), nullptr);
          }
        });
    task->resume();
    return;
  }
  done(std::nullopt, os::Error::make(kAVFoundationErrorDomain, kAVErrorUnsupportedURL));
}

void PlayerItem::finish(const std::optional<os::Data>& bytes, os::ErrorPtr error) {
  OS_DCHECK_ON_MAIN();
  if (status_ != PlayerItemStatus::Unknown) return;
  std::optional<MediaProbeResult> found;
  if (bytes) found = MediaProbe::probe(*bytes);
  // A playable stream of infinite or NaN length still fails, so a ready item's duration is finite.
  if (found && found->hasPlayableStream && std::isfinite(found->duration)) {
    status_ = PlayerItemStatus::ReadyToPlay;
    duration_ = found->duration;
  } else {
    status_ = PlayerItemStatus::Failed;
    // A load error takes precedence; the format error covers bytes that arrived but did not probe
    // as playable.
    error_ =
        error ? error : os::Error::make(kAVFoundationErrorDomain, kAVErrorFileFormatNotRecognized);
    os::log("player item %@ failed: %@", url_ ? url_->absoluteString() : std::string("(null)"),
            error_->localizedDescription());
  }
  auto keep = shared_from_this();
  // The status is already final here, so a block added by an observer goes to the queue and cannot
  // grow the list being walked.
  auto observers = std::move(statusObservers_);
  statusObservers_.clear();
  for (auto& observer : observers) observer();
  if (status_ == PlayerItemStatus::Failed) {
    os::foundation::NotificationCenter::defaultCenter().post(
        kPlayerItemFailedToPlayToEndTimeNotification, os::Value(keep));
  }
}

}  // namespace os::media

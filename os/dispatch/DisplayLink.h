// A display link: calls its handler on a run loop at every 60 Hz frame of the
// clock's media time.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/dispatch/RunLoop.h"

namespace os::dispatch {

class DisplayLink;
using DisplayLinkPtr = std::shared_ptr<DisplayLink>;

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
 public:
  static constexpr double kFrameDuration = 1.0 / 60.0;

  // The run loop keeps the link until invalidate(); the handler should hold
  // its target weakly.
  static DisplayLinkPtr displayLinkWithHandler(std::function<void(DisplayLink&)> handler);

  void addToRunLoop(const RunLoopPtr& runLoop, const std::string& mode = kDefaultRunLoopMode);
  void removeFromRunLoop(const RunLoopPtr& runLoop, const std::string& mode);
  bool isPaused() const;
  void setPaused(bool paused);
  // Stops the link for good and releases the handler.
  void invalidate();
  bool isValid() const;

  // Media time of the frame being shown (the last tick) and of the next one.
  double timestamp() const;
  double targetTimestamp() const;
  double duration() const { return kFrameDuration; }
  // The handler runs at every n-th 60 Hz frame (n at least 1; 1 by default).
  // A change takes effect from the next tick on.
  long frameInterval() const;
  void setFrameInterval(long frameInterval);
  long preferredFramesPerSecond() const;
  void setPreferredFramesPerSecond(long fps);  // recorded; ticks stay at 60 Hz

  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  struct Impl;
  explicit DisplayLink(std::function<void(DisplayLink&)> handler);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace os::dispatch

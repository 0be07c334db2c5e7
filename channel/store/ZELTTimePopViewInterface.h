// ZELTTimePopViewInterface: what the channel core asks of the time-store
// reminder banner (ZELTTimePopView, 300 x 75): an animated
// background picture, a countdown label and a close image in its top-right
// corner. The channel core makes one on first use, keeps it, adds a tap
// recognizer of its own to the whole banner and places, moves, hides and
// shows it.
#pragma once

#include <functional>
#include <memory>

namespace os::ui {
class Label;
class View;
}  // namespace os::ui

class ZELTTimePopViewInterface {
 public:
  static constexpr double kWidth = 300;
  static constexpr double kHeight = 75;

  virtual ~ZELTTimePopViewInterface() = default;

  // The banner itself, for the core to place, move, hide and tap.
  virtual std::shared_ptr<os::ui::View> view() = 0;
  // The countdown label (initial text "5秒后自动关闭"); the core sets its
  // text once a second.
  virtual std::shared_ptr<os::ui::Label> lastTimeLabel() = 0;
  // Run when the close image is tapped; the banner does nothing else then.
  virtual void setCloseBlock(std::function<void()> closeBlock) = 0;
};

// MVGameOverView: the anti-addiction stop screen, built in code over the
// frame given: black at alpha 0.2, a white 300 x 300 box (corners 8)
// centred, the title "防沉迷提示" and the fixed message (red, 16 points,
// centred). It never shows the server's text and has no way to close it.
// Make it with make(frame) (initWithFrame:): the box and its labels are
// added once the view is owned, which a constructor cannot do. Main queue
// only.
#pragma once

#include <memory>

#include "os/ui/View.h"

class MVGameOverView : public os::ui::View {
 public:
  static constexpr const char* kTitle = "防沉迷提示";
  static constexpr const char* kMessage =
      "根据国家规定，未成年玩家每日在线时间受限。您今天的游戏时间已经到达上限。";

  // The stop screen over the frame (the main screen's bounds in use).
  static std::shared_ptr<MVGameOverView> make(const os::ui::Rect& frame);

  // The bare view (black at 0.2); make() adds the box.
  explicit MVGameOverView(const os::ui::Rect& frame = os::ui::Rect());

  std::string className() const override { return "MVGameOverView"; }
};

// Window: the root of a view tree on the screen (UIWindow). Windows are
// hidden until shown; several can be visible at once, ordered by window
// level (then by the order they were shown), one of them the key window.
// A window delivers touches: hit testing finds the view, gesture recognisers
// of the view and its ancestors see the touches first, then the view.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "os/ui/Touch.h"
#include "os/ui/View.h"

namespace os::ui {

class ViewController;
class Screen;

class Window : public View {
 public:
  // A window covering the main screen.
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;

  WindowLevel windowLevel() const { return windowLevel_; }
  void setWindowLevel(WindowLevel level) { windowLevel_ = level; }
  std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
  // Installs the controller's view filling the window (the old root's view
  // leaves); appearance callbacks run when the window is visible.
  void setRootViewController(const std::shared_ptr<ViewController>& controller);

  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  virtual void becomeKeyWindow() {}
  virtual void resignKeyWindow() {}
  void setHidden(bool hidden) override;
  Screen& screen() const;

  // Window coordinates to the screen's and back.
  Point convertPointToScreen(Point p) const;
  Point convertPointFromScreen(Point p) const;

  // Delivers a touch event (what the application does with screen touches).
  void sendEvent(const Event& event);

  EdgeInsets safeAreaInsets() const override;
  std::shared_ptr<Responder> nextResponder() const override;
  std::string className() const override { return "UIWindow"; }

  // Every live window in the order made (main thread).
  static std::vector<std::shared_ptr<Window>> allWindows();
  // Order stamp of the last time it was shown (for window ordering).
  unsigned long orderStamp() const { return orderStamp_; }

 private:
  struct TouchState;
  void deliverBegan(const std::shared_ptr<Touch>& touch, const Event& event);
  void deliver(const std::shared_ptr<Touch>& touch, const Event& event);
  void appearRoot(bool appearing);

  WindowLevel windowLevel_ = kWindowLevelNormal;
  std::shared_ptr<ViewController> rootViewController_;
  unsigned long orderStamp_ = 0;
  std::map<const Touch*, std::shared_ptr<TouchState>> touches_;
};

}  // namespace os::ui

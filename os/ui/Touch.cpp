/*
 * Turns the window coordinates a touch stores into a view's own, and keeps the list of recognisers
 * receiving it. Views, windows and recognisers are held weakly, so each lookup has to cope with
 * one that is gone.
 */
#include "os/ui/Touch.h"

#include <algorithm>

#include "os/ui/GestureRecognizer.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

namespace os::ui {

std::vector<std::shared_ptr<GestureRecognizer>> Touch::gestureRecognizers() const {
  std::vector<std::shared_ptr<GestureRecognizer>> out;
  for (auto& w : recognizers_) {
    if (auto g = w.lock()) out.push_back(g);
  }
  return out;
}

Point Touch::locationInView(const View* view) const {
  auto win = window_.lock();
  // With no view, or once the window has gone, the raw window coordinates are returned
  // unconverted.
  if (!view || !win) return location_;
  return view->convertPointFromView(location_, win.get());
}

Point Touch::previousLocationInView(const View* view) const {
  auto win = window_.lock();
  if (!view || !win) return previous_;
  return view->convertPointFromView(previous_, win.get());
}

void Touch::setView(const std::shared_ptr<View>& v) { view_ = v; }
void Touch::setWindow(const std::shared_ptr<Window>& w) { window_ = w; }

void Touch::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  recognizers_.push_back(g);
}

void Touch::removeGestureRecognizer(const GestureRecognizer* g) {
  // An expired entry locks to null, so it matches only when g is null; otherwise it stays and
  // gestureRecognizers() skips it.
  recognizers_.erase(std::remove_if(recognizers_.begin(), recognizers_.end(),
                                    [&](const auto& w) { return w.lock().get() == g; }),
                     recognizers_.end());
}

TouchSet Event::touchesForView(const View* view) const {
  TouchSet out;
  for (auto& t : touches_) {
    if (t->view().get() == view) out.push_back(t);
  }
  return out;
}

}  // namespace os::ui

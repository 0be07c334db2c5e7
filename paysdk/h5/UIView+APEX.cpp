/*
 * Keeps one loading overlay per window in a process-wide list that is touched on the main queue
 * alone. Showing and dismissing queue a block that looks up the current window only when it runs,
 * then finds that window's entry. Dismissing takes the views off the window but keeps them in the
 * entry for the next show.
 */
#include <vector>

#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/graphics/Color.h"
#include "paysdk/h5/APayLoadView.h"
#include "paysdk/h5/UIView+APEX.h"
#include "paysdk/h5/UIViewController+APEX.h"

namespace {

// The views associated with one window; an entry goes with its window.
struct Association {
  std::weak_ptr<os::ui::Window> window;
  os::ui::ViewPtr loading;
  os::ui::ViewPtr cover;
};

// Main queue only.
std::vector<Association>& associations() {
  static os::NoDestructor<std::vector<Association>> all;
  return *all;
}

// Drops the entries of dead windows first, so a null window cannot match an expired one. The
// pointer goes into the vector and holds only until the next call, which may erase or append.
Association* associationOf(const std::shared_ptr<os::ui::Window>& window, bool make) {
  auto& all = associations();
  std::erase_if(all, [](const Association& a) { return a.window.expired(); });
  for (auto& a : all) {
    if (a.window.lock() == window) return &a;
  }
  if (!make) return nullptr;
  all.push_back(Association{window, nullptr, nullptr});
  return &all.back();
}

}  // namespace

void UIViewAPEX::showLoading() {
  os::dispatch::mainQueue()->async([] {
    auto window = UIViewControllerAPEX::apCurrentWindow();
    if (!window) return;
    Association* a = associationOf(window, true);
    // A badge still on screen ends the show here, so repeated shows do not stack.
    if (a->loading && a->loading->superview()) return;
    const os::ui::Rect bounds = window->bounds();
    if (!a->loading) {
      a->loading = APayLoadView::make();
      a->loading->setCenter({os::graphics::midX(bounds), os::graphics::midY(bounds)});
    }
    if (!a->cover) {
      a->cover = std::make_shared<os::ui::View>(bounds);
      a->cover->setBackgroundColor(os::graphics::Color::clearColor());
    }
    // The cover goes in first so that the badge lies above it.
    window->addSubview(a->cover);
    window->addSubview(a->loading);
  });
}

void UIViewAPEX::dismissLoading() {
  os::dispatch::mainQueue()->async([] {
    auto window = UIViewControllerAPEX::apCurrentWindow();
    if (!window) return;
    Association* a = associationOf(window, false);
    if (!a) return;
    if (a->loading && a->loading->superview()) a->loading->removeFromSuperview();
    if (a->cover && a->cover->superview()) a->cover->removeFromSuperview();
  });
}

os::ui::ViewPtr UIViewAPEX::loadingViewOfWindow(const std::shared_ptr<os::ui::Window>& window) {
  Association* a = associationOf(window, false);
  return a ? a->loading : nullptr;
}

os::ui::ViewPtr UIViewAPEX::coverViewOfWindow(const std::shared_ptr<os::ui::Window>& window) {
  Association* a = associationOf(window, false);
  return a ? a->cover : nullptr;
}

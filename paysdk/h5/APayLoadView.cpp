/*
 * Shows and hides one loading badge with a mask under it, both kept in process-wide slots. Showing
 * and dismissing only queue work on the main queue, so the slots change there in the order of the
 * calls and need no lock. The badge takes its size and look when constructed, but its spinner and
 * label come with the first layout, which also fixes the text.
 */
#include "paysdk/h5/APayLoadView.h"

#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/UserDefaults.h"
#include "os/graphics/Color.h"
#include "os/text/Font.h"
#include "os/ui/Window.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/MMPTools.h"

namespace {

struct Slots {
  std::shared_ptr<APayLoadView> badge;
  os::ui::ViewPtr mask;
};

// Touched on the main queue only.
Slots& slots() {
  // Never destroyed, so no view is released during process exit.
  static os::NoDestructor<Slots> s;
  return *s;
}

// The badge as the gateway client's loading view.
class InstalledLoadView : public APayLoadViewInterface {
 public:
  void showLoading() override { APayLoadView::showLoading(); }
  void dismissLoading() override { APayLoadView::dismissLoading(); }
};

std::string badgeText() {
  // A stored "hk" gives "loading"; a missing, empty or non-text value gives "加载中".
  os::Value area =
      os::foundation::UserDefaults::standardUserDefaults()->objectForKey("zid_paymenttype");
  return area.isString() && !area.str().empty() ? "loading" : "加载中";
}

}  // namespace

APayLoadView::APayLoadView(const os::ui::Rect& frame) : APayAutoRotateView(frame) { setup(); }

void APayLoadView::setup() {
  // Only the size is forced; the origin given by the caller is kept.
  os::ui::Rect frame = this->frame();
  frame.size = {kWidth, kHeight};
  setFrame(frame);
  setBackgroundColor(os::graphics::Color::blackColor());
  setAlpha(0.8);
  layer()->setCornerRadius(4);
  setClipsToBounds(true);
}

void APayLoadView::layoutSubviews() {
  APayAutoRotateView::layoutSubviews();
  // Layout runs many times. The spinner and the label are made together, so the spinner alone
  // tells whether both exist.
  if (indicator_) return;
  indicator_ =
      std::make_shared<os::ui::ActivityIndicatorView>(os::ui::ActivityIndicatorViewStyle::White);
  indicator_->setCenter({20, 17});
  indicator_->startAnimating();
  addSubview(indicator_);
  // Starts right of the spinner and ends at 35 + 55 = 90, the badge's right edge.
  label_ = std::make_shared<os::ui::Label>(os::ui::Rect(35, 5, 55, 25));
  label_->setBackgroundColor(os::graphics::Color::clearColor());
  label_->setTextColor(os::graphics::Color::whiteColor());
  label_->setTextAlignment(os::ui::TextAlignment::Left);
  label_->setFont(os::text::Font::systemFontOfSize(16));
  label_->setText(badgeText());
  addSubview(label_);
}

void APayLoadView::showLoading() {
  os::dispatch::mainQueue()->async([] {
    Slots& s = slots();
    if (s.badge && s.badge->superview()) return;
    auto window = MMPTools::keyWindow();
    // Without a key window the show is dropped, not tried again later.
    if (!window) return;
    // The mask goes in before the badge, so it covers the window's content but lies under the
    // badge.
    if (!s.mask) {
      s.mask = std::make_shared<os::ui::View>(window->bounds());
      s.mask->setBackgroundColor(os::graphics::Color::clearColor());
      window->addSubview(s.mask);
    }
    if (!s.badge) {
      s.badge = APayLoadView::make();
      window->addSubview(s.badge);
      const os::ui::Rect bounds = window->bounds();
      // Below system 8 the badge's own layout only rotates it, so there the centring comes from
      // here.
      s.badge->setCenter({os::graphics::midX(bounds), os::graphics::midY(bounds)});
    }
  });
}

void APayLoadView::dismissLoading() {
  os::dispatch::mainQueue()->async([] {
    Slots& s = slots();
    if (s.badge && s.badge->superview()) s.badge->removeFromSuperview();
    if (s.mask && s.mask->superview()) s.mask->removeFromSuperview();
    // Emptying the slots makes the next show build a new badge, which reads the stored area again.
    s.badge.reset();
    s.mask.reset();
  });
}

std::shared_ptr<APayLoadView> APayLoadView::currentLoadingView() { return slots().badge; }
os::ui::ViewPtr APayLoadView::currentMaskView() { return slots().mask; }

void APayLoadView::install() {
  APayLoadViewInterface::setShared(std::make_shared<InstalledLoadView>());
}

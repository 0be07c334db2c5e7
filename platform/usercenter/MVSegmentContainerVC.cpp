/*
 * Links a bar of segment buttons to a paging scroll view, so that a tap moves the pager and a
 * settled swipe moves the selection. Both sides share one index: page i lies at offset i * page
 * width and its button carries tag kFirstTag + i. All child controllers are made up front, but a
 * child's view is built only when the pager comes to rest on it. The bar, the pager and the back
 * button are built on first use and then kept, and nowBtn_ follows the selected button without
 * owning it.
 */
#include "platform/usercenter/MVSegmentContainerVC.h"

#include <cmath>

#include "os/text/Font.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Window.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIView+Extension.h"

namespace {

os::graphics::Color hex(const std::string& text) {
  return UIColor_XTExtention::colorWithHexString(text);
}

}  // namespace

bool MVSegmentContainerVC::hasBottomInset() { return ROZWindowManager::hasBottomInset(); }

void MVSegmentContainerVC::viewDidLoad() {
  ViewController::viewDidLoad();
  os::ui::navigationItem(*this)->setTitle(containerTitle());
  os::ui::navigationItem(*this)->setLeftBarButtonItem(
      std::make_shared<os::ui::BarButtonItem>(backBtn()));
  view()->setBackgroundColor(hex("#F9F9F9"));
  view()->addSubview(topView());
  // Has to run before scrollView(), which ends by building the view of child 0. With no children
  // added yet, that step would return early and the first page would stay blank.
  addVcs();
  view()->addSubview(scrollView());
}

void MVSegmentContainerVC::addVcs() {
  for (const auto& segment : segments()) {
    // Calling an empty std::function throws, so it is tested first and then treated like a maker
    // that returns null.
    auto child = segment.make ? segment.make() : nullptr;
    // A page that cannot be made keeps its place, so indices match tags.
    addChildViewController(child ? child : std::make_shared<os::ui::ViewController>());
  }
}

std::shared_ptr<os::ui::Button> MVSegmentContainerVC::backBtn() {
  if (!backBtn_) {
    backBtn_ = std::make_shared<os::ui::Button>(os::ui::Rect(0, 0, 25, 25));
    backBtn_->setImage(UIImage_MVColor::sdkImageNamed("MV_nav_back.png"),
                       os::ui::kControlStateNormal);
    backBtn_->setAccessibilityIdentifier("MV_nav_back");
    // backBtn_ is owned by this controller, so a strong capture in the button's handler would form
    // a cycle and neither would be freed.
    std::weak_ptr<MVSegmentContainerVC> weak =
        std::dynamic_pointer_cast<MVSegmentContainerVC>(shared_from_this());
    backBtn_->addTarget(
        this,
        [weak](os::ui::Control&, const os::ui::Event*) {
          if (auto self = weak.lock()) self->goBack();
        },
        os::ui::kControlEventTouchUpInside);
  }
  return backBtn_;
}

std::shared_ptr<os::ui::View> MVSegmentContainerVC::topView() {
  if (topView_) return topView_;
  const double viewWidth = width(*view());
  const double y = hasBottomInset() ? 109 : 85;
  topView_ = std::make_shared<os::ui::View>(os::ui::Rect(32, y, barWidth(viewWidth), 36));
  // Replaces the x of 32 given above: a bar 300 wide in a view 375 wide ends up at x 37.5.
  setCenterX(*topView_, viewWidth * 0.5);
  topView_->setBackgroundColor(os::ui::Color::whiteColor());
  topView_->layer()->setBorderWidth(1);
  topView_->layer()->setBorderColor(hex(kSelectedColor));
  topView_->layer()->setCornerRadius(18);
  // Cuts the square corners of the outer buttons to the bar's rounded outline.
  topView_->setClipsToBounds(true);
  const auto list = segments();
  // Without segments the division would be by 0. Three segments in a bar 300 wide get 100 each.
  const double w = list.empty() ? 0 : width(*topView_) / static_cast<double>(list.size());
  std::weak_ptr<MVSegmentContainerVC> weak =
      std::dynamic_pointer_cast<MVSegmentContainerVC>(shared_from_this());
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto button = std::make_shared<os::ui::Button>(os::ui::Rect(w * i, 0, w, 36));
    button->setTag(kFirstTag + static_cast<long>(i));
    button->setTitle(list[i].title, os::ui::kControlStateNormal);
    button->titleLabel()->setFont(os::text::Font::systemFontOfSize(14));
    button->setTitleColor(hex("#333333"), os::ui::kControlStateNormal);
    button->setTitleColor(os::ui::Color::whiteColor(), os::ui::kControlStateSelected);
    button->setBackgroundImage(UIImage_MVColor::imageWithColor(os::ui::Color::whiteColor()),
                               os::ui::kControlStateNormal);
    button->setBackgroundImage(UIImage_MVColor::imageWithColor(hex(kSelectedColor)),
                               os::ui::kControlStateSelected);
    button->addTarget(
        this,
        [weak](os::ui::Control& sender, const os::ui::Event*) {
          auto self = weak.lock();
          if (auto segment = dynamic_cast<os::ui::Button*>(&sender); self && segment) {
            self->doBtnClick(*segment);
          }
        },
        os::ui::kControlEventTouchUpInside);
    topView_->addSubview(button);
    // The first selection is set directly, because doBtnClick would build the pager while the bar
    // is still half done.
    if (i == 0) {
      button->setSelected(true);
      nowBtn_ = button;
    }
  }
  return topView_;
}

std::shared_ptr<os::ui::ScrollView> MVSegmentContainerVC::scrollView() {
  if (scrollView_) return scrollView_;
  // Builds the bar if needed, so the pager's place follows from it. With the inset and a view 812
  // high, the top is 109 + 36 + 21 = 166 and the height 812 - 166 - 83 = 563.
  const double top = bottom(*topView()) + 21;
  const double below = hasBottomInset() ? 83 : 49;
  const double viewWidth = width(*view());
  scrollView_ = std::make_shared<os::ui::ScrollView>(
      os::ui::Rect(0, top, viewWidth, height(*view()) - top - below));
  // A content height of 0 leaves nothing to scroll vertically.
  scrollView_->setContentSize(os::ui::Size{static_cast<double>(segments().size()) * viewWidth, 0});
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setBackgroundColor(os::ui::Color::clearColor());
  scrollView_->setPagingEnabled(true);
  scrollView_->setBounces(false);
  scrollView_->setDelegate(std::dynamic_pointer_cast<os::ui::ScrollViewDelegate>(
      std::dynamic_pointer_cast<MVSegmentContainerVC>(shared_from_this())));
  // Nothing has scrolled yet, so no callback would come for the first page. This call, at offset
  // 0, builds it.
  scrollViewDidEndScrollingAnimation(*scrollView_);
  return scrollView_;
}

void MVSegmentContainerVC::doBtnClick(os::ui::Button& button) {
  auto current = nowBtn_.lock();
  // Needed for more than speed: if both were the same button, the lines below would select it and
  // then deselect it again.
  if (current.get() == &button) return;
  button.setSelected(true);
  if (current) current->setSelected(false);
  nowBtn_ = std::dynamic_pointer_cast<os::ui::Button>(button.shared_from_this());
  auto pager = scrollView();
  // Tag 12 in a pager 375 wide gives (12 - 10) * 375 = 750. The page itself is built later, when
  // the end of the animation is reported.
  pager->setContentOffset(
      os::ui::Point{width(*pager) * static_cast<double>(button.tag() - kFirstTag),
                    pager->contentOffset().y},
      true);
}

void MVSegmentContainerVC::scrollViewDidEndScrollingAnimation(os::ui::ScrollView& pager) {
  const double pageWidth = width(pager);
  if (pageWidth <= 0) return;
  const double x = pager.contentOffset().x;
  const double index = std::trunc(x / pageWidth);
  const auto& children = childViewControllers();
  // The range is checked on the double, before the cast, since converting a negative or too large
  // double to size_t is undefined.
  if (index < 0 || index >= static_cast<double>(children.size())) return;
  const auto& child = children[static_cast<std::size_t>(index)];
  // A loaded view counts as already placed. Code that touches a child's view earlier would
  // therefore keep it from being added to the pager.
  if (child->isViewLoaded()) return;
  child->view()->setFrame(os::ui::Rect(x, 0, pageWidth, height(pager)));
  pager.addSubview(child->view());
}

// Finishes a swipe: first the page, then its button. Offset 375 at width 375 gives tag 1 + 10 =
// 11. If the swipe fell back to the same page, doBtnClick finds that button selected and returns.
void MVSegmentContainerVC::scrollViewDidEndDecelerating(os::ui::ScrollView& pager) {
  scrollViewDidEndScrollingAnimation(pager);
  const double pageWidth = width(pager);
  if (pageWidth <= 0) return;
  const long tag = static_cast<long>(std::trunc(pager.contentOffset().x / pageWidth)) + kFirstTag;
  // A tag that no button carries gives null, and the selection then stays as it is.
  if (auto segment = std::dynamic_pointer_cast<os::ui::Button>(topView()->viewWithTag(tag))) {
    doBtnClick(*segment);
  }
}

void MVSegmentContainerVC::goBack() { MVSuWebVC::closeUserCentre(*this); }

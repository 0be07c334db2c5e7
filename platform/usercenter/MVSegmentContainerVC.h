// MVSegmentContainerVC: a user-centre tab of segments: a rounded segment
// bar above a horizontally paging scroll view with one child page per
// segment. A subclass gives the title, the segments (title and maker of the
// child, in order) and the bar's width; everything else is here.
//
//   bar      y 85, or 109 on a system of 11 or later whose key window has a
//            bottom safe-area inset; the configured width, centred; white,
//            1 pt "6137E7" border, radius 18. Button i: tag 10 + i, width
//            bar width / n, 36 high, 14 pt title "#333333" / white,
//            background white / "6137E7" when selected. Button 0 selected.
//   pager    from the bar's bottom + 21 to 49 (83 with the inset) above the
//            view's bottom; n pages wide; paging, no bounce, no indicator.
//   children made and added once, in order (addVcs); a child's view is
//            built, and with it its first request sent, when a scrolling
//            animation (or a swipe) ends on its page; child 0 when the
//            pager is made. Never rebuilt.
//   tap      on the selected segment nothing; else it becomes the selected
//            one and the pager scrolls to its page, animated (0.3 s).
//   swipe    when it settles, the page's child is built and its segment
//            selected.
//   back     closes the user centre (MVSuWebVC::closeUserCentre: the
//            floating button comes back unless the player hid it).
// Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/Button.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"

class MVSegmentContainerVC : public os::ui::ViewController, public os::ui::ScrollViewDelegate {
 public:
  struct Segment {
    std::string title;
    std::function<os::ui::ViewControllerPtr()> make;
  };
  static constexpr long kFirstTag = 10;
  static constexpr const char* kSelectedColor = "6137E7";

  void viewDidLoad() override;
  void addVcs();

  // Made on first use.
  std::shared_ptr<os::ui::View> topView();
  std::shared_ptr<os::ui::ScrollView> scrollView();
  std::shared_ptr<os::ui::Button> backBtn();
  std::shared_ptr<os::ui::Button> nowBtn() const { return nowBtn_.lock(); }

  void doBtnClick(os::ui::Button& button);
  void goBack();

  void scrollViewDidEndScrollingAnimation(os::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(os::ui::ScrollView& scrollView) override;

  // Whether the key window has a bottom safe-area inset on a system of 11
  // or later (the bar and the pager move).
  static bool hasBottomInset();

 protected:
  // The navigation title, the segments and the bar's width (view width given).
  virtual std::string containerTitle() const = 0;
  virtual std::vector<Segment> segments() const = 0;
  virtual double barWidth(double viewWidth) const = 0;

 private:
  std::shared_ptr<os::ui::View> topView_;
  std::shared_ptr<os::ui::ScrollView> scrollView_;
  std::shared_ptr<os::ui::Button> backBtn_;
  std::weak_ptr<os::ui::Button> nowBtn_;
};

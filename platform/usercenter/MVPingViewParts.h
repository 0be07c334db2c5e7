// MVPingViewParts: what the three views of a review (the list's row
// MVPingCell, the detail header MVPingTwoHead and the reply row
// MVPingTwoCell) share: their outlets, taken for one pass, and the display
// rules, the like request and the title-level page, written once.
//
// Display (show), in order: avatar (placeholder "mv_noPic.png"), name, time,
// text; like part where there is one: the count, "mv_tab_ping_good<0|1>.png",
// the button enabled while not liked; ribbon where there is one: hidden
// below level 1, else "mv_tab_ping_gold<level>.png" and "奖励<n>金币" in
// "#6137E7" (level 1) or "#e6a04d"; the VIP badge when "vippic" is a
// non-empty text; the pay badge when "paypic" holds an entry, 5 pt from its
// anchor without the VIP badge and 60 pt with it (the constraint payPicLeft,
// applied at layout: the badge's x is its anchor's right edge + constant).
//
// Like: "Sdkcomments/good"; a reply with "a" 1 acts only while the view is
// alive and still shows the model it was sent for (a reused view showed
// another review): the model's isgood := 1, good + 1, the view follows.
// Anything else changes nothing. Main queue only.
#pragma once

#include <functional>
#include <memory>

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/ViewController.h"
#include "platform/usercenter/MVPingModel.h"

struct MVPingViewParts {
  static constexpr double kPayLeftAlone = 5;
  static constexpr double kPayLeftBesideVip = 60;
  static constexpr const char* kLevelOneColor = "#6137E7";
  static constexpr const char* kLevelColor = "#e6a04d";

  std::shared_ptr<os::ui::ImageView> iconView, vipPic, payPic;
  std::shared_ptr<os::ui::Label> nameL, timeL, showL;
  std::shared_ptr<os::ui::LayoutConstraint> payPicLeft;
  // Like and ribbon parts (none on a reply row).
  std::shared_ptr<os::ui::Button> goodBtn;
  std::shared_ptr<os::ui::Label> goodL;
  std::shared_ptr<os::ui::ImageView> goodPic;
  std::shared_ptr<os::ui::View> goldView;
  std::shared_ptr<os::ui::Label> goldL;
  std::shared_ptr<os::ui::ImageView> goldPic;

  // The parts every review view has, under the outlet names all three nibs
  // share; the like and ribbon parts, named differently per nib, are the
  // view's to add.
  template <typename ReviewView>
  static MVPingViewParts common(const ReviewView& v) {
    MVPingViewParts p;
    p.iconView = v.iconView.lock();
    p.vipPic = v.vipPic.lock();
    p.payPic = v.payPic.lock();
    p.nameL = v.nameL.lock();
    p.timeL = v.timeL.lock();
    p.showL = v.showL.lock();
    p.payPicLeft = v.payPicLeft.lock();
    return p;
  }

  void show(const MVPingModel& model) const;
  // The like part of the model (after a confirmed like too).
  void showLike(const MVPingModel& model) const;
  // awakeFromNib: the ribbon's picture and text turned by −π/4, and a tap
  // on the pay badge running payTap.
  void awake(std::function<void()> payTap) const;
  // The pay badge placed by payPicLeft (at layout).
  void placePayPic() const;

  // Whether a like's reply confirms it ("a" 1).
  static bool isLikeConfirmed(const os::Value& reply);
  // Sends the like of the model; confirmed runs on a reply that confirms it.
  // A refusal toasts its "b" (or the failure text), a failure the failure
  // text, in the top window.
  static void sendLike(const std::shared_ptr<MVPingModel>& model, std::function<void()> confirmed);
  // A confirmed like: isgood 1, good + 1.
  static void takeLike(MVPingModel& model);
  // The like button of a review view with a like part: sends the like of
  // the view's model; a confirmation counts only while the view is alive
  // and still shows that model, and the view's like part follows.
  template <typename ReviewView>
  static void likeFrom(const std::shared_ptr<ReviewView>& view) {
    auto sent = view->model();
    std::weak_ptr<ReviewView> weak = view;
    sendLike(sent, [weak, sent] {
      auto self = weak.lock();
      if (!self || self->model() != sent) return;
      takeLike(*sent);
      self->parts().showLike(*sent);
    });
  }
  // Pushes "用户头衔等级说明" on the page's navigation controller.
  static void openTitleLevels(const std::shared_ptr<os::ui::ViewController>& page);
};

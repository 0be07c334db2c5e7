/*
 * Writes a review model into the outlets a view has, and runs the like and title-level actions
 * behind them. Outlets are null-checked before use, so a view without like or ribbon parts goes
 * through the same code. show calls showLike for the like part and placePayPic once the badge's
 * constant is known. In a like, sendLike runs its callback only after isLikeConfirmed accepts the
 * reply; likeFrom's callback then calls takeLike before showLike, because showLike draws from the
 * model.
 */
#include "platform/usercenter/MVPingViewParts.h"

#include <cmath>

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIImageView+MVExtension.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVValueText.h"

namespace {

using mvuc::textOf;

using mvuc::orEmpty;

}  // namespace

void MVPingViewParts::show(const MVPingModel& model) const {
  if (iconView) setGameIconWithUrlStr(iconView, textOf(model.avatar), "mv_noPic.png");
  if (nameL) nameL->setText(textOf(model.full_name));
  if (timeL) timeL->setText(textOf(model.createtime));
  if (showL) showL->setText(textOf(model.content));
  showLike(model);
  if (goldView) {
    // A level sent as text counts too: "3" reads as 3, and a missing level reads as 0 and hides
    // the ribbon.
    const int level = model.level.intValue();
    goldView->setHidden(level < 1);
    if (level >= 1) {
      if (goldPic) {
        goldPic->setImage(
            UIImage_MVColor::sdkImageNamed(os::format("mv_tab_ping_gold%@.png", model.level)));
      }
      if (goldL) {
        // displayFormat leaves out a missing, null or list goldcoin, giving "奖励金币".
        goldL->setText(os::displayFormat("奖励%@金币", model.goldcoin));
        goldL->setTextColor(
            UIColor_XTExtention::colorWithHexString(level == 1 ? kLevelOneColor : kLevelColor));
      }
    }
  }
  const bool vip = model.vippic.isString() && !model.vippic.str().empty();
  if (vipPic) {
    // Must run before the pay badge, whose offset depends on whether this view is hidden. Hidden
    // is written both ways because a reused view keeps its last state.
    vipPic->setHidden(!vip);
    if (vip) setGameIconWithUrlStr(vipPic, model.vippic.str(), "");
  }
  const bool pay = model.paypic.isDict() && model.paypic.count() > 0;
  if (payPic) {
    payPic->setHidden(!pay);
    if (pay) {
      if (payPicLeft) {
        payPicLeft->setConstant(!vipPic || vipPic->isHidden() ? kPayLeftAlone : kPayLeftBesideVip);
      }
      setGameIconWithUrlStr(payPic, textOf(model.paypic["pic"]), "");
      // Comes after setConstant because it reads the new constant; the badge moves now instead of
      // waiting for layout.
      placePayPic();
    }
  }
}

void MVPingViewParts::showLike(const MVPingModel& model) const {
  if (goodL) goodL->setText(textOf(model.good));
  if (goodPic) {
    goodPic->setImage(UIImage_MVColor::sdkImageNamed(
        os::format("mv_tab_ping_good%d.png", model.isgood.intValue())));
  }
  if (goodBtn) goodBtn->setEnabled(!model.isgood.boolValue());
}

void MVPingViewParts::awake(std::function<void()> payTap) const {
  const auto turn = os::graphics::makeRotation(-M_PI / 4);
  if (goldPic) goldPic->setTransform(turn);
  if (goldL) goldL->setTransform(turn);
  if (payPic) {
    payPic->setUserInteractionEnabled(true);
    // A call adds one more recognizer, so run awake once per view or a tap runs payTap repeatedly.
    payPic->addGestureRecognizer(std::make_shared<os::ui::TapGestureRecognizer>(
        [payTap = std::move(payTap)](os::ui::GestureRecognizer&) {
          if (payTap) payTap();
        }));
  }
}

void MVPingViewParts::placePayPic() const {
  if (!payPic || !payPicLeft) return;
  auto anchor = payPicLeft->secondItem();
  // The two frames can be compared only when both views sit in the same superview; otherwise the
  // badge keeps its frame.
  if (!anchor || anchor->superview() != payPic->superview()) return;
  auto frame = payPic->frame();
  // Only x changes: an anchor ending at 100 with constant 60 puts the badge at 160.
  frame.origin.x = right(*anchor) + payPicLeft->constant();
  payPic->setFrame(frame);
}

bool MVPingViewParts::isLikeConfirmed(const os::Value& reply) {
  return MVBaseResponse::intField(reply, "a") == 1;
}

void MVPingViewParts::sendLike(const std::shared_ptr<MVPingModel>& model,
                               std::function<void()> confirmed) {
  if (!model) return;
  auto& store = ShareVale::sharedInstance();
  const os::Value body = os::Value::dict({{"username", orEmpty(store.userName())},
                                          {"appid", orEmpty(store.appID())},
                                          {"comments_id", orEmpty(model->Id)}});
  ROZSdpNetTool::sharedTool().PostWithURLString(
      kMVAPICommentGood, body,
      [confirmed = std::move(confirmed)](const os::Value& reply) {
        // A request can succeed and still be refused, so the reply body decides.
        if (!isLikeConfirmed(reply)) {
          ROZMessage::showMessage(mvuc::refusalText(reply));
          return;
        }
        if (confirmed) confirmed();
      },
      [](const os::ErrorPtr&) { ROZMessage::showMessage(os::Value(mvuc::kServerError)); });
}

void MVPingViewParts::takeLike(MVPingModel& model) {
  model.isgood = os::Value(1);
  // Adds one per call, so call it once per confirmation: 2 becomes 3, and a missing count becomes
  // 1.
  model.good = os::Value(model.good.intValue() + 1);
}

void MVPingViewParts::openTitleLevels(const std::shared_ptr<os::ui::ViewController>& page) {
  if (!page) return;
  auto nav = os::ui::navigationController(*page);
  auto web = MVUserCentreScenes::webPage("用户头衔等级说明",
                                         MVEndpointTable::apiBaseURL() + "Agreement/tx");
  if (nav && web) nav->pushViewController(web, true);
}

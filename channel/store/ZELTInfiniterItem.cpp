/*
 * Builds the goods card, fills it from a model and sends its purchase and claim requests. make
 * creates the views, setModel may then run any number of times and sets texts, frames and buttons
 * anew from is_buy and the claim flags. A tap goes to ZELTStoreServer with the role values parsed
 * out of userInfo_; an accepted claim marks its button, and an unknown outcome goes through
 * reloadClaimState, which ends in setModel again or in the button being enabled. Reply closures
 * hold the card weakly but the button strongly.
 */
#include "channel/store/ZELTInfiniterItem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "channel/ZELTDataFormat.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreServer.h"
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"

namespace {

// Zero lines means no limit, which the title and description need in order to wrap; the coin line
// passes 1.
std::shared_ptr<os::ui::Label> whiteLabel(os::text::FontPtr font, os::ui::TextAlignment alignment,
                                          int lines) {
  auto label = std::make_shared<os::ui::Label>();
  label->setFont(std::move(font));
  label->setTextAlignment(alignment);
  label->setTextColor(os::ui::Color::whiteColor());
  label->setNumberOfLines(lines);
  return label;
}

// The height a text takes wrapped at the width: the measured height rounded
// up, plus 1.
double fittedHeight(const std::string& text, const os::text::FontPtr& font, double width) {
  // FLT_MAX leaves the height open, so only the width limits the text. A measured 18.2 becomes 19,
  // then 20, which keeps the last line from being cut by a fraction of a point.
  const os::ui::Rect r = os::text::boundingRectWithSize(
      text, {width, FLT_MAX}, os::text::kStringDrawingUsesLineFragmentOrigin,
      {{os::text::kFontAttributeName, font}});
  return std::ceil(r.size.height) + 1;
}

}  // namespace

// Leaves the card without subviews: p_setUI has to run before setModel, which uses the labels and
// buttons unchecked.
ZELTInfiniterItem::ZELTInfiniterItem(ZELTStoreLayout layout)
    : os::ui::View(os::ui::Rect()),
      layout_(layout),
      metrics_(ZELTInfiniterItemMetrics::forLayout(layout)) {}

// The card must be owned by a shared_ptr, because the claim methods call shared_from_this.
std::shared_ptr<ZELTInfiniterItem> ZELTInfiniterItem::make() {
  auto card = std::make_shared<ZELTInfiniterItem>();
  card->p_setUI();
  return card;
}

std::shared_ptr<os::ui::Button> ZELTInfiniterItem::cardButton(const os::ui::Rect& frame,
                                                              void (ZELTInfiniterItem::*action)()) {
  auto button = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setTitleColor(os::ui::Color::blackColor(), os::ui::kControlStateNormal);
  button->titleLabel()->setFont(os::text::Font::boldSystemFontOfSize(8));
  // The closure keeps a plain this. A shared pointer here would make a cycle, since the card owns
  // the button and the button owns the closure.
  button->addTarget(
      this, [this, action](os::ui::Control&, const os::ui::Event*) { (this->*action)(); },
      os::ui::kControlEventTouchUpInside);
  addSubview(button);
  return button;
}

void ZELTInfiniterItem::p_setUI() {
  // The background doubles as the mark that the views exist; a second run would add every subview
  // twice.
  if (backbg_) return;
  backbg_ = std::make_shared<os::ui::ImageView>(metrics_.backbg);
  backbg_->setImage(ZELTStoreResources::bundleImage(metrics_.backgroundImage));
  backbg_->layer()->setCornerRadius(4);
  backbg_->setClipsToBounds(true);
  // Added first so that it lies behind the labels and buttons that follow.
  addSubview(backbg_);
  gameCoin_ = whiteLabel(os::text::Font::systemFontOfSize(8), os::ui::TextAlignment::Center, 1);
  gameCoin_->setFrame(metrics_.gameCoin);
  addSubview(gameCoin_);
  prop_img_ = std::make_shared<os::ui::ImageView>(metrics_.prop_img);
  prop_img_->setContentMode(os::ui::ContentMode::ScaleAspectFit);
  addSubview(prop_img_);
  title_ = whiteLabel(os::text::Font::boldSystemFontOfSize(8), os::ui::TextAlignment::Center, 0);
  title_->setFrame(metrics_.title);
  addSubview(title_);
  contentLabel_ = whiteLabel(os::text::Font::systemFontOfSize(8), os::ui::TextAlignment::Left, 0);
  contentLabel_->setFrame(metrics_.content);
  addSubview(contentLabel_);
  buyBtn_ = cardButton(metrics_.buyBtn, &ZELTInfiniterItem::buyBtnClick);
  superwelfareBtn_ = cardButton(metrics_.superwelfareBtn, &ZELTInfiniterItem::superwelfareBtnClick);
  welfareBtn_ = cardButton(metrics_.welfareBtn, &ZELTInfiniterItem::welfareBtnClick);
  coinBtn_ = cardButton(metrics_.coinBtn, &ZELTInfiniterItem::coinBtnClick);
  // Claim buttons stay hidden until a model says the good was bought and gives their flags.
  coinBtn_->setHidden(true);
  welfareBtn_->setHidden(true);
  superwelfareBtn_->setHidden(true);
}

void ZELTInfiniterItem::setModel(std::shared_ptr<ZELTInfiniterModel> model) {
  OS_DCHECK_ON_MAIN();
  // A null model becomes an empty one, so the code below and the tap handlers can read fields
  // without a check. Its is_buy is neither "0" nor "1", which hides all four buttons.
  model_ = model ? std::move(model) : std::make_shared<ZELTInfiniterModel>();
  ZELTStoreResources::loadRemoteIcon(prop_img_, model_->prop_img);
  gameCoin_->setText(ZELTDataFormat::displayText(model_->game_coin));
  const std::string titleText = ZELTDataFormat::displayText(model_->title);
  const std::string contentText = ZELTDataFormat::displayText(model_->content);
  title_->setText(titleText);
  contentLabel_->setText(contentText);

  // Title and description end above the card's buttons at the latest,
  // the last line shown cut: they never run under a button's title.
  const double bottom = metrics_.textBottom();
  // Landscape: the highest button starts at 205 and the title at 112, so the title gets at most
  // 93. A title of 21 puts the description at 114 + 21 = 135 with up to 70 left. A title of 93
  // would put it at 207, so it is held at 205 with height 0.
  const double h1 = std::min(fittedHeight(titleText, title_->font(), metrics_.textWidth),
                             std::max(0.0, bottom - metrics_.title.origin.y));
  const double contentY = std::min(metrics_.contentTop + h1, bottom);
  const double h2 = std::min(fittedHeight(contentText, contentLabel_->font(), metrics_.textWidth),
                             std::max(0.0, bottom - contentY));
  // Only heights and the description's y change; x and width stay as the metrics set them in
  // p_setUI.
  os::ui::Rect titleFrame = title_->frame();
  titleFrame.size.height = h1;
  title_->setFrame(titleFrame);
  os::ui::Rect contentFrame = contentLabel_->frame();
  contentFrame.origin.y = contentY;
  contentFrame.size.height = h2;
  contentLabel_->setFrame(contentFrame);

  // Read as text, so the number 0 and the string "0" count alike. Any value but "0" or "1" shows
  // neither the buy button nor a claim button.
  const std::string isBuy = os::describe(model_->is_buy);
  buyBtn_->setHidden(isBuy != "0");
  // The card may have shown another state before, so the claim buttons are hidden first and
  // showClaim brings back those the flags allow.
  for (const auto& claim : {coinBtn_, welfareBtn_, superwelfareBtn_}) claim->setHidden(true);
  if (isBuy == "0") {
    buyBtn_->setTitle(os::displayFormat("%@元购买", model_->money), os::ui::kControlStateNormal);
    buyBtn_->setBackgroundImage(ZELTStoreResources::bundleImage("rehallbtn"),
                                os::ui::kControlStateNormal);
  } else if (isBuy == "1") {
    showClaim(coinBtn_, os::displayFormat("领取%@", model_->game_coin), model_->is_coin);
    showClaim(welfareBtn_, os::displayFormat("领取福利转盘×%@", model_->welfare_nums),
              model_->is_welfare);
    showClaim(superwelfareBtn_, os::displayFormat("领取超级转盘×%@", model_->super_welfare_nums),
              model_->is_superwelfare);
  }
}

// The title is set whatever the flag says, so a hidden button carries its text too. Each flag is
// judged alone: "0", "1" and "7" give one button to claim, one claimed and one hidden.
void ZELTInfiniterItem::showClaim(const std::shared_ptr<os::ui::Button>& button,
                                  const std::string& title, const os::Value& flag) {
  button->setTitle(title, os::ui::kControlStateNormal);
  const std::string state = os::describe(flag);
  if (state == "0") {
    button->setHidden(false);
    button->setBackgroundImage(ZELTStoreResources::bundleImage("rehallbtn"),
                               os::ui::kControlStateNormal);
    // Must be set back explicitly, since markClaimed or reloadClaimState may have turned the
    // button off earlier.
    button->setUserInteractionEnabled(true);
  } else if (state == "1") {
    button->setHidden(false);
    markClaimed(button);
  } else {
    button->setHidden(true);
  }
}

// Leaves title and visibility alone, so showClaim has to unhide the button itself. Being static,
// it also works from a reply that arrives after the card is gone.
void ZELTInfiniterItem::markClaimed(const std::shared_ptr<os::ui::Button>& button) {
  button->setBackgroundImage(ZELTStoreResources::bundleImage("rehallbtnalget"),
                             os::ui::kControlStateNormal);
  button->setUserInteractionEnabled(false);
}

void ZELTInfiniterItem::buyBtnClick() {
  OS_DCHECK_ON_MAIN();
  // The notice names the good this tap was for.
  auto model = model_ ? model_ : std::make_shared<ZELTInfiniterModel>();
  // The order takes its values from the local model, so a setModel call during the request does
  // not change what was ordered. The id goes in twice: as text in goodId and unconverted in
  // modelGoodId.
  ZELTStoreServer::placeOrder(userInfo_, {.path = "charge/resorder",
                                          .goodId = os::describe(model->listid),
                                          .remark = std::nullopt,
                                          .notificationName = ZELTResourcePAYNotification,
                                          .goodName = model->title,
                                          .modelGoodId = model->listid,
                                          .money = model->money});
}

// Any type other than kCoin and kWelfare is sent as a super-welfare claim. The done callback runs
// for an accepted reply alone, so a refusal leaves the button's look and state untouched.
void ZELTInfiniterItem::getInfiniteresWithType(const std::string& type,
                                               std::function<void(const os::Value&)> done) {
  OS_DCHECK_ON_MAIN();
  const os::Value info = ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo_));
  const char* path = type == kCoin      ? "infiniteres/getcoin"
                     : type == kWelfare ? "infiniteres/getwelfare"
                                        : "infiniteres/getsuperwelfare";
  const os::Value listid = model_ ? model_->listid : os::Value();
  // The request must not keep a removed card alive; the weak pointer is used just for the reload
  // after an unknown outcome.
  std::weak_ptr<ZELTInfiniterItem> weak =
      std::static_pointer_cast<ZELTInfiniterItem>(shared_from_this());
  ZELTStoreServer::getClaim(
      ZELTStoreServer::pathWithQuery(path, {{"game_id", os::describe(info["game_id"])},
                                            {"role_id", os::describe(info["super_role_id"])},
                                            {"server_id", os::describe(info["service_id"])},
                                            {"good_id", os::describe(listid)}}),
      [done = std::move(done)](const os::Value& reply) {
        if (ZELTStoreServer::isAccepted(reply)) {
          // The HUD is cleared before the success text is shown, and done comes last, so the
          // button turns after the message is up.
          ZELTProgressHUD::dismiss();
          ZELTProgressHUD::showSuccessWithStatus(os::Value("领取成功"));
          if (done) done(reply);
          return;
        }
        // The refusal is shown on a later main-queue turn; the closure takes its own copy of the
        // reply, which was handed in by reference.
        os::dispatch::mainQueue()->async([reply] {
          ZELTProgressHUD::dismiss();
          ZELTStoreServer::showRefusal(reply);
        });
      },
      nullptr,
      [weak, type] {
        if (auto self = weak.lock()) self->reloadClaimState(type);
      });
}

// Every path that finds the card alive has to end the hold on the button: either setModel decides
// its state from the server's entry, or it is enabled again as it was.
void ZELTInfiniterItem::reloadClaimState(const std::string& type) {
  OS_DCHECK_ON_MAIN();
  const std::shared_ptr<os::ui::Button> button = type == kCoin      ? coinBtn_
                                                 : type == kWelfare ? welfareBtn_
                                                                    : superwelfareBtn_;
  // Held off until the server has said whether the reward was given.
  button->setUserInteractionEnabled(false);
  const os::Value info = ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo_));
  std::weak_ptr<ZELTInfiniterItem> weak =
      std::static_pointer_cast<ZELTInfiniterItem>(shared_from_this());
  // Taken as text before the request, so the entry looked for is the good the card had when the
  // reload began.
  const std::string listid = model_ ? os::describe(model_->listid) : std::string();
  ZELTStoreServer::get(
      ZELTStoreServer::pathWithQuery("infiniteres/goodsnew",
                                     {{"game_id", os::describe(info["game_id"])},
                                      {"role_id", os::describe(info["super_role_id"])},
                                      {"server_id", os::describe(info["service_id"])}}),
      [weak, button, listid, type](const os::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        const os::Value list = reply["data"]["list"];
        if (ZELTStoreServer::isAccepted(reply) && list.isArray()) {
          for (std::size_t i = 0; i < list.count(); ++i) {
            // Entries that are no dictionaries are passed over, and ids are matched as text, so 42
            // and "42" are the same good.
            if (!list[i].isDict() || os::describe(list[i]["id"]) != listid) continue;
            // The card as the server shows the good now: claimed, or
            // offered again.
            auto model = std::make_shared<ZELTInfiniterModel>();
            model->setValuesForKeysWithDictionary(list[i]);
            // Refills the whole card, not just the one button: texts, is_buy and all three flags
            // come from the new entry.
            self->setModel(model);
            // Spins the server gave show on the hall's turntable too.
            const bool claimed =
                os::describe(type == kWelfare ? model->is_welfare : model->is_superwelfare) == "1";
            // For a coin claim this picks the super block, but the type check below keeps it from
            // being called. The strong self keeps the card, and so the block, alive during the
            // call.
            const auto& block = type == kWelfare ? self->welfareBlock_ : self->superwelfareBlock_;
            if (type != kCoin && claimed && block) block();
            return;
          }
        }
        // Reached when the reply was not accepted, held no list, or had no entry for this good.
        button->setUserInteractionEnabled(true);
      },
      [button] { button->setUserInteractionEnabled(true); });
}

// Coins have no turntable to reload, so this handler needs the button alone and no pointer to the
// card.
void ZELTInfiniterItem::coinBtnClick() {
  auto button = coinBtn_;
  getInfiniteresWithType(kCoin, [button](const os::Value&) { markClaimed(button); });
}

void ZELTInfiniterItem::welfareBtnClick() {
  auto button = welfareBtn_;
  std::weak_ptr<ZELTInfiniterItem> weak =
      std::static_pointer_cast<ZELTInfiniterItem>(shared_from_this());
  // The button is marked even if the card has been released meanwhile; the block belongs to the
  // card and is called just while that still exists.
  getInfiniteresWithType(kWelfare, [button, weak](const os::Value&) {
    markClaimed(button);
    auto self = weak.lock();
    if (self && self->welfareBlock_) self->welfareBlock_();
  });
}

void ZELTInfiniterItem::superwelfareBtnClick() {
  auto button = superwelfareBtn_;
  std::weak_ptr<ZELTInfiniterItem> weak =
      std::static_pointer_cast<ZELTInfiniterItem>(shared_from_this());
  // Same path as the welfare claim, but it calls superwelfareBlock_, so the other turntable is not
  // reloaded.
  getInfiniteresWithType(kSuper, [button, weak](const os::Value&) {
    markClaimed(button);
    auto self = weak.lock();
    if (self && self->superwelfareBlock_) self->superwelfareBlock_();
  });
}

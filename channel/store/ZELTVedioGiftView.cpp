/*
 * Presents the gifts of a watched video and claims them when either button is tapped. build()
 * fixes the size for the layout of that moment; setDicArray and setUserInfo only store their
 * values, so the gifts must be set before show(), which turns them into tiles. closeClick sends
 * the claim and takes the pop-up down without waiting for the answer. The answer's blocks
 * therefore work from a captured login number and not from the pop-up.
 */
#include "channel/store/ZELTVedioGiftView.h"

#include "channel/ZELTClaim.h"
#include "channel/ZELTDataFormat.h"
#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreLayout.h"
#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTTealButton.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/Font.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

ZELTVedioGiftView::ZELTVedioGiftView() = default;

std::shared_ptr<ZELTVedioGiftView> ZELTVedioGiftView::make() {
  auto pop = std::make_shared<ZELTVedioGiftView>();
  pop->build();
  return pop;
}

void ZELTVedioGiftView::build() {
  // backbg_ doubles as the mark that the panel is built; a second call would otherwise stack
  // another panel over the first.
  if (backbg_) return;
  // Read once: the size here and the tile gap in show() both follow this value, so they agree even
  // if the device is turned in between.
  portrait_ = currentLayout() == ZELTStoreLayout::Portrait;
  width_ = portrait_ ? 330 : 575;
  height_ = portrait_ ? 340 : 310;
  const double R = width_, S = height_;

  // Everything visible hangs in this view, and clipping it keeps the contents inside the rounded
  // corners.
  backbg_ = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, R, S));
  backbg_->setBackgroundColor(os::ui::Color::whiteColor());
  backbg_->layer()->setCornerRadius(12);
  backbg_->setClipsToBounds(true);
  backbg_->setUserInteractionEnabled(true);
  addSubview(backbg_);

  auto title = std::make_shared<os::ui::Label>(os::ui::Rect(0, 30, R, 25));
  title->setText("恭喜获得");
  title->setFont(os::text::Font::boldSystemFontOfSize(20));
  title->setTextAlignment(os::ui::TextAlignment::Center);
  title->setTextColor(ZELTStoreColors::teal());
  title->layer()->setCornerRadius(4);
  title->setClipsToBounds(true);
  backbg_->addSubview(title);

  // Half of its width of 110 is taken off the middle, which centres it. Being 35 high and starting
  // 55 above the bottom, it leaves 20 points free below.
  getBtn_ = ZELTTealButton(os::ui::Rect(R / 2 - 55, S - 55, 110, 35), "一键领取");
  getBtn_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { closeClick(); },
      os::ui::kControlEventTouchUpInside);
  backbg_->addSubview(getBtn_);

  auto close = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  close->setFrame(os::ui::Rect(R - 60, 20, 40, 40));
  close->setBackgroundImage(ZELTStoreResources::bundleImage("vedioclose"),
                            os::ui::kControlStateNormal);
  close->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { closeClick(); },
      os::ui::kControlEventTouchUpInside);
  backbg_->addSubview(close);
}

void ZELTVedioGiftView::setDicArray(const os::Value& dicArray) {
  // The value is kept as given for dicArray(), while itemsArray_ is an array in every case, so
  // show() can count it unchecked.
  dicArray_ = dicArray;
  itemsArray_ = dicArray.isArray() ? dicArray : os::Value::array({});
}

void ZELTVedioGiftView::show() {
  OS_DCHECK_ON_MAIN();
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  // Presenting comes first: when it reports false, no tile is created.
  if (!presentOnKeyWindow(os::ui::Rect((screen.width - width_) / 2, (screen.height - height_) / 2,
                                       width_, height_))) {
    return;
  }
  const double c = width_ / 2, g = portrait_ ? 10 : 30;
  // In portrait c is 165 and g is 10, giving x 35, 125 and 215, so tiles 85 wide stand 5 apart. In
  // landscape c is 287.5 and g is 30, giving 137.5, 247.5 and 357.5 with gaps of 25.
  const double places[] = {c - 120 - g, c - 40, c + 40 + g};
  for (std::size_t i = 0; i < itemsArray_.count(); ++i) {
    auto tile = ZELTLuckyPlayerItem::make();
    tile->layer()->setBorderWidth(2);
    tile->layer()->setBorderColor(ZELTStoreColors::teal());
    tile->layer()->setCornerRadius(8);
    tile->setClipsToBounds(true);
    backbg_->addSubview(tile);
    tile->setModel(ZELTFixedGiftModel::modelWithDictionary(itemsArray_[i]));
    // A fourth and later tile has no place and keeps its zero frame.
    if (i < 3) tile->setFrame(os::ui::Rect(places[i], 100, 85, 85));
    tiles_.push_back(tile);
  }
}

void ZELTVedioGiftView::closeClick() {
  OS_DCHECK_ON_MAIN();
  // The role context is parsed only now, at the tap. Its keys differ from the query's: channel_id
  // goes out as platform_id, super_role_id as role_id and service_id as server_id.
  const os::Value role = ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo_));
  const std::string path = ZELTStoreServer::pathWithQuery(
      "freevideogift/get", {{"game_id", os::describe(role["game_id"])},
                            {"platform_id", os::describe(role["channel_id"])},
                            {"role_id", os::describe(role["super_role_id"])},
                            {"server_id", os::describe(role["service_id"])}});
  // The chain closes at once; the claim's answer still reaches the player:
  // a refusal or a failure says so (the offer stays with the server, so the
  // voucher tab offers it again), unless a logout came meanwhile. An
  // unknown outcome is no failure: the pop-up and its hall are gone, and the
  // voucher tab offers the reward again only when its own load
  // ("freevideogift/index") finds it still there.
  const unsigned long login = ZELTStoreServer::currentLogin();
  // The blocks capture the login number by value and not this, because the pop-up may be destroyed
  // before the answer arrives. If the login has changed by then, a refusal or failure is dropped
  // without a message.
  ZELTClaim::send(
      ZELTClaim::Method::GET, ZELTServerConfig::sharedInstance().channelGamePlainURL(path),
      os::Value(),
      [login](const os::Value& reply) {
        if (ZELTStoreServer::isAccepted(reply)) {
          os::log("领取成功");
        } else if (login == ZELTStoreServer::currentLogin()) {
          ZELTStoreServer::showRefusal(reply);
        }
      },
      [login](const os::Value& message) {
        if (login != ZELTStoreServer::currentLogin()) return;
        ZELTProgressHUD::showErrorWithStatus(message);
      },
      nullptr);
  // Kept last: the close block may lead to the release of the pop-up, and nothing of it is used
  // afterwards.
  closeImmediately();
}

void ZELTVedioGiftView::dissMiss() { removeScreen(); }

/*
 * Builds a promo panel and turns it into a trailer that must be watched for a set number of
 * seconds before a reward opens. setPlayerDic comes before show, which copies texts and addresses
 * out of the dictionary, and show before the play tap, which needs the window it keeps. The
 * player's one-second observer then drives tick, which ends the trailer itself or hands the rest
 * to the shared countdown. Both ways meet in vedioFinishAct; closeClick and dissMiss both clean up
 * through stopTrailer.
 */
#include "channel/store/ZELTFreeVedioView.h"

#include <cmath>
#include <cstdlib>

#include "channel/ZELTCountdown.h"
#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreLayout.h"
#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreTexts.h"
#include "channel/store/ZELTTealButton.h"
#include "channel/store/ZELTVedioGiftView.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/graphics/Image.h"
#include "os/text/Font.h"
#include "os/ui/Application.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Screen.h"

namespace {

// The text's value as a number, as a text's doubleValue reads it: the
// leading number, 0 when there is none.
double numberOf(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  // Text such as "nan" or "inf" parses to a non-finite number; 0 keeps the comparisons in tick
  // meaningful.
  return std::isfinite(value) ? value : 0;
}

std::shared_ptr<os::ui::Label> label(double fontSize, os::ui::TextAlignment alignment) {
  auto made = std::make_shared<os::ui::Label>();
  made->setFont(os::text::Font::boldSystemFontOfSize(fontSize));
  made->setTextAlignment(alignment);
  return made;
}

}  // namespace

ZELTFreeVedioView::ZELTFreeVedioView() = default;

// Two steps, because build calls shared_from_this, which needs a shared_ptr already owning the
// view; a constructor could not do that.
std::shared_ptr<ZELTFreeVedioView> ZELTFreeVedioView::make() {
  auto view = std::make_shared<ZELTFreeVedioView>();
  view->build();
  return view;
}

void ZELTFreeVedioView::build() {
  if (backbg_) return;
  portrait_ = currentLayout() == ZELTStoreLayout::Portrait;
  panelWidth_ = portrait_ ? 330 : 575;
  panelHeight_ = portrait_ ? 575 : 310;
  posterHeight_ = portrait_ ? 405 : 155;
  const double P = panelWidth_, Q = panelHeight_, T = posterHeight_;

  backbg_ = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, P, Q));
  backbg_->setBackgroundColor(os::ui::Color::whiteColor());
  backbg_->setUserInteractionEnabled(true);
  addSubview(backbg_);

  topbg_ = std::make_shared<os::ui::ImageView>(os::ui::Rect(0, 0, P, T));
  topbg_->setBackgroundColor(os::ui::Color::blackColor());
  topbg_->setContentMode(os::ui::ContentMode::ScaleAspectFit);
  topbg_->setUserInteractionEnabled(true);
  backbg_->addSubview(topbg_);

  playIcon_ = std::make_shared<os::ui::ImageView>(os::ui::Rect(P / 2 - 39, T / 2 - 39, 78, 78));
  playIcon_->setImage(ZELTStoreResources::bundleImage("vediobtn"));
  playIcon_->setUserInteractionEnabled(true);
  // The view owns the icon, which holds the recognizer, so a strong pointer in the block would
  // close a cycle and keep the view alive.
  std::weak_ptr<ZELTFreeVedioView> weak =
      std::static_pointer_cast<ZELTFreeVedioView>(shared_from_this());
  auto tap = std::make_shared<os::ui::TapGestureRecognizer>([weak](os::ui::GestureRecognizer& g) {
    if (g.state() != os::ui::GestureRecognizerState::Recognized) return;
    if (auto self = weak.lock()) self->tapStartIcon();
  });
  playIcon_->addGestureRecognizer(tap);
  topbg_->addSubview(playIcon_);

  icon_ = std::make_shared<os::ui::ImageView>(os::ui::Rect(P / 2 - 30, T - 30, 60, 60));
  backbg_->addSubview(icon_);

  name_ = label(18, os::ui::TextAlignment::Center);
  name_->setFrame(os::ui::Rect(0, T + 40, P, 25));
  name_->setTextColor(ZELTStoreColors::teal());
  backbg_->addSubview(name_);

  desc_ = label(16, os::ui::TextAlignment::Center);
  desc_->setFrame(os::ui::Rect(0, T + 75, P, 25));
  desc_->setNumberOfLines(0);
  backbg_->addSubview(desc_);

  // Despite its name this button opens the download link; tapStartIcon moves it to the info bar,
  // where it keeps its handler.
  closeBtn_ = ZELTTealButton(os::ui::Rect(P / 2 - 55, Q - 50, 110, 40), "点击试玩");
  closeBtn_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { playClick(); },
      os::ui::kControlEventTouchUpInside);
  backbg_->addSubview(closeBtn_);
}

void ZELTFreeVedioView::setPlayerDic(const os::Value& playerDic) {
  playerDic_ = playerDic;
  dicArray_ = ZELTDataFormat::arrayWithJsonString(os::Value(os::describe(playerDic["items"])));
}

void ZELTFreeVedioView::show() {
  OS_DCHECK_ON_MAIN();
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  window_ = os::ui::Application::sharedInstance().keyWindow();
  if (!presentOnKeyWindow(os::ui::Rect((screen.width - panelWidth_) / 2,
                                       (screen.height - panelHeight_) / 2, panelWidth_,
                                       panelHeight_))) {
    return;
  }
  const std::string gameName = ZELTDataFormat::displayText(playerDic_["game_name"]);
  const std::string gameIcon = os::describe(playerDic_["game_icon"]);
  const std::string gameDesc = ZELTDataFormat::displayText(playerDic_["game_desc"]);
  video_time_ = os::describe(playerDic_["video_time"]);
  down_link_ = os::describe(playerDic_["down_link"]);
  video_url_ = os::describe(playerDic_["video_url"]);
  const std::string videoPic = os::describe(playerDic_["video_pic"]);

  // Poster, then icon, read one after the other; both set together.
  std::weak_ptr<ZELTFreeVedioView> weak =
      std::static_pointer_cast<ZELTFreeVedioView>(shared_from_this());
  // The icon's read starts in the poster's callback, which carries the poster bytes along. A
  // failed read arrives as nullopt and clears only its own image. An answer that comes after the
  // view has gone does nothing.
  ZELTStoreResources::readRemote(os::Value(videoPic), [weak,
                                                       gameIcon](std::optional<os::Data> poster) {
    ZELTStoreResources::readRemote(os::Value(gameIcon), [weak, poster](
                                                            std::optional<os::Data> iconBytes) {
      auto self = weak.lock();
      if (!self) return;
      self->icon_->setImage(iconBytes ? os::graphics::Image::imageWithData(*iconBytes) : nullptr);
      self->topbg_->setImage(poster ? os::graphics::Image::imageWithData(*poster) : nullptr);
    });
  });
  name_->setText(gameName);
  desc_->setText(gameDesc);
}

void ZELTFreeVedioView::playClick() {
  if (auto url = os::URL::parse(down_link_)) os::ui::Application::sharedInstance().openURL(url);
}

std::string ZELTFreeVedioView::playableAddress(const std::string& address) {
  if (!ZELTDataFormat::isHasChineseChar(address)) return address;
  // The set contains %, so escapes already in the address are not escaped again: %20 stays %20,
  // while a plain space becomes %20.
  const os::CharacterSet allowed = os::CharacterSet::alphanumeric().adding(kUnescapedCharacters);
  return os::stringByAddingPercentEncodingWithAllowedCharacters(address, allowed);
}

void ZELTFreeVedioView::setCounter(double seconds) {
  // wholeSeconds brings the value into a range the cast can hold: 1e300 ends at a cap, -5 at 0,
  // and 19.5 shows as 19.
  counterLabel_->setText(
      os::format("%llds |", static_cast<long long>(ZELTStoreTexts::wholeSeconds(seconds))));
}

void ZELTFreeVedioView::tapStartIcon() {
  OS_DCHECK_ON_MAIN();
  // player_ stays set after the trailer stops, so one view plays at most once; a tap before show
  // finds no window and does nothing.
  if (!window_ || player_) return;
  audioSession_ = &os::media::AudioSession::sharedInstance();
  audioSession_->setCategory(os::media::kAudioSessionCategoryPlayback);

  player_ = os::media::Player::playerWithURL(os::URL::parse(playableAddress(video_url_)));
  playerVC_ = std::make_shared<os::media::PlayerViewController>();
  playerVC_->setPlayer(player_);
  playerVC_->setVideoGravity(os::media::kLayerVideoGravityResizeAspect);
  playerVC_->setShowsPlaybackControls(false);

  // A notched portrait screen lifts the bar by 32: with a height of 812 the player gets 812 - 80 -
  // 32 = 700, otherwise 732. Landscape adds no inset.
  const double b = portrait_ && ZELTDataFormat::isBangsScreen() ? 32 : 0;
  const double Ww = window_->frame().size.width, Wh = window_->frame().size.height;
  auto playerView = playerVC_->view();
  playerView->setFrame(os::ui::Rect(0, 0, Ww, Wh - 80 - b));
  window_->addSubview(playerView);

  playView_ = std::make_shared<os::ui::View>(os::ui::Rect(0, Wh - 80 - b, Ww, 80));
  playView_->setBackgroundColor(os::ui::Color::whiteColor());
  window_->addSubview(playView_);
  // addSubview takes each view out of the panel, and its frame is then relative to the bar, so
  // each moved view gets a new one.
  icon_->setFrame(os::ui::Rect(10, 10, 60, 60));
  playView_->addSubview(icon_);
  name_->setFrame(os::ui::Rect(80, 10, Ww - 80, 25));
  name_->setTextAlignment(os::ui::TextAlignment::Left);
  playView_->addSubview(name_);
  closeBtn_->setFrame(os::ui::Rect(Ww - 110, 20, 100, 40));
  playView_->addSubview(closeBtn_);
  desc_->setFrame(os::ui::Rect(80, 35, Ww - 190, 45));
  desc_->setTextAlignment(os::ui::TextAlignment::Left);
  playView_->addSubview(desc_);

  closeView_ = std::make_shared<os::ui::View>(os::ui::Rect(Ww - 120, 45, 90, 30));
  closeView_->setBackgroundColor(os::ui::Color::colorWithRed(1, 1, 1, 0.5));
  closeView_->layer()->setCornerRadius(5);
  closeView_->setClipsToBounds(true);
  closeView_->setUserInteractionEnabled(true);
  window_->addSubview(closeView_);
  counterLabel_ = label(14, os::ui::TextAlignment::Right);
  counterLabel_->setFrame(os::ui::Rect(0, 0, 52, 30));
  counterLabel_->setTextColor(ZELTStoreColors::teal());
  closeView_->addSubview(counterLabel_);
  auto close = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  close->setFrame(os::ui::Rect(55, 2, 28, 28));
  close->setBackgroundImage(ZELTStoreResources::bundleImage("vedioclose"),
                            os::ui::kControlStateNormal);
  close->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { dissMiss(); },
      os::ui::kControlEventTouchUpInside);
  closeView_->addSubview(close);

  // Written before playback begins, so the required time shows even while the trailer loads or
  // when it cannot play.
  setCounter(numberOf(video_time_));
  player_->play();
  std::weak_ptr<ZELTFreeVedioView> weak =
      std::static_pointer_cast<ZELTFreeVedioView>(shared_from_this());
  // The token is kept because stopTrailer needs it to remove the observer. The block holds the
  // view weakly, since the view owns the player that holds the block.
  timeObserver_ =
      player_->addPeriodicTimeObserverForInterval(1, os::dispatch::mainQueue(), [weak](double t) {
        if (auto self = weak.lock()) {
          self->tick(t);
        }
      });
}

void ZELTFreeVedioView::tick(double t) {
  if (!closeView_) return;
  const auto& item = player_ ? player_->currentItem() : nullptr;
  double d = item ? item->duration() : 0;
  // Converting a non-finite length to long long below would be undefined, so it counts as 0.
  if (!std::isfinite(d)) d = 0;
  const double v = numberOf(video_time_);
  closeView_->setHidden(false);
  os::log("now %f--%f", t, d);
  setCounter(v - t);
  os::log("now %f----%@", t, counterLabel_->text());
  // Whole seconds are compared because the last regular tick can come before the very end. With d
  // = 10.5 and v = 30 the tick at 10 matches and starts a countdown of 19.5 seconds; the call at
  // the stop, t = 10.5, matches again, but the key is no longer empty.
  if (d < v && static_cast<long long>(t) == static_cast<long long>(d) && remainderKey_.empty()) {
    remainderKey_ = ZELTDataFormat::ZELTMD5GetRandomStr();
    std::weak_ptr<ZELTFreeVedioView> weak =
        std::static_pointer_cast<ZELTFreeVedioView>(shared_from_this());
    // The countdown is shared and can outlast the view, so both blocks hold the view weakly.
    ZELTCountdown::shareInstance().time(
        v - d,
        [weak](double remaining) {
          if (auto self = weak.lock(); self && self->counterLabel_) self->setCounter(remaining);
        },
        [weak] {
          if (auto self = weak.lock()) self->vedioFinishAct();
        },
        remainderKey_);
  }
  // With no required time this holds at the first tick, t = 0, and the reward opens at once.
  if (t >= v) vedioFinishAct();
}

// Reached from tick or from the countdown, possibly more than once, hence the popGift_ check. The
// info bar and the observer stay until stopTrailer.
void ZELTFreeVedioView::vedioFinishAct() {
  OS_DCHECK_ON_MAIN();
  if (player_) player_->pause();
  if (playerVC_) playerVC_->view()->removeFromSuperview();
  if (closeView_) closeView_->removeFromSuperview();
  if (popGift_) return;
  popGift_ = true;
  auto gift = ZELTVedioGiftView::make();
  gift->setDicArray(dicArray_);
  gift->setUserInfo(userInfo_);
  // A strong pointer: the reward's block keeps this view alive for closeClick even if the opener
  // has let it go.
  auto self = std::static_pointer_cast<ZELTFreeVedioView>(shared_from_this());
  gift->setCloseBlock([self] {
    self->closeClick();
    // Cleared last: by now closeClick has removed the observer and the countdown, so no late tick
    // can open a second reward.
    self->popGift_ = false;
  });
  gift->show();
}

void ZELTFreeVedioView::stopTrailer() {
  if (!remainderKey_.empty()) ZELTCountdown::shareInstance().cancelTimer(remainderKey_);
  if (player_) {
    player_->removeTimeObserver(timeObserver_);
    timeObserver_ = nullptr;
    player_->pause();
  }
  if (playerVC_) playerVC_->view()->removeFromSuperview();
  if (closeView_) closeView_->removeFromSuperview();
  if (playView_) {
    // Iterates over a copy, since each removal changes the bar's own list.
    for (const auto& subview : std::vector(playView_->subviews())) subview->removeFromSuperview();
    playView_->removeFromSuperview();
  }
}

void ZELTFreeVedioView::dissMiss() {
  OS_DCHECK_ON_MAIN();
  // Removing the view can drop its last owner; this reference keeps the object valid until the
  // method returns.
  auto keep = shared_from_this();
  stopTrailer();
  removeScreen();
}

void ZELTFreeVedioView::closeClick() {
  OS_DCHECK_ON_MAIN();
  auto keep = shared_from_this();
  // Runs first, while the trailer's views are still in place; keep also covers a block that
  // releases the view.
  if (closeBlock_) closeBlock_();
  stopTrailer();
  removeScreen();
}

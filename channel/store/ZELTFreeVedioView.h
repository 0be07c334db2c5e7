// ZELTFreeVedioView: the free-video gift's trailer player, opened by the
// voucher tab with its free-video "data", the role-context JSON and a close
// block. Phases:
//   panel     (show)          the poster with a play icon, the game's icon,
//                             name and description, "点击试玩" (the download
//                             link); the panel has no close control;
//   playing   (tapStartIcon)  a player without controls over the window, a
//                             seconds counter with a close button at the top
//                             right (dissMiss) and an info bar at the bottom;
//                             a time observer each second of playback counts
//                             the required time (video_time) down;
//   finished  (vedioFinishAct) the player stops and goes; the reward pop-up
//                             (ZELTVedioGiftView) opens, once while it is up;
//   closed    (closeClick, from the reward's close block) the close block
//                             runs (the voucher box hides, the activity hall
//                             closes), then everything of the trailer goes;
//   dismissed (dissMiss)      everything of the trailer goes, no block, no
//                             gift.
// A trailer shorter than the required time plays to its end; at the tick of
// its last whole second a remainder countdown (ZELTCountdown, a key of its
// own) counts the missing seconds and then finishes the trailer. That
// countdown starts at most once per player, and dissMiss and closeClick
// cancel it and remove the time observer, so nothing opens a reward after
// them. No twin: sizes follow the status-bar orientation. Main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "channel/store/ZELTStoreScreen.h"
#include "os/base/Value.h"
#include "os/media/AudioSession.h"
#include "os/media/Player.h"
#include "os/media/PlayerViewController.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Window.h"

class ZELTFreeVedioView : public ZELTStoreScreen {
 public:
  // Characters a trailer address with Chinese characters keeps unescaped,
  // besides letters and digits.
  static constexpr const char* kUnescapedCharacters = "!$&'()*+,-./:;=?@_~%#[]";

  static std::shared_ptr<ZELTFreeVedioView> make();
  ZELTFreeVedioView();

  // Keeps the "data" and reads the gifts from its "items" JSON text (nil
  // when that is no JSON).
  void setPlayerDic(const os::Value& playerDic);
  const os::Value& playerDic() const { return playerDic_; }
  void setUserInfo(const std::string& userInfo) { userInfo_ = userInfo; }
  const std::string& userInfo() const { return userInfo_; }
  void setCloseBlock(std::function<void()> closeBlock) { closeBlock_ = std::move(closeBlock); }

  // The panel over a cover on the key window.
  void show();
  // The play icon.
  void tapStartIcon();
  // "点击试玩": opens the download link; the trailer goes on.
  void playClick();
  // Stops the trailer and opens the reward pop-up (once while it is up).
  void vedioFinishAct();
  // The counter box's close button.
  void dissMiss();
  // After the claim: the close block, then what dissMiss does.
  void closeClick();

  // The trailer address as it is played: escaped (UTF-8, the set above)
  // only when it holds a Chinese character.
  static std::string playableAddress(const std::string& address);

  const std::string& video_url() const { return video_url_; }
  const std::string& down_link() const { return down_link_; }
  const std::string& video_time() const { return video_time_; }
  const os::Value& dicArray() const { return dicArray_; }
  bool popGift() const { return popGift_; }
  const std::shared_ptr<os::ui::View>& backbg() const { return backbg_; }
  const std::shared_ptr<os::ui::ImageView>& topbg() const { return topbg_; }
  const std::shared_ptr<os::ui::ImageView>& playIcon() const { return playIcon_; }
  const std::shared_ptr<os::ui::ImageView>& icon() const { return icon_; }
  const std::shared_ptr<os::ui::Label>& name() const { return name_; }
  const std::shared_ptr<os::ui::Label>& desc() const { return desc_; }
  const std::shared_ptr<os::ui::Button>& closeBtn() const { return closeBtn_; }
  const std::shared_ptr<os::ui::View>& closeView() const { return closeView_; }
  const std::shared_ptr<os::ui::Label>& counterLabel() const { return counterLabel_; }
  const std::shared_ptr<os::ui::View>& playView() const { return playView_; }
  const os::media::PlayerPtr& player() const { return player_; }
  const std::shared_ptr<os::media::PlayerViewController>& playerViewController() const {
    return playerVC_;
  }
  const std::string& remainderKey() const { return remainderKey_; }

  std::string className() const override { return "ZELTFreeVedioView"; }

 private:
  void build();
  void tick(double t);
  void setCounter(double seconds);
  // Stops the player and takes the trailer's views, observer and countdown
  // away (dissMiss without the screen's own removal).
  void stopTrailer();

  bool portrait_ = false;
  double panelWidth_ = 0, panelHeight_ = 0, posterHeight_ = 0;
  os::Value playerDic_, dicArray_;
  std::string userInfo_, video_url_, down_link_, video_time_;
  std::function<void()> closeBlock_;
  std::shared_ptr<os::ui::Window> window_;
  std::shared_ptr<os::ui::View> backbg_, closeView_, playView_;
  std::shared_ptr<os::ui::ImageView> topbg_, playIcon_, icon_;
  std::shared_ptr<os::ui::Label> name_, desc_, counterLabel_;
  std::shared_ptr<os::ui::Button> closeBtn_;
  bool popGift_ = false;
  os::media::AudioSession* audioSession_ = nullptr;
  os::media::PlayerPtr player_;
  std::shared_ptr<os::media::PlayerViewController> playerVC_;
  os::media::Player::TimeObserverToken timeObserver_;
  std::string remainderKey_;  // "" until the remainder countdown starts
};

// ZELTResourceHallView: the resource hall, a full-screen store window over the
// game: logo, notice line, three tabs (goods, welfare turntable, super-welfare
// turntable), each with its pane and rules text. ZELTVerResourceHallView is
// its portrait twin; the two differ only in their layout record
// (ZELTResourceHallMetrics).
//
// Life: built (every element, tab 1, both turntable panes built and hidden)
// → filled (setUserInfo, setResponseData: goods list, goods rules, notice)
// → shown (on the key window over the cover; goods cards built; both
// turntables loading; observing ZELTResourcePAYNotification) → closed
// (closeClick: close block, then on the main queue the hall leaves the key
// window with its cover and stops observing). A purchase on a goods card
// closes the hall through the notification, from the purchase reply's queue.
//
// Turntables (both run by the same code, parameterised by Kind: requests,
// centre rule, progress bar):
//   load    GET the turntable; an accepted reply with data rebuilds the ring
//           (sector i turned by i·π/4 + π/8 about its bottom centre, which
//           sits at the wheel's centre; sector 0 lit), the centre image, the
//           count label and the rule; the super-welfare load also sets the
//           progress bar towards the extra prize.
//   spin    a tap on a spin button is debounced 1.0 s per button; then, only
//           while no spin of either turntable is requested or running, the
//           spin GET is sent. Accepted: the prizes replace the last ones, this
//           turntable's buttons are disabled and a repeating timer on the
//           main run loop (0.08 s one-spin, 0.05 s five-spin) moves the light
//           one sector per step; after 8 or 16 steps the buttons are enabled,
//           the turntable reloads and the result pop-up is shown. Refused: the
//           error HUD with "msg"; failed: nothing. Either frees the spin. An
//           unknown outcome (ZELTClaim) keeps the spin requested while the
//           turntable loads again (its counts as the server holds them),
//           then frees it.
//   claim   a tap on the blinking extra-prize icon (a full bar) GETs
//           "infiniteres/getsuperprop"; accepted: the success HUD and a reload.
//           An unknown outcome holds the icon off and loads the super
//           turntable again: the bar and the icon follow its count.
// All turntable state is main-queue state; a running spin keeps the hall
// alive and shows its pop-up even after the hall has closed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/store/ZELTResourceHallMetrics.h"
#include "channel/store/ZELTResourceHallViewInterface.h"
#include "channel/store/ZELTStoreScreen.h"
#include "channel/store/ZELTTurnCellView.h"
#include "channel/store/ZELTTurnTableModel.h"
#include "os/base/Value.h"
#include "os/dispatch/Timer.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TextView.h"

class ZELTInfiniterItem;

class ZELTResourceHallView : public ZELTStoreScreen, public ZELTResourceHallViewInterface {
 public:
  // The two turntables.
  enum class Kind { Welfare, Super };
  // A spin's kind: one prize or five.
  enum class SpinKind { One, Five };

  // Steps of a spin: the light moves once per step and the spin ends after
  // the step that takes the counter past the stop count.
  static constexpr int kOneSpinStopTime = 7;
  static constexpr int kFiveSpinStopTime = 15;
  static constexpr double kOneSpinInterval = 0.08;
  static constexpr double kFiveSpinInterval = 0.05;
  // Tags of the centre images.
  static constexpr long kWelfareCentreTag = 102;
  static constexpr long kSuperCentreTag = 101;
  // How long a centre tip stays.
  static constexpr double kTipLifetime = 1.0;

  // A hall with every element (views are made with make(): a view adds
  // subviews only once something holds it).
  static std::shared_ptr<ZELTResourceHallView> make();
  ZELTResourceHallView() : ZELTResourceHallView(ZELTStoreLayout::Landscape) {}
  ~ZELTResourceHallView() override;

  // --- what the channel core calls -----------------------------------------------
  void setUserInfo(const std::string& userInfo) override { userInfo_ = userInfo; }
  const std::string& userInfo() const { return userInfo_; }
  void setResponseData(const os::Value& responseData) override;
  const os::Value& responseData() const { return responseData_; }
  void show() override;
  void setCloseBlock(std::function<void()> block) { setScreenCloseBlock(std::move(block)); }

  // --- actions ---------------------------------------------------------------------
  // A tab's action; any other sender changes nothing.
  void Clickrebtn(const os::ui::View* sender);
  // The close button's action and the answer to ZELTResourcePAYNotification.
  // Any queue: the removal happens on the main queue.
  void closeClick();
  // One goods card per goods entry.
  void setInfiniterView();

  // --- turntables --------------------------------------------------------------------
  void setWelfareView() { buildTurntablePane(Kind::Welfare); }
  void setSuperwelfareView() { buildTurntablePane(Kind::Super); }
  void getInfiniteresWelfareData() { loadTurntable(Kind::Welfare); }
  void getInfiniteresSuperWelfareData() { loadTurntable(Kind::Super); }
  void clickOne() { tapSpin(Kind::Welfare, SpinKind::One); }
  void clickFive() { tapSpin(Kind::Welfare, SpinKind::Five); }
  void superclickOne() { tapSpin(Kind::Super, SpinKind::One); }
  void superclickFive() { tapSpin(Kind::Super, SpinKind::Five); }
  void buttonClickedOneAction() { requestSpin(Kind::Welfare, SpinKind::One); }
  void buttonClickedFiveAction() { requestSpin(Kind::Welfare, SpinKind::Five); }
  void superbuttonClickedOneAction() { requestSpin(Kind::Super, SpinKind::One); }
  void superbuttonClickedFiveAction() { requestSpin(Kind::Super, SpinKind::Five); }
  // The extra prize's claim (the icon's tap).
  void tapProcessIcon();
  // The centre prize's tip (a tap on a centre image).
  void tapCenterImg(const os::ui::View& centre);
  void removeTips();
  // The blink of the full bar's prize icon.
  static std::shared_ptr<os::ui::BasicAnimation> opacityForever_Animation(float seconds);

  // --- elements ----------------------------------------------------------------------
  const std::shared_ptr<os::ui::Button>& rebtn1() const { return tabs_[0]; }
  const std::shared_ptr<os::ui::Button>& rebtn2() const { return tabs_[1]; }
  const std::shared_ptr<os::ui::Button>& rebtn3() const { return tabs_[2]; }
  const std::shared_ptr<os::ui::Button>& closeButton() const { return closeButton_; }
  const os::ui::ViewPtr& initerView() const { return initerView_; }
  const std::shared_ptr<os::ui::View>& welfareView() const { return pane(Kind::Welfare).view; }
  const std::shared_ptr<os::ui::View>& superwelfareView() const { return pane(Kind::Super).view; }
  const std::shared_ptr<os::ui::TextView>& descTextView() const { return descTextView_; }
  const std::shared_ptr<os::ui::Label>& noticeLabel() const { return noticeLabel_; }
  // Portrait only (nullptr in landscape).
  const std::shared_ptr<os::ui::ImageView>& redescImage() const { return redescImage_; }
  const std::shared_ptr<os::ui::TextView>& redescTextView() const { return redescTextView_; }
  const std::shared_ptr<os::ui::ImageView>& descImage() const { return descImage_; }
  const std::string& resourcerule() const { return resourcerule_; }
  const std::string& welfarerule() const { return pane(Kind::Welfare).rule; }
  const std::string& superwelfarerule() const { return pane(Kind::Super).rule; }
  const os::Value& resourceListArray() const { return resourceListArray_; }
  // The goods cards built by setInfiniterView, in list order.
  const std::vector<std::shared_ptr<ZELTInfiniterItem>>& cards() const { return cards_; }

  const std::shared_ptr<os::ui::ImageView>& turnTableImg() const {
    return pane(Kind::Welfare).wheel;
  }
  const std::shared_ptr<os::ui::ImageView>& superturnTableImg() const {
    return pane(Kind::Super).wheel;
  }
  const std::shared_ptr<os::ui::Button>& clickOneButton(Kind kind) const { return pane(kind).one; }
  const std::shared_ptr<os::ui::Button>& clickFiveButton(Kind kind) const {
    return pane(kind).five;
  }
  const std::shared_ptr<os::ui::Label>& countLabel(Kind kind) const { return pane(kind).label; }
  // The sectors of the ring, in ring order.
  const std::vector<std::shared_ptr<ZELTTurnCellView>>& cellArray(Kind kind) const {
    return pane(kind).cells;
  }
  // The prize dictionaries of the last accepted load.
  const os::Value& itemsArray(Kind kind) const { return pane(kind).items; }
  const std::shared_ptr<ZELTTurnTableModel>& centerObj(Kind kind) const {
    return pane(kind).centre;
  }
  const std::string& userNums(Kind kind) const { return pane(kind).userNums; }
  const std::string& use_superwelfare_nums() const { return useSuperwelfareNums_; }
  const std::shared_ptr<os::ui::ImageView>& processView() const { return processView_; }
  const std::shared_ptr<os::ui::ImageView>& processIcon() const { return processIcon_; }
  // The prizes of the last accepted spin.
  const os::Value& prop_listArray() const { return prop_listArray_; }
  const std::vector<std::shared_ptr<os::ui::Label>>& tipsArray() const { return tipsArray_; }
  // The request values the last load read (spins and the claim send them).
  const std::string& game_id() const { return gameId_; }
  const std::string& role_id() const { return roleId_; }
  const std::string& service_id() const { return serviceId_; }
  // Whether a spin is requested or running, and the step counter.
  bool isSpinning() const { return spin_.phase != SpinPhase::Idle; }
  int currentTime() const { return spin_.currentTime; }

  ZELTStoreLayout layout() const { return layout_; }
  const ZELTResourceHallMetrics& metrics() const { return metrics_; }
  std::string className() const override { return "ZELTResourceHallView"; }

 protected:
  explicit ZELTResourceHallView(ZELTStoreLayout layout);
  void build();

 private:
  struct Pane {
    std::shared_ptr<os::ui::View> view;
    std::shared_ptr<os::ui::ImageView> wheel;
    std::shared_ptr<os::ui::Button> one, five;
    std::shared_ptr<os::ui::Label> label;
    os::Value items = os::Value::array({});
    std::vector<std::shared_ptr<ZELTTurnCellView>> cells;
    std::shared_ptr<ZELTTurnTableModel> centre;
    std::string rule, userNums;
  };
  enum class SpinPhase { Idle, Requested, Running };
  struct Spin {
    SpinPhase phase = SpinPhase::Idle;
    Kind kind = Kind::Welfare;
    int currentTime = 0;
    int stopTime = 0;
    int type = 1;  // 1 one-spin, 0 five-spin
    os::dispatch::TimerPtr startTimer;
  };

  Pane& pane(Kind kind) { return kind == Kind::Welfare ? welfare_ : super_; }
  const Pane& pane(Kind kind) const { return kind == Kind::Welfare ? welfare_ : super_; }
  std::shared_ptr<ZELTResourceHallView> self();

  void showTab(int index);
  void buildTurntablePane(Kind kind);
  // Loads the turntable; ended (main queue) runs once the load is over,
  // answered or not (a load of an earlier login never ends).
  void loadTurntable(Kind kind, std::function<void()> ended = nullptr);
  void takeWelfareReply(const os::Value& data);
  void takeSuperReply(const os::Value& data);
  void buildRing(Pane& pane, const std::vector<std::shared_ptr<ZELTTurnTableModel>>& ring);
  std::shared_ptr<os::ui::ImageView> addCentreImage(Pane& pane, long tag);
  void setProgress();
  void tapSpin(Kind kind, SpinKind spinKind);
  void requestSpin(Kind kind, SpinKind spinKind);
  void startSpin(Kind kind, SpinKind spinKind, const os::Value& reply);
  void step();
  void endSpin();
  void showResult(int type);

  ZELTStoreLayout layout_;
  ZELTResourceHallMetrics metrics_;
  std::string userInfo_;
  os::Value responseData_;
  std::string resourcerule_;
  os::Value resourceListArray_ = os::Value::array({});

  std::shared_ptr<os::ui::Button> tabs_[3];
  std::shared_ptr<os::ui::Button> closeButton_;
  os::ui::ViewPtr initerView_;
  std::shared_ptr<os::ui::TextView> descTextView_, redescTextView_;
  std::shared_ptr<os::ui::ImageView> redescImage_, descImage_;
  std::shared_ptr<os::ui::Label> noticeLabel_;
  std::vector<std::shared_ptr<ZELTInfiniterItem>> cards_;

  Pane welfare_, super_;
  std::string useSuperwelfareNums_;
  std::shared_ptr<os::ui::ImageView> processView_, processIcon_;
  os::Value prop_listArray_ = os::Value::array({});
  std::vector<std::shared_ptr<os::ui::Label>> tipsArray_;
  std::string gameId_, roleId_, serviceId_;
  Spin spin_;
};

// VEVEvozAvodez: the channel core. One shared object between the game host
// (its delegate, VEVEvozAvodezDelegate) and the adapter libZELTLightChannel
// that leads to the platform facade. It keeps the player's channel identity
// (channel user id, token, role), runs the channel login against the channel
// SDK server once the platform login has succeeded, sends the signed role
// report ("role/index") and order ("order/index"), relays logout both ways,
// reports the payment outcome, and at launch sends the channel "init" request
// whose reply may carry the start-up notice.
//
// Threads: every entry point, every state read and write and every delegate
// call happens on the main queue. An entry point called on another thread
// moves itself to the main queue; replies of the channel SDK server arrive on
// the HTTP client's session queue and move to the main queue before they are
// looked at.
//
// Values read from the page's JSON texts and from replies are taken as their
// "%@" text, so a missing value reads "(null)"; a field sent as null counts as
// missing too, and an id or token (super_user_id, token, role_id, order_id)
// that is not a text or a number is missing rather than its printed
// description. A field is valid when its text is neither empty nor "(null)"
// (isValidText). Input errors are shown in the channel HUD (ZELTProgressHUD)
// and nothing is sent; a "200" role or order reply without its channel id is
// refused. A channel SDK request that fails (transport, an HTTP status
// outside 2xx, a reply that is no JSON object) shows the HTTP client's
// failure text; a failed order also answers the game host with a payment
// failure (getPayFailCallBack with no channel order id and the game's order
// number). Server messages reach the HUD cut to 256 UTF-16 units
// (ZELTDataFormat::serverTextForDisplay). Forms and replies are logged with
// their secrets masked (os::maskedForLog).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "channel/VEVEvozAvodezDelegate.h"
#include "channel/ZELTChannelOrderInfo.h"
#include "channel/ZELTChannelRoleInfo.h"
#include "channel/ZELTLightChannelDelegate.h"
#include "channel/store/ZELTStoreViewFactory.h"
#include "os/base/Value.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/ApplicationDelegate.h"
#include "os/ui/ImageView.h"

// Posted (object nil) on the main queue after a successful payment has been
// reported to the game host.
inline constexpr const char* ZELTGIFTPAYSUCCESSNotification = "ZELTGIFTPAYSUCCESSNotification";

class VEVEvozAvodez : public os::ui::ApplicationDelegate,
                      public ZELTLightChannelDelegate,
                      public std::enable_shared_from_this<VEVEvozAvodez> {
 public:
  // The key the role report and the order are signed with.
  static constexpr const char* kRoleOrderSignKey = "c8e14b7d20f9a6e35b1c7d4e8f02a9b6";

  // HUD messages of the checks.
  static constexpr const char* kMessageNoSuperUserId = "请先获取登录回调的super_user_id";
  static constexpr const char* kMessageNotLoggedIn = "请先登录";
  static constexpr const char* kMessageNoRoleReported = "请先调用上报角色方法";
  // An order whose good's name is longer than any label shows whole
  // (os::kDisplayTextMaxUnits UTF-16 units, spaces removed): no order is made.
  static constexpr const char* kMessageGoodNameTooLong = "good_name传入数据有误";
  // An accepted order reply that carries no channel order id.
  static constexpr const char* kMessageNoChannelOrderId = "订单创建失败，请稍后重试";
  // An accepted role reply that carries no channel role id.
  static constexpr const char* kMessageNoChannelRoleId = "角色上报失败，请稍后重试";

  static VEVEvozAvodez& sharedInstance();
  static std::shared_ptr<VEVEvozAvodez> shared();

  // --- game host and views --------------------------------------------------------------
  std::shared_ptr<VEVEvozAvodezDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<VEVEvozAvodezDelegate>& delegate);
  // Makes the host the core's delegate and the core the adapter's delegate.
  void zelt_setStartLoginListener(const std::shared_ptr<VEVEvozAvodezDelegate>& delegate);
  // Where the notice pop-up comes from (nullptr: no views; the notice is then only logged).
  void setStoreViewFactory(std::shared_ptr<ZELTStoreViewFactory> factory);
  std::shared_ptr<ZELTStoreViewFactory> storeViewFactory() const;

  // --- launch ----------------------------------------------------------------------------
  // Reads "game_id" of the bundle's "ZELTPLIST", takes the adapter's platform
  // id, sends "init" and lets the adapter launch the facade. Answers YES.
  bool application_didFinishLaunchingWithOptions(os::ui::Application& application,
                                                 const os::Value& launchOptions) override;
  // The "init" request; a "200" reply with a titled notice shows the notice.
  void zlSetNoticeView();

  // --- login and logout --------------------------------------------------------------------
  // zelt_lightLoginWithGameId with the game id.
  void zelt_lightLoginStart();
  // Stores the game id and opens the platform login window.
  void zelt_lightLoginWithGameId(const std::string& gameId);
  // The channel login request ("login/index") after a platform login.
  void zelt_superLoginCallBackWithGame_id(const std::string& game_id, const std::string& token,
                                          const std::string& platform_id, const std::string& uid,
                                          const std::string& channel_code, const std::string& url);
  // The can-enter check ("login/enter"); answers canEnterListenCallBack "1" or "0".
  void zelt_canEnterGameWithServiceID(const std::string& serviceID, const std::string& serviceName);
  // Logout from the game page: clears the channel role id and the store
  // flags, stops the store flows, logs out of the platform and reports
  // logOutCallBack "success" at once. A logout from the platform does the
  // same. Stopping the store flows: the refresh loop ("upDown"), the daily
  // reminder ("twoTimer") and the gift chain ("luck", "day", "active") are
  // cancelled, so are the delayed hall openings; store replies, role
  // replies and pop-up blocks still under way find a new epoch and do
  // nothing; the custom lucky gift is taken away unclaimed.
  void zelt_logout();

  // --- stores ------------------------------------------------------------------------------
  // The store orchestration (menu, daily reminder banner, activity and
  // resource halls, gift chain, level-up offer, store order hand-off). Every
  // operation runs on the main queue (called elsewhere it moves there); the
  // views come from the store-view factory (none installed: nothing is
  // shown, and that is logged).
  //
  // The menu request ("menu/new"); the block gets the whole reply, only for
  // a "200" one. The menu codes, the timer values and the level ranges are
  // taken from it first.
  void showMenu(std::function<void(const os::Value&)> block);
  // The store start after an accepted role report (role level L): the
  // once-a-day reminder arming, then the first-report step (first report
  // since launch or logout) or the level check.
  void startStores(const std::string& roleLevel);
  // The time-store refresh loop ("upDown" countdown, then a menu request).
  void popViewPoint();
  // Slides the reminder banner in at the top of the key window, when allowed.
  void popViewanimate();
  // The tap on the banner: hides it and opens the activity hall.
  void addPopGestureRecognizer();
  // The activity hall: debounced (1.0 s after the last request).
  void zelt_openGmShop();
  // The checks, then the menu (when none is known) and the privileges. An
  // opening while a hall is open is ignored (logged), here and again when
  // the window would be built, where the role is checked once more.
  void openActivityHall();
  // The GM and VIP privilege requests; the hall opens when both answered.
  void getUsefulData();
  // Builds and shows the hall (main queue).
  void toGmShop();
  // The resource hall: query, then the hall (debounced) or the not-open pop-up.
  void zelt_openResourceStore();
  // Builds and shows the hall (nothing without a role: a logout came between).
  void openResourceStore();
  // The level check with a role level: a level-up offer request for every
  // matching range while no hall is open.
  void checkLevelOffers(const std::string& roleLevel);
  // The level-up offer request ("levelstore/report"); a "200" reply whose
  // "data" is a dictionary with entries shows the offer.
  void levelstoreReport(std::function<void(const os::Value&)> block);
  // A gift timer of the chain ("luck", "day", "active").
  void addPlayerGiftLogicWithTime(double seconds, const std::string& timetype);
  // The gift query of a type; the block gets a "200" reply.
  void getLuckyPlayerDataWithTime(const std::string& timetype,
                                  std::function<void(const os::Value&)> sucessData);
  // The custom lucky gift's button: claims it and removes the picture.
  void addGestureluckyGiftView();
  // Store order notices (any thread): the channel order 1.0 s later.
  void giftPayData(const os::foundation::Notification& notification);
  void resourcePayData(const os::foundation::Notification& notification);
  void toGiftPay();
  void toResourcePay();
  // The role-context JSON every store view receives (ten texts).
  std::string roleContextJSON() const;
  // Seconds until the next full hour, and the Unix time, as "%ld" texts.
  static std::string getNowTimeWithString();
  static std::string getNowTimeTimestamp();
  // The user-defaults key of the once-a-day marker.
  static constexpr const char* kNowDateKey = "nowDate";

  // --- role and order ------------------------------------------------------------------------
  // The role report JSON text of the game host (the signed "role/index").
  void zelt_superRoleUpdate(const std::string& roleJSON);
  // The channel order JSON text (the signed "order/index"); an accepted order
  // opens the platform cashier.
  void zelt_superOrder(const std::string& orderJSON);

  // --- ZELTLightChannelDelegate ------------------------------------------------------------
  void zeltChannel_LightGetChannelLoginCallBack(const os::Value& loginRecord) override;
  void zeltChannel_getUpdateRoleCallBack(const os::Value& statusRecord) override;
  void zeltChannel_getPaySuccessCallBack(
      const os::Value& statusRecord,
      const std::shared_ptr<const ZELTChannelOrderInfo>& order) override;
  void zeltChannel_getPayFailCallBack(
      const os::Value& statusRecord,
      const std::shared_ptr<const ZELTChannelOrderInfo>& order) override;
  void zeltChannel_logOutCallBack(const std::string& text) override;

  // --- application events (forwarded to the adapter) --------------------------------------
  std::optional<bool> application_openURL_options(os::ui::Application& application,
                                                  const os::URLPtr& url,
                                                  const os::Value& options) override;
  std::optional<bool> application_openURL_sourceApplication_annotation(
      os::ui::Application& application, const os::URLPtr& url, const std::string& sourceApplication,
      const os::Value& annotation) override;
  std::optional<bool> application_handleOpenURL(os::ui::Application& application,
                                                const os::URLPtr& url) override;
  void applicationDidBecomeActive(os::ui::Application& application) override;
  void applicationWillResignActive(os::ui::Application& application) override;
  void applicationDidEnterBackground(os::ui::Application& application) override;
  void applicationWillEnterForeground(os::ui::Application& application) override;
  void applicationWillTerminate(os::ui::Application& application) override;
  std::optional<os::ui::InterfaceOrientationMask>
  application_supportedInterfaceOrientationsForWindow(os::ui::Application& application,
                                                      os::ui::Window* window) override;
  void application_didRegisterForRemoteNotificationsWithDeviceToken(
      os::ui::Application& application, const os::Data& deviceToken) override;
  void application_didFailToRegisterForRemoteNotificationsWithError(
      os::ui::Application& application, const os::ErrorPtr& error) override;
  void application_didReceiveRemoteNotification(os::ui::Application& application,
                                                const os::Value& userInfo) override;

  // --- state (main queue) ----------------------------------------------------------------------
  std::string zeltgameid() const { return zeltgameid_; }
  void setZeltgameid(const std::string& gameId) { zeltgameid_ = gameId; }
  std::string platform_id() const { return platform_id_; }
  void setPlatform_id(const std::string& platformId) { platform_id_ = platformId; }
  // Channel identity of the last accepted channel login ("" before).
  std::string super_user_id() const { return super_user_id_; }
  std::string token() const { return token_; }
  os::Value loginResponse() const { return loginResponse_; }
  // Channel role id of the last "200" role reply; "" after logout.
  std::string roleid() const { return roleid_; }
  // The game's role id and role fields of the last role report.
  std::string cp_role_id() const { return cp_role_id_; }
  std::string service_id() const { return service_id_; }
  std::string service_name() const { return service_name_; }
  std::string role_name() const { return role_name_; }
  std::string role_level() const { return role_level_; }
  std::string power_value() const { return power_value_; }
  os::Value rolesurperdic() const { return rolesurperdic_; }
  // Channel order id and the game's order number of the last order handed to
  // the cashier.
  std::string order_id() const { return order_id_; }
  std::string cpOrder() const { return cpOrder_; }
  // Store flags: set at launch (isRunLogic YES, isHallOpen NO, isTimeStore
  // NO, shop_type "3") and reset to the same values by every logout.
  bool isRunLogic() const { return isRunLogic_; }
  void setIsRunLogic(bool value) { isRunLogic_ = value; }
  bool isHallOpen() const { return isHallOpen_; }
  void setIsHallOpen(bool value) { isHallOpen_ = value; }
  bool isTimeStore() const { return isTimeStore_; }
  void setIsTimeStore(bool value) { isTimeStore_ = value; }
  std::string shop_type() const { return shop_type_; }
  void setShop_type(const std::string& value) { shop_type_ = value; }
  // Store state (main queue): menu codes, timer values as received, level
  // ranges, GM and VIP data, the last resource reply, the last store order
  // text, the gift data handed to the hall, the banner and the custom gift.
  os::Value menuArray() const { return menuArray_; }
  os::Value time_shop_refresh() const { return time_shop_refresh_; }
  os::Value luck_time() const { return luck_time_; }
  os::Value day_time() const { return day_time_; }
  os::Value active_time() const { return active_time_; }
  os::Value shop_time() const { return shop_time_; }
  os::Value levelListArray() const { return levelListArray_; }
  void setLevelListArray(const os::Value& value) { levelListArray_ = value; }
  os::Value responseArray() const { return responseArray_; }
  os::Value VIPArray() const { return VIPArray_; }
  std::string gmtotal_money() const { return gmtotal_money_; }
  std::string viptotal_money() const { return viptotal_money_; }
  std::string gmdesc() const { return gmdesc_; }
  std::string vipdesc() const { return vipdesc_; }
  os::Value responseData() const { return responseData_; }
  std::string roleData1() const { return roleData1_; }
  os::Value playerDic() const { return playerDic_; }
  // The banner, made by the factory on first read (nullptr without one).
  std::shared_ptr<ZELTTimePopViewInterface> popView();
  std::shared_ptr<os::ui::ImageView> luckyGiftView() const { return luckyGiftView_; }
  std::shared_ptr<os::ui::View> coverView() const { return coverView_; }
  // Timer values as seconds: a number, or a text that is a number; anything
  // else 0.
  static double secondsOf(const os::Value& value);

  // --- helpers ----------------------------------------------------------------------------------
  // Not nil, not the null object, and its "%@" text neither "" nor "(null)".
  static bool isValidText(const os::Value& value);
  // Now shifted by the offsets (Gregorian calendar, one combined addition),
  // as whole Unix seconds in "%ld" text.
  static std::string ddpGetExpectTimestamp(long year, long month, long day);
  // Unix seconds (text) as the calendar day "yyyy-MM-dd" in the device time zone.
  static std::string getTimeFromTimestamp(const std::string& timestamp);
  // The parsed JSON text (mutable containers), or nil (logged).
  static os::Value dictionaryWithJsonString(const os::Value& jsonString);
  // The pay result record of an order: {"order_id", "cpOrder"}.
  static os::Value payResultRecord(const ZELTChannelOrderInfo& order);

  // Test hook: forgets the identity, role and order state, the delegate and the factory.
  void resetState();

 private:
  VEVEvozAvodez() = default;
  // Runs the work now on the main thread, else queues it to the main queue.
  void onMain(std::function<void()> work);
  void handleLoginReply(const os::Value& reply);
  void handleNoticeReply(const os::Value& reply);
  void handleRoleReply(const os::Value& reply, const os::Value& form);
  void handleOrderReply(const os::Value& reply, const os::Value& form);
  // The order request failed: the game host hears a payment failure.
  void handleOrderFailure(const os::Value& form);
  // The store flags as at launch: isRunLogic, not isHallOpen, not isTimeStore, shop_type "3".
  void resetStoreFlags();
  // The channel role id cleared and the store flags back to their launch values.
  void resetRoleAndStoreFlags();

  mutable std::mutex mutex_;  // guards delegate_ and factory_
  std::weak_ptr<VEVEvozAvodezDelegate> delegate_;
  std::shared_ptr<ZELTStoreViewFactory> factory_;

  // Main queue only.
  std::string zeltgameid_;
  std::string platform_id_;
  std::string super_user_id_;
  std::string token_;
  os::Value loginResponse_;
  std::string roleid_;
  std::string cp_role_id_, service_id_, service_name_, role_name_, role_level_, power_value_;
  os::Value rolesurperdic_;
  std::string order_id_, cpOrder_;
  bool isRunLogic_ = false;
  bool isHallOpen_ = false;
  bool isTimeStore_ = false;
  std::string shop_type_;

  // Store state (main queue).
  // Forgets the store state, its timers, delayed calls and observations.
  void resetStoreState();
  // At logout: ends every store flow under way (see zelt_logout).
  void stopStoreFlows();
  // Whether a reply begun under the epoch came after a logout (then logged
  // with what it was, and to be dropped).
  bool isStale(unsigned long epoch, const char* what) const;
  void handleMenuReply(const os::Value& reply);
  bool menuHasTimeStore() const;
  void armDailyReminder(const std::string& marker);
  void firstReportStep(const std::string& roleLevel);
  void giftStep(const os::Value& reply, const std::string& timetype);
  void luckyGiftCloseHandler(const std::string& timetype, const os::Value& reply);
  void showCustomLuckyGift();
  void removeCustomLuckyGift();
  void hidePopView();
  void observeOrderNotices(const char* name, bool resource);
  void storeOrderNotice(const os::Value& notice, bool resource);
  os::Value menuArray_ = os::Value::array({});
  os::Value time_shop_refresh_, luck_time_, day_time_, active_time_, shop_time_;
  os::Value levelListArray_ = os::Value::array({});
  os::Value responseArray_ = os::Value::array({});
  os::Value VIPArray_ = os::Value::array({});
  std::string gmtotal_money_, viptotal_money_, gmdesc_, vipdesc_;
  os::Value responseData_;
  std::string roleData1_;
  // Each order road keeps its own pending text.
  std::string giftOrderText_, resourceOrderText_;
  os::Value playerDic_;
  std::shared_ptr<ZELTTimePopViewInterface> popView_;
  // Bumped by every slide-in: the countdown of an earlier one stops acting.
  unsigned long bannerGeneration_ = 0;
  std::shared_ptr<os::ui::ImageView> luckyGiftView_;
  std::shared_ptr<os::ui::View> coverView_;
  bool luckyGiftClaimPending_ = false;
  // Bumped by every logout and by resetState: replies, timers and pop-up
  // blocks of before are dropped.
  unsigned long storeEpoch_ = 0;
};

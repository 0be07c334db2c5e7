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
// "%@" text, so a missing value reads "(null)". A field is valid when its text
// is neither empty nor "(null)" (isValidText). Input errors are shown in the
// channel HUD (ZELTProgressHUD) and nothing is sent.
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
#include "os/ui/ApplicationDelegate.h"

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
  // An accepted order reply that carries no channel order id.
  static constexpr const char* kMessageNoChannelOrderId = "订单创建失败，请稍后重试";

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
  // flags, logs out of the platform and reports logOutCallBack "success" at once.
  void zelt_logout();

  // --- stores ------------------------------------------------------------------------------
  // The activity hall and the resource hall (bridge actions "openStore" and
  // "openResourseStore"), and the store refresh after a new login while the
  // time store is active. The store orchestration is not part of this build
  // yet: each logs that it was asked and shows nothing.
  void zelt_openGmShop();
  void zelt_openResourceStore();
  void popViewPoint();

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
};

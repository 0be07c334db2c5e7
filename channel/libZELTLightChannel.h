// libZELTLightChannel: the adapter between the channel core VEVEvozAvodez and
// the platform facade MVmsSDK. It holds the channel's platform id and the two
// channel SDK server addresses the core posts to, turns the core's requests
// into facade calls (login window, role report, cashier, logout, application
// events) and the facade's result blocks into calls on its delegate (the
// core), always on the main queue (through a global queue), except the logout
// report after zeltChannel_logout, which is made at once.
//
// Entry points run on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "channel/ZELTChannelOrderInfo.h"
#include "channel/ZELTChannelRoleInfo.h"
#include "channel/ZELTLightChannelDelegate.h"
#include "os/base/NoDestructor.h"
#include "os/base/Value.h"
#include "os/ui/ApplicationDelegate.h"
#include "platform/account/MVmsSDK.h"

class libZELTLightChannel : public os::ui::ApplicationDelegate {
 public:
  static libZELTLightChannel& sharedInstance();

  // Always "256" (the setter's value is never answered).
  std::string platformId() const;
  void setPlatformId(const std::string& platformId);
  // The channel SDK server's "login/index" and "order/index" addresses
  // (ZELTServerConfig); the setters' values are never answered.
  std::string loginUrl() const;
  void setLoginUrl(const std::string& loginUrl);
  std::string orderUrl() const;
  void setOrderUrl(const std::string& orderUrl);

  std::shared_ptr<ZELTLightChannelDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<ZELTLightChannelDelegate>& delegate);
  // Sets the shared adapter's delegate.
  static void zeltChannel_setStartLoginListener(
      const std::shared_ptr<ZELTLightChannelDelegate>& delegate);

  // Opens the platform login window.
  void zeltChannel_lightLoginStart();
  // Role success to the delegate, then the role to the platform.
  void zeltChannel_superRoleUpdate(const ZELTChannelRoleInfo& roleInfo);
  // Opens the platform cashier for the order.
  void zeltChannel_superOrder(const ZELTChannelOrderInfo& orderInfo);
  // Platform logout, then the logout report at once.
  void zeltChannel_logout();

  // The current Unix time in whole seconds as text.
  static std::string getCurrentTimes();

  // The status record handed with role and payment results.
  static os::Value statusRecord();

  // --- the relay blocks given to the facade ---------------------------------------
  MVmsSDK::LoginSuccessBlock channelLoginSuccessHandler();
  MVmsSDK::LoginFailedBlock channelLoginFailedHandler();
  MVmsSDK::RoleReportBlock channelRoleReportResultHandler();
  MVmsSDK::PaySuccessBlock channelPaySuccessHandler(
      std::shared_ptr<const ZELTChannelOrderInfo> order);
  MVmsSDK::PayFailedBlock channelPayFailedHandler(
      std::shared_ptr<const ZELTChannelOrderInfo> order);

  // --- application events -----------------------------------------------------------
  // Launch: the facade's URL cache; YES.
  bool application_didFinishLaunchingWithOptions(os::ui::Application& application,
                                                 const os::Value& launchOptions) override;
  // URL forms: handed to the facade; YES whatever it does.
  std::optional<bool> application_openURL_options(os::ui::Application& application,
                                                  const os::URLPtr& url,
                                                  const os::Value& options) override;
  std::optional<bool> application_openURL_sourceApplication_annotation(
      os::ui::Application& application, const os::URLPtr& url, const std::string& sourceApplication,
      const os::Value& annotation) override;
  std::optional<bool> application_handleOpenURL(os::ui::Application& application,
                                                const os::URLPtr& url) override;
  // The facade's orientation mask.
  std::optional<os::ui::InterfaceOrientationMask>
  application_supportedInterfaceOrientationsForWindow(os::ui::Application& application,
                                                      os::ui::Window* window) override;

 private:
  friend class os::NoDestructor<libZELTLightChannel>;
  libZELTLightChannel() = default;
  // Calls the delegate on the main queue, through a global queue.
  void relayToDelegate(std::function<void(ZELTLightChannelDelegate&)> call);

  mutable std::mutex mutex_;
  std::weak_ptr<ZELTLightChannelDelegate> delegate_;
  std::string platformIdSet_, loginUrlSet_, orderUrlSet_;  // stored, never answered
};

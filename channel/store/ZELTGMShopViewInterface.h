// ZELTGMShopViewInterface: what the channel core asks of the activity hall
// window (GM and VIP privileges, time store, voucher, level store): the
// landscape ZELTGMShopView and its portrait twin ZELTVerticalGMShopView,
// made by the store layer's factory. The channel core makes one, fills it
// through the setters and shows it.
#pragma once

#include <functional>
#include <string>

#include "os/base/Value.h"

class ZELTGMShopViewInterface {
 public:
  virtual ~ZELTGMShopViewInterface() = default;

  // The tab that opens first: "3" time store, "2" voucher, "1" level store.
  virtual void setShop_type(const std::string& shopType) = 0;
  // Stored, never read by the window.
  virtual void setPlayerDic(const os::Value& playerDic) = 0;
  // GM categories (store/gmgoods data.list) and VIP categories (store/vipgoods data.list).
  virtual void setResponseArray(const os::Value& responseArray) = 0;
  virtual void setVIPArray(const os::Value& vipArray) = 0;
  // Menu codes ("1" GM, "2" VIP, "3" time store, "4" voucher, "8" level
  // store) that decide the tab bar.
  virtual void setMenuBtnArray(const os::Value& menuBtnArray) = 0;
  // Channel token and user id, sent in the GM and VIP claims.
  virtual void setToken(const std::string& token) = 0;
  virtual void setSuper_user_id(const std::string& superUserId) = 0;
  // Limit texts and recharged totals of the GM and VIP panes.
  virtual void setGmdesc(const std::string& gmdesc) = 0;
  virtual void setVipdesc(const std::string& vipdesc) = 0;
  virtual void setGmtotal_money(const std::string& gmtotalMoney) = 0;
  virtual void setViptotal_money(const std::string& viptotalMoney) = 0;
  // The role-context JSON text, handed to the voucher, time-store and
  // level-store panes.
  virtual void setUserInfo(const std::string& userInfo) = 0;
  // The channel role id ("role_id" of the claims).
  virtual void setRoleid(const std::string& roleid) = 0;
  // Run after the window closed itself on its recharge button, with the
  // pretty-printed JSON text of {"event":"open_shop","ext1":"","ext2":""}.
  virtual void setRechargeBlock(std::function<void(const std::string&)> rechargeBlock) = 0;
  // Run first whenever the window closes, before it removes itself.
  virtual void setCloseBlock(std::function<void()> closeBlock) = 0;
  // Over a dimming cover on the key window; starts observing the time-store
  // and level-store order notifications.
  virtual void show() = 0;
};

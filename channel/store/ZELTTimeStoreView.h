// ZELTTimeStoreView: the time store tab of the activity hall: a title, the
// pack table, the server's notice, the fixed text "每种礼包限购1次" and the
// countdown to the store's next refresh. ZELTVerticalTimeStoreView is its
// portrait twin.
//
// Loads: the packs at setRoleid (after setUserInfo), at the end of every
// refresh countdown and on every ZELTGIFTPAYSUCCESSNotification. Every
// layout pass asks "menu/new" for the seconds to the next refresh; a "200"
// with a positive "time_shop_refresh" (re)starts the tab's one refresh
// countdown (under a key of its own, so a later reply replaces it), which
// writes "倒计时M分钟S秒" each second and at its end loads the packs and
// asks "menu/new" again. A tab that leaves its window ends that chain and
// stops observing the payment notice. Main queue.
#pragma once

#include <memory>
#include <string>

#include "channel/store/ZELTGiftViewController.h"
#include "channel/store/ZELTTimeStoreMetrics.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

class ZELTTimeStoreView : public os::ui::View {
 public:
  // A tab with its views, observing the payment notice (views are made
  // with make(): a view adds subviews only once something holds it).
  static std::shared_ptr<ZELTTimeStoreView> make();
  ZELTTimeStoreView() : ZELTTimeStoreView(ZELTStoreLayout::Landscape) {}
  ~ZELTTimeStoreView() override;

  // Stores the role-context JSON, hands it to the table and takes its
  // "service_id".
  void setUserInfo(std::string userInfo);
  const std::string& userInfo() const { return userInfo_; }
  const std::string& service_id() const { return service_id_; }
  // Stores the channel role id and loads the packs.
  void setRoleid(std::string roleid);
  const std::string& roleid() const { return roleid_; }

  // "menu/new", then the refresh countdown.
  void refreshData();
  // "timestore/goodsnew" (nothing while ZELTPLIST's "game_id" is blank).
  void getTimeStoreData();
  // The key of this tab's refresh countdown.
  std::string refreshKey() const;

  std::shared_ptr<ZELTGiftViewController> giftVC();
  const std::shared_ptr<os::ui::Label>& giftNameLabel() const { return giftNameLabel_; }
  const std::shared_ptr<os::ui::Label>& limitlabel() const { return limitlabel_; }
  std::shared_ptr<os::ui::Label> countLabel();

  void layoutSubviews() override;
  void didMoveToWindow() override;
  ZELTStoreLayout layout() const { return layout_; }
  std::string className() const override { return "ZELTTimeStoreView"; }

 protected:
  explicit ZELTTimeStoreView(ZELTStoreLayout layout);
  void build();

 private:
  void stopObservingAndCounting();
  // Lets the payment observation reach this tab (made with make_shared).
  void holdSelf();

  ZELTStoreLayout layout_;
  ZELTTimeStoreMetrics metrics_;
  std::string userInfo_, service_id_ = "(null)", roleid_;
  std::shared_ptr<ZELTGiftViewController> giftVC_;
  std::shared_ptr<os::ui::Label> giftNameLabel_, limitlabel_, countLabel_;
  std::shared_ptr<std::weak_ptr<ZELTTimeStoreView>> self_ =
      std::make_shared<std::weak_ptr<ZELTTimeStoreView>>();
  bool wasInWindow_ = false;
  bool ended_ = false;
};

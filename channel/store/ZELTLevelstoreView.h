// ZELTLevelstoreView: the level store tab of the activity hall: the table of
// level gifts and the server's notice line below it. ZELTVerLevelstoreView
// is its portrait twin. Every layout pass loads the list and the notice
// again. Once the tab has left the window (its hall closed) it and its
// table load nothing more, and a load on the way is dropped. Main queue.
#pragma once

#include <memory>
#include <string>

#include "channel/store/ZELTLevelStoreController.h"
#include "channel/store/ZELTLevelStoreMetrics.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

class ZELTLevelstoreView : public os::ui::View {
 public:
  // A tab with its table and notice (views are made with make(): a view
  // adds subviews only once something holds it).
  static std::shared_ptr<ZELTLevelstoreView> make();
  ZELTLevelstoreView() : ZELTLevelstoreView(ZELTStoreLayout::Landscape) {}

  // Stores the role-context JSON and hands it to the table controller.
  void setUserInfo(std::string userInfo);
  const std::string& userInfo() const { return userInfo_; }
  // Loads the list: an accepted reply sets the notice and the table's gifts.
  void refreshData();

  // Made on first use, with its table loaded.
  std::shared_ptr<ZELTLevelStoreController> giftVC();
  const std::shared_ptr<os::ui::Label>& limitlabel() const { return limitlabel_; }

  void layoutSubviews() override;
  void didMoveToWindow() override;
  ZELTStoreLayout layout() const { return layout_; }
  std::string className() const override { return "ZELTLevelstoreView"; }

 protected:
  explicit ZELTLevelstoreView(ZELTStoreLayout layout);
  void build();

 private:
  ZELTStoreLayout layout_;
  ZELTLevelStoreMetrics metrics_;
  std::string userInfo_;
  std::shared_ptr<ZELTLevelStoreController> giftVC_;
  std::shared_ptr<os::ui::Label> limitlabel_;
  bool wasInWindow_ = false;
};

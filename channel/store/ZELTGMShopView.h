// ZELTGMShopView: the activity hall, the channel's main store window: a
// white panel over the dimming cover with a row of tabs along its top and
// five pages below it, one visible at a time (GM privileges "1", VIP
// privileges "2", time store "3", voucher "4", level store "8").
// ZELTVerticalGMShopView is its portrait twin; the two differ only in their
// layout record (ZELTGMShopMetrics).
//
// Built whole by make(): every page exists, hidden, from construction on.
// The channel core sets it up through the interface's setters and calls
// show(); the tab row follows the menu codes (in server order, "8" placed
// before the last tab collected so far) and opens the tab shop_type asks
// for ("1" level store, "2" voucher, "3" time store), else the first.
//
// Closing (a close button, the portrait closeBtn, either store order
// notification, the voucher tab's block, the recharge button) runs the
// close block on the closing queue, then removes window, cover, closeBtn
// and every observer on the main queue; nothing holds the hall after that.
// The voucher tab comes from the maker given to make(); without one the
// voucher page is an empty view. Main queue, except a close from an order
// notification.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/store/ZELTGMShopMetrics.h"
#include "channel/store/ZELTGMShopViewInterface.h"
#include "channel/store/ZELTLevelstoreView.h"
#include "channel/store/ZELTPrivilegePage.h"
#include "channel/store/ZELTStoreScreen.h"
#include "channel/store/ZELTTimeStoreView.h"
#include "channel/store/ZELTVoucherViewInterface.h"
#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

class ZELTGMShopView : public ZELTStoreScreen, public ZELTGMShopViewInterface {
 public:
  // The version label's text.
  static constexpr const char* kVersion = "V2.5.0";

  // A hall with all its pages (views are made with make(): a view adds
  // subviews only once something holds it).
  static std::shared_ptr<ZELTGMShopView> make(const ZELTVoucherViewMaker& voucherMaker = {});
  ZELTGMShopView() : ZELTGMShopView(ZELTStoreLayout::Landscape) {}

  void setShop_type(const std::string& shopType) override { shop_type_ = shopType; }
  void setPlayerDic(const os::Value& playerDic) override { playerDic_ = playerDic; }
  void setResponseArray(const os::Value& responseArray) override { responseArray_ = responseArray; }
  void setVIPArray(const os::Value& vipArray) override { VIPArray_ = vipArray; }
  void setMenuBtnArray(const os::Value& menuBtnArray) override { menuBtnArray_ = menuBtnArray; }
  void setToken(const std::string& token) override { token_ = token; }
  void setSuper_user_id(const std::string& superUserId) override { super_user_id_ = superUserId; }
  void setGmdesc(const std::string& gmdesc) override { gmdesc_ = gmdesc; }
  void setVipdesc(const std::string& vipdesc) override { vipdesc_ = vipdesc; }
  void setGmtotal_money(const std::string& v) override { gmtotal_money_ = v; }
  void setViptotal_money(const std::string& v) override { viptotal_money_ = v; }
  // Stores the text and hands it to the voucher, time store and level store
  // tabs.
  void setUserInfo(const std::string& userInfo) override;
  // Stores the text and hands it to the time store tab (which loads).
  void setRoleid(const std::string& roleid) override;
  void setRechargeBlock(std::function<void(const std::string&)> rechargeBlock) override {
    rechargeBlock_ = std::move(rechargeBlock);
  }
  void setCloseBlock(std::function<void()> closeBlock) override {
    setScreenCloseBlock(std::move(closeBlock));
  }
  void show() override;

  // The tab buttons' action.
  void ClickSegmentView(const std::shared_ptr<os::ui::Button>& tab);
  // Runs the close block, then removes the hall on the main queue. Any queue.
  void closeClick();
  // The recharge buttons: closeClick, then the recharge block with
  // {"event":"open_shop","ext1":"","ext2":""} pretty-printed.
  void toChargeBtnClick();
  // The claim buttons (POST "store/getgm" / "store/getvip"). A claim whose
  // outcome is unknown (ZELTClaim) holds the page's claim button off and
  // loads the page's list again ("store/gmgoods" / "store/vipgoods"), which
  // fills the page (the claimed category stamped) before the button is
  // offered again.
  void toGetClick();
  void toVIPGetClick();
  void reloadClaimState(bool vip);

  const ZELTGMShopMetrics& metrics() const { return metrics_; }
  const std::string& shop_type() const { return shop_type_; }
  const os::Value& playerDic() const { return playerDic_; }
  const std::string& userInfo() const { return userInfo_; }
  const std::string& roleid() const { return roleid_; }
  const std::shared_ptr<os::ui::ImageView>& backbg() const { return backbg_; }
  const std::shared_ptr<ZELTPrivilegePage>& gmShopView() const { return gmShopView_; }
  const std::shared_ptr<ZELTPrivilegePage>& vipView() const { return vipView_; }
  const std::shared_ptr<ZELTTimeStoreView>& timeStoreView() const { return timeStoreView_; }
  const std::shared_ptr<ZELTLevelstoreView>& levelStoreView() const { return levelStoreView_; }
  // The voucher tab's view, or the empty page standing for it.
  const std::shared_ptr<os::ui::View>& voucherView() const { return voucherView_; }
  const std::shared_ptr<ZELTVoucherViewInterface>& voucher() const { return voucher_; }
  const std::vector<std::shared_ptr<os::ui::Button>>& btnArray() const { return btnArray_; }
  const std::vector<std::string>& btnImage() const { return btnImage_; }
  const std::vector<std::string>& btnselImage() const { return btnselImage_; }
  const std::vector<std::string>& strArray() const { return strArray_; }
  const std::shared_ptr<os::ui::Label>& bundlename() const { return bundlename_; }
  // Portrait: made by show, on the key window.
  const std::shared_ptr<os::ui::Button>& closeBtn() const { return closeBtn_; }
  // Landscape without any tab: the panel's own close button.
  const std::shared_ptr<os::ui::Button>& panelCloseButton() const { return panelCloseButton_; }

  std::string className() const override { return "ZELTGMShopView"; }

 protected:
  explicit ZELTGMShopView(ZELTStoreLayout layout);
  void build(const ZELTVoucherViewMaker& voucherMaker);

 private:
  std::shared_ptr<ZELTPrivilegePage> makePage(bool vip);
  std::shared_ptr<os::ui::Button> makeCloseButton(const os::ui::Rect& frame);
  void setSegmentView();
  void showPage(long tag);
  void claim(bool vip);
  std::weak_ptr<ZELTGMShopView> weakSelf();

  ZELTGMShopMetrics metrics_;
  std::string shop_type_, token_, super_user_id_, roleid_, gmdesc_, vipdesc_, gmtotal_money_,
      viptotal_money_, userInfo_;
  os::Value playerDic_, responseArray_, VIPArray_, menuBtnArray_;
  std::function<void(const std::string&)> rechargeBlock_;
  std::shared_ptr<os::ui::ImageView> backbg_;
  std::shared_ptr<ZELTPrivilegePage> gmShopView_, vipView_;
  std::shared_ptr<ZELTTimeStoreView> timeStoreView_;
  std::shared_ptr<ZELTLevelstoreView> levelStoreView_;
  std::shared_ptr<ZELTVoucherViewInterface> voucher_;
  std::shared_ptr<os::ui::View> voucherView_;
  bool voucherMissingLogged_ = false;
  std::vector<std::shared_ptr<os::ui::Button>> btnArray_;
  std::vector<std::string> btnImage_, btnselImage_, strArray_;
  std::shared_ptr<os::ui::Label> bundlename_;
  std::shared_ptr<os::ui::Button> closeBtn_, panelCloseButton_;
};

// ZELTPrivilegePage: a privilege page of the activity hall (the GM page and
// the VIP page): the category menu and the item grid side by side, the
// description box of the chosen item, the category text box, the claim
// button, the recharge button (only when ZELTPLIST's "openRecharge" is "1",
// read once when the page is built), the recharged total, the limit text
// and, in landscape, a close button. The hall builds it, fills it on show,
// hands it the items the grid announces and runs the buttons' actions.
// Main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "channel/store/ZELTGMShopMetrics.h"
#include "channel/store/ZELTPrivilegeDetailViewController.h"
#include "channel/store/ZELTPrivilegeItemModel.h"
#include "channel/store/ZELTPrivilegeKind.h"
#include "channel/store/ZELTPrivilegeMenuController.h"
#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TextView.h"
#include "os/ui/View.h"

class ZELTPrivilegePage : public os::ui::View {
 public:
  // What the page's buttons run (the hall's methods).
  struct Actions {
    std::function<void()> claim, recharge, close;
  };

  ZELTPrivilegePage(const ZELTPrivilegeKind& kind,
                    std::shared_ptr<ZELTPrivilegeMenuController> menu,
                    std::shared_ptr<ZELTPrivilegeDetailViewController> grid);

  // setGMShopView / setVIPView: the content, laid out for the page's frame.
  void build(const ZELTGMShopMetrics& metrics, Actions actions);
  // The fill on show, for a list with entries: the menu and the grid get
  // copies of the list, the total button "已充值金额: %@", the limit text
  // its letter spacing.
  void fill(const os::Value& list, const std::string& totalMoney, const std::string& limitText,
            double kerning);
  // loadDescData: the item the grid announced becomes the current item and
  // fills the description box.
  void loadDescData(const std::shared_ptr<ZELTPrivilegeItemModel>& item);

  // changeWordSpaceForLabel:WithSpace:: the label's text with that letter
  // spacing and a default paragraph style, centred.
  static void changeWordSpaceForLabel(const std::shared_ptr<os::ui::Label>& label, float space);

  const ZELTPrivilegeKind& kind() const { return *kind_; }
  const std::shared_ptr<ZELTPrivilegeMenuController>& menu() const { return menu_; }
  const std::shared_ptr<ZELTPrivilegeDetailViewController>& grid() const { return grid_; }
  const std::shared_ptr<ZELTPrivilegeItemModel>& model() const { return model_; }
  const std::shared_ptr<os::ui::Label>& limitLabel() const { return limitLabel_; }
  const std::shared_ptr<os::ui::ImageView>& menuBox() const { return menuBox_; }
  const std::shared_ptr<os::ui::ImageView>& gridBox() const { return gridBox_; }
  const std::shared_ptr<os::ui::ImageView>& descBgView() const { return descBgView_; }
  const std::shared_ptr<os::ui::Label>& nameLabel() const { return nameLabel_; }
  const std::shared_ptr<os::ui::TextView>& descTextView() const { return descTextView_; }
  const std::shared_ptr<os::ui::ImageView>& categoryBgView() const { return categoryBgView_; }
  const std::shared_ptr<os::ui::Label>& categoryLabel() const { return categoryLabel_; }
  const std::shared_ptr<os::ui::Button>& claimButton() const { return claimButton_; }
  // nullptr without "openRecharge" "1".
  const std::shared_ptr<os::ui::Button>& rechargeButton() const { return rechargeButton_; }
  const std::shared_ptr<os::ui::Button>& totalMoney() const { return totalMoney_; }
  // nullptr in portrait.
  const std::shared_ptr<os::ui::Button>& closeButton() const { return closeButton_; }

 private:
  const ZELTPrivilegeKind* kind_;
  std::shared_ptr<ZELTPrivilegeMenuController> menu_;
  std::shared_ptr<ZELTPrivilegeDetailViewController> grid_;
  std::shared_ptr<ZELTPrivilegeItemModel> model_;
  std::shared_ptr<os::ui::Label> limitLabel_, nameLabel_, categoryLabel_;
  std::shared_ptr<os::ui::ImageView> menuBox_, gridBox_, descBgView_, categoryBgView_;
  std::shared_ptr<os::ui::TextView> descTextView_;
  std::shared_ptr<os::ui::Button> claimButton_, rechargeButton_, totalMoney_, closeButton_;
};

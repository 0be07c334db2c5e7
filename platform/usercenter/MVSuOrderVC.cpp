#include "platform/usercenter/MVSuOrderVC.h"

#include "os/text/Font.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/usercenter/MVSuMyOrderVC.h"

MVSuOrderVC::MVSuOrderVC() : MVSuOrderListVC(kMVAPIBookingList, "游戏预约") {}

void MVSuOrderVC::viewDidLoad() {
  auto holder = std::make_shared<os::ui::View>(navBtn()->bounds());
  holder->addSubview(navBtn());
  os::ui::navigationItem(*this)->setRightBarButtonItem(
      std::make_shared<os::ui::BarButtonItem>(holder));
  MVSuOrderListVC::viewDidLoad();
}

std::shared_ptr<os::ui::Button> MVSuOrderVC::navBtn() {
  if (!navBtn_) {
    navBtn_ = std::make_shared<os::ui::Button>(os::ui::Rect(0, 0, 80, 25));
    navBtn_->setTitle(std::string("我的预约"), os::ui::kControlStateNormal);
    navBtn_->titleLabel()->setFont(
        os::text::Font::systemFontOfSize(14, os::text::kFontWeightMedium));
    navBtn_->setTitleColor(UIColor_XTExtention::colorWithHexString("#333333"),
                           os::ui::kControlStateNormal);
    std::weak_ptr<MVSuOrderVC> weak = std::dynamic_pointer_cast<MVSuOrderVC>(shared_from_this());
    navBtn_->addTarget(
        this,
        [weak](os::ui::Control&, const os::ui::Event*) {
          if (auto self = weak.lock()) self->goToMyOrderVc();
        },
        os::ui::kControlEventTouchUpInside);
  }
  return navBtn_;
}

void MVSuOrderVC::goToMyOrderVc() {
  if (auto nav = os::ui::navigationController(*this)) {
    nav->pushViewController(std::make_shared<MVSuMyOrderVC>(), true);
  }
}

// The registration unit of this library's classes that only scenes name. A
// static library's member that nothing refers to is left out of every
// program, and with it the registration its class needs to be made by name;
// this unit is kept instead (every program that links the library is told
// --undefined=gh_platform_usercenter_scene_classes, CMakeLists.txt) and
// refers to each such class's own source.
#include "platform/usercenter/MVActivityCell.h"
#include "platform/usercenter/MVGiftCell.h"
#include "platform/usercenter/MVGiftVC.h"
#include "platform/usercenter/MVServerCell.h"
#include "platform/usercenter/MVServerVC.h"
#include "platform/usercenter/MVSuBangView.h"
#include "platform/usercenter/MVSuBillCell.h"
#include "platform/usercenter/MVSuBillVC.h"
#include "platform/usercenter/MVSuCouponCell.h"
#include "platform/usercenter/MVSuCouponModel.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVSuForgetView.h"
#include "platform/usercenter/MVSuJieView.h"
#include "platform/usercenter/MVSuMyCouponCell.h"
#include "platform/usercenter/MVSuOrderCell.h"
#include "platform/usercenter/MVSuOrderModel.h"
#include "platform/usercenter/MVSuSuNameCell.h"
#include "platform/usercenter/MVSuSubNameModel.h"
#include "platform/usercenter/MVSuSubNameVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/MVUserMsgCell.h"
#include "platform/usercenter/MVUserMsgModel.h"
#include "platform/usercenter/MVWelfareVC.h"
#include "platform/usercenter/MVWelfareVipCell.h"

extern "C" void gh_platform_usercenter_scene_classes() {
  // A member defined in the class's source pulls that source, with its
  // registration, into the program.
  static void (MVSuUserVC::*volatile mine)() = &MVSuUserVC::doLogout;
  (void)mine;
  static void (MVSuBangView::*volatile bind)() = &MVSuBangView::doCommit;
  (void)bind;
  static void (MVSuJieView::*volatile unbind)() = &MVSuJieView::doCommit;
  (void)unbind;
  static void (MVSuForgetView::*volatile reset)() = &MVSuForgetView::doCommit;
  (void)reset;
  // The user centre's lists: scenes, cells and the models the mapping makes
  // by name.
  static void (MVSuSubNameVC::*volatile subNames)() = &MVSuSubNameVC::loadData;
  (void)subNames;
  static void (MVSuSuNameCell::*volatile subNameCell)() = &MVSuSuNameCell::doBtnClick;
  (void)subNameCell;
  static void (MVWelfareVC::*volatile welfare)() = &MVWelfareVC::loadData;
  (void)welfare;
  static void (MVWelfareVipCell::*volatile vipCell)(bool) = &MVWelfareVipCell::setIsFirst;
  (void)vipCell;
  static void (MVGiftVC::*volatile gifts)() = &MVGiftVC::loadData;
  (void)gifts;
  static void (MVGiftCell::*volatile giftCell)() = &MVGiftCell::doBtnClick;
  (void)giftCell;
  static void (MVServerVC::*volatile servers)() = &MVServerVC::tableViewDidTriggerHeaderRefresh;
  (void)servers;
  static void (MVServerCell::*volatile serverCell)() = &MVServerCell::awakeFromNib;
  (void)serverCell;
  static void (MVActivityCell::*volatile activityCell)(const os::Value&) = &MVActivityCell::setDic;
  (void)activityCell;
  static void (MVUserMsgCell::*volatile messageCell)(std::shared_ptr<MVUserMsgModel>) =
      &MVUserMsgCell::setModel;
  (void)messageCell;
  static void (MVSuOrderCell::*volatile orderCell)(std::shared_ptr<MVSuOrderModel>) =
      &MVSuOrderCell::setModel;
  (void)orderCell;
  // The coupons and the ledgers.
  static void (MVSuCouponVC::*volatile coupons)() = &MVSuCouponVC::getAllCoupons;
  (void)coupons;
  static void (MVSuCouponCell::*volatile couponCell)() = &MVSuCouponCell::awakeFromNib;
  (void)couponCell;
  static void (MVSuMyCouponCell::*volatile myCouponCell)() = &MVSuMyCouponCell::awakeFromNib;
  (void)myCouponCell;
  static bool (MVSuCouponModel::*volatile couponModel)() const = &MVSuCouponModel::isGot;
  (void)couponModel;
  static void (MVSuBillVC::*volatile bills)() = &MVSuBillVC::tableViewDidTriggerHeaderRefresh;
  (void)bills;
  static void (MVSuBillCell::*volatile billCell)(bool) = &MVSuBillCell::setIsGet;
  (void)billCell;
}

/*
 * Runs a tabbed store window from construction to closing, with one metrics record supplying the
 * frames and the few differences between orientations. Callers must get the hall from make,
 * because the setters for user info and role id pass their text straight to pages that build
 * creates. The other values wait in fields until show, which fills the two privilege pages and
 * lays out the tab row. A tap then goes through ClickSegmentView to showPage, while a page's claim
 * button goes through claim to the server and, when needed, on to reloadClaimState. The ways of
 * closing wired here meet in closeClick. Callbacks kept by buttons, pages and the notification
 * centre hold the hall or page weakly, so they do not keep it alive.
 */
#include "channel/store/ZELTGMShopView.h"

#include "channel/ZELTDataFormat.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/store/ZELTHallTabRow.h"
#include "channel/store/ZELTPrivilegePanes.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTVerLevelstoreView.h"
#include "channel/store/ZELTVerticalTimeStoreView.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/NotificationCenter.h"
#include "os/text/Font.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

// The screen is measured once, here, and the frames are not worked out again if its bounds change
// later. A landscape screen of 667 x 375 gives a window of 607 x 345 at (30, 15).
ZELTGMShopView::ZELTGMShopView(ZELTStoreLayout layout)
    : metrics_(ZELTGMShopMetrics::forLayout(layout, os::ui::Screen::mainScreen().bounds().size)) {}

// Construction takes two steps because build calls weakSelf, and shared_from_this works only once
// a shared_ptr owns the object. Calling build from the constructor would fail there.
std::shared_ptr<ZELTGMShopView> ZELTGMShopView::make(const ZELTVoucherViewMaker& voucherMaker) {
  auto hall = std::make_shared<ZELTGMShopView>();
  hall->build(voucherMaker);
  return hall;
}

// Gives callbacks a handle that does not own the hall. A strong pointer in a button's handler
// would close a cycle, since the hall owns its pages and buttons, and the hall would never be
// freed. The cast is needed because shared_from_this returns a base class pointer.
std::weak_ptr<ZELTGMShopView> ZELTGMShopView::weakSelf() {
  return std::static_pointer_cast<ZELTGMShopView>(shared_from_this());
}

// The caller chooses the parent view and adds the button itself, so the same helper serves the
// pages, the bare panel and the key window.
std::shared_ptr<os::ui::Button> ZELTGMShopView::makeCloseButton(const os::ui::Rect& frame) {
  auto button = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setBackgroundImage(ZELTStoreResources::bundleImage("close"), os::ui::kControlStateNormal);
  auto weak = weakSelf();
  button->addTarget(
      nullptr,
      [weak](os::ui::Control&, const os::ui::Event*) {
        if (auto self = weak.lock()) self->closeClick();
      },
      os::ui::kControlEventTouchUpInside);
  return button;
}

// Needs backbg_ to exist already, since the page is added to it before its content is built. The
// page starts hidden and appears only through showPage.
std::shared_ptr<ZELTPrivilegePage> ZELTGMShopView::makePage(bool vip) {
  std::shared_ptr<ZELTPrivilegePage> page;
  if (vip) {
    page = std::make_shared<ZELTPrivilegePage>(ZELTPrivilegeKind::vip(),
                                               std::make_shared<ZELTVIPMenuController>(),
                                               std::make_shared<ZELTVIPDetailViewController>());
  } else {
    page = std::make_shared<ZELTPrivilegePage>(ZELTPrivilegeKind::gm(),
                                               std::make_shared<ZELTGMMenuController>(),
                                               std::make_shared<ZELTGMDetailViewController>());
  }
  backbg_->addSubview(page);
  page->setHidden(true);
  page->setFrame(metrics_.privilegePage);
  auto weak = weakSelf();
  ZELTPrivilegePage::Actions actions;
  // The vip flag is captured by value, so each page's claim button stays tied to its own kind of
  // claim.
  actions.claim = [weak, vip] {
    if (auto self = weak.lock()) vip ? self->toVIPGetClick() : self->toGetClick();
  };
  actions.recharge = [weak] {
    if (auto self = weak.lock()) self->toChargeBtnClick();
  };
  actions.close = [weak] {
    if (auto self = weak.lock()) self->closeClick();
  };
  page->build(metrics_, std::move(actions));
  // The items the page's grid announces.
  std::weak_ptr<ZELTPrivilegePage> weakPage = page;
  // Registered with the hall as observer although the handler only touches the page, so it goes
  // away together with the hall's other observers. A notification whose object is not a privilege
  // item is ignored.
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      this, page->kind().itemNotification, nullptr,
      [weakPage](const os::foundation::Notification& note) {
        auto item = note.object.objectAs<ZELTPrivilegeItemModel>();
        if (auto p = weakPage.lock(); p && item) p->loadDescData(item);
      });
  return page;
}

void ZELTGMShopView::build(const ZELTVoucherViewMaker& voucherMaker) {
  OS_DCHECK_ON_MAIN();
  // The panel doubles as the mark that the hall is built, so a second call changes nothing.
  if (backbg_) return;
  const bool landscape = metrics_.layout == ZELTStoreLayout::Landscape;
  backbg_ = std::make_shared<os::ui::ImageView>(metrics_.backbg);
  backbg_->setBackgroundColor(os::ui::Color::whiteColor());
  backbg_->layer()->setCornerRadius(4);
  backbg_->setClipsToBounds(true);
  backbg_->setUserInteractionEnabled(true);
  addSubview(backbg_);

  gmShopView_ = makePage(false);

  voucher_ = voucherMaker ? voucherMaker() : nullptr;
  voucherView_ = voucher_ ? voucher_->view() : nullptr;
  // An empty view takes the place of a voucher tab that could not be made, so the frame, hiding
  // and showPage code can use voucherView_ without a null check. voucher_ itself may stay null and
  // is tested before each use.
  if (!voucherView_) voucherView_ = std::make_shared<os::ui::View>();
  backbg_->addSubview(voucherView_);
  voucherView_->setFrame(metrics_.privilegePage);
  voucherView_->setHidden(true);
  if (voucher_) {
    // Held weakly: the tab lives in the hall.
    auto weak = weakSelf();
    voucher_->setCloseBlock([weak] {
      if (auto self = weak.lock()) self->closeClick();
    });
  }
  if (landscape && metrics_.voucherClose)
    voucherView_->addSubview(makeCloseButton(*metrics_.voucherClose));

  vipView_ = makePage(true);

  if (landscape) {
    timeStoreView_ = ZELTTimeStoreView::make();
    levelStoreView_ = ZELTLevelstoreView::make();
  } else {
    // The portrait variants are kept in the same members as the landscape ones, so the rest of the
    // class calls them without asking for the orientation.
    timeStoreView_ = ZELTVerticalTimeStoreView::make();
    levelStoreView_ = ZELTVerLevelstoreView::make();
  }
  for (const std::shared_ptr<os::ui::View>& tab :
       {std::static_pointer_cast<os::ui::View>(timeStoreView_),
        std::static_pointer_cast<os::ui::View>(levelStoreView_)}) {
    backbg_->addSubview(tab);
    tab->setHidden(true);
    tab->setFrame(metrics_.storeTab);
    if (landscape && metrics_.storeTabClose)
      tab->addSubview(makeCloseButton(*metrics_.storeTabClose));
  }

  // Added to the hall after the panel, not inside it, so it is drawn above whichever page is
  // visible.
  bundlename_ = std::make_shared<os::ui::Label>(metrics_.versionLabel);
  bundlename_->setText(kVersion);
  bundlename_->setFont(os::text::Font::systemFontOfSize(8));
  bundlename_->setTextColor(os::ui::Color::blackColor());
  bundlename_->setTextAlignment(os::ui::TextAlignment::Left);
  addSubview(bundlename_);
}

// The text is kept as well as passed on, because claim and reloadClaimState later parse it for the
// server and game ids.
void ZELTGMShopView::setUserInfo(const std::string& userInfo) {
  userInfo_ = userInfo;
  if (voucher_) voucher_->setUserInfo(userInfo_);
  timeStoreView_->setUserInfo(userInfo_);
  levelStoreView_->setUserInfo(userInfo_);
}

// The stored copy becomes the role_id of claims and of the list reload.
void ZELTGMShopView::setRoleid(const std::string& roleid) {
  roleid_ = roleid;
  timeStoreView_->setRoleid(roleid_);
}

// The lists, texts, menu codes and shop type must be set before this call, which reads them once.
// If the hall cannot be presented, nothing is filled, no tabs are made and no order notices are
// observed.
void ZELTGMShopView::show() {
  OS_DCHECK_ON_MAIN();
  if (!presentOnKeyWindow(metrics_.window, KeyWindowUse::MakeKeyAndVisible)) return;
  layer()->setCornerRadius(12);
  // This button overhangs the hall: on a screen 375 wide it spans x 330 to 362 while the hall ends
  // at 345. It therefore hangs on the key window, and closeClick has to remove it separately.
  if (metrics_.closeBtn) {
    closeBtn_ = makeCloseButton(*metrics_.closeBtn);
    if (auto window = os::ui::Application::sharedInstance().keyWindow())
      window->addSubview(closeBtn_);
  }
  if (voucher_) voucher_->setUserInfo(userInfo_);
  // A value that is not an array, or an empty one, leaves the page as build made it.
  if (responseArray_.isArray() && responseArray_.count() > 0)
    gmShopView_->fill(responseArray_, gmtotal_money_, gmdesc_, metrics_.limitKerning);
  if (VIPArray_.isArray() && VIPArray_.count() > 0)
    vipView_->fill(VIPArray_, viptotal_money_, vipdesc_, metrics_.limitKerning);
  setSegmentView();
  // The order notices may come on the purchase reply's queue.
  auto weak = weakSelf();
  for (const char* name : {ZELTGIFTPAYNotification, ZELTLEVELPAYNotification}) {
    os::foundation::NotificationCenter::defaultCenter().addObserver(
        this, name, nullptr, [weak](const os::foundation::Notification&) {
          if (auto self = weak.lock()) self->closeClick();
        });
  }
}

// Image, selected image and code share one index per tab, and ClickSegmentView relies on that to
// find the images of a button.
void ZELTGMShopView::setSegmentView() {
  btnImage_.clear();
  btnselImage_.clear();
  strArray_.clear();
  for (const ZELTHallTab& tab : ZELTHallTabRow::tabsForMenu(menuBtnArray_)) {
    btnImage_.push_back(tab.image);
    btnselImage_.push_back(tab.selectedImage);
    strArray_.push_back(tab.code);
  }
  const long n = static_cast<long>(strArray_.size());
  if (n == 0) {
    // Without a tab no page shows, and with it none of the pages' close
    // buttons: the landscape panel gets one of its own.
    if (metrics_.layout == ZELTStoreLayout::Landscape && !panelCloseButton_) {
      // The panel is W - 60 wide, so x = W - 108 with a width of 32 leaves 16 points to its right
      // edge.
      panelCloseButton_ = makeCloseButton(os::ui::Rect(metrics_.W - 108, 5, 32, 32));
      backbg_->addSubview(panelCloseButton_);
    }
    return;
  }
  auto weak = weakSelf();
  for (long i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    auto tab = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
    // With W = 375 in portrait, five tabs of 55 and four gaps of 5 take 295 of the panel's 315
    // points, so the row starts at x = 10 and the third tab at 130.
    tab->setFrame(metrics_.tabFrame(i, n));
    // The numeric menu code becomes the tag, so "8" gives 8, the number showPage compares with.
    tab->setTag(static_cast<int>(os::Value(strArray_[at]).intValue()));
    tab->setBackgroundImage(ZELTStoreResources::bundleImage(btnImage_[at]),
                            os::ui::kControlStateNormal);
    // The handler is stored in the button itself, so a strong pointer here would make the button
    // own itself.
    std::weak_ptr<os::ui::Button> weakTab = tab;
    tab->addTarget(
        nullptr,
        [weak, weakTab](os::ui::Control&, const os::ui::Event*) {
          auto self = weak.lock();
          auto button = weakTab.lock();
          if (self && button) self->ClickSegmentView(button);
        },
        os::ui::kControlEventTouchUpInside);
    backbg_->addSubview(tab);
    tab->setSelected(false);
    btnArray_.push_back(tab);
    const std::string& code = strArray_[at];
    // The click runs while the row is still being made. If a later tab qualifies too, its own
    // click takes over the highlight and the page.
    if (ZELTHallTabRow::opensWhenMade(at, code, shop_type_)) {
      tab->setSelected(true);
      tab->setBackgroundImage(ZELTStoreResources::bundleImage(btnselImage_[at]),
                              os::ui::kControlStateNormal);
      ClickSegmentView(tab);
    }
  }
}

// Highlights the tapped tab, resets the others and switches the page. The highlight is an image
// set for the normal state, so it does not depend on the selected flag: tapping the open tab again
// flips the flag but keeps both image and page.
void ZELTGMShopView::ClickSegmentView(const std::shared_ptr<os::ui::Button>& tab) {
  OS_DCHECK_ON_MAIN();
  if (!tab) return;
  tab->setSelected(!tab->isSelected());
  // Bounded by the buttons, not the codes: during setSegmentView all codes are present while later
  // buttons do not exist yet.
  for (std::size_t i = 0; i < btnArray_.size(); ++i) {
    if (os::Value(strArray_[i]).intValue() == tab->tag()) {
      btnArray_[i]->setSelected(tab->isSelected());
      tab->setBackgroundImage(ZELTStoreResources::bundleImage(btnselImage_[i]),
                              os::ui::kControlStateNormal);
    } else {
      btnArray_[i]->setSelected(false);
      btnArray_[i]->setBackgroundImage(ZELTStoreResources::bundleImage(btnImage_[i]),
                                       os::ui::kControlStateNormal);
    }
  }
  showPage(tab->tag());
}

// Setting every page's hidden state on each call keeps at most one visible. A tag outside 1, 2, 3,
// 4 and 8 hides them all.
void ZELTGMShopView::showPage(long tag) {
  gmShopView_->setHidden(tag != 1);
  vipView_->setHidden(tag != 2);
  timeStoreView_->setHidden(tag != 3);
  voucherView_->setHidden(tag != 4);
  levelStoreView_->setHidden(tag != 8);
  if (tag == 4 && !voucher_ && !voucherMissingLogged_) {
    voucherMissingLogged_ = true;
    os::log("voucher tab not installed: the voucher page is empty");
  }
}

// May be called off the main queue, so the button's removal is sent there. The block holds its own
// pointer to the button and does not need the hall to be alive when it runs.
void ZELTGMShopView::closeClick() {
  closeDeferred();
  if (closeBtn_) {
    auto button = closeBtn_;
    os::dispatch::mainQueue()->async([button] { button->removeFromSuperview(); });
  }
}

void ZELTGMShopView::toChargeBtnClick() {
  closeClick();
  const os::Value request = os::Value::dict({{"event", "open_shop"}, {"ext1", ""}, {"ext2", ""}});
  auto data = os::foundation::JSONSerialization::dataWithJSONObject(
      request, os::foundation::kJSONWritingPrettyPrinted);
  // If serialization yields no data, the recharge block still runs, with an empty string.
  const std::string json = data ? std::string(data->begin(), data->end()) : std::string();
  if (rechargeBlock_) rechargeBlock_(json);
}

void ZELTGMShopView::toGetClick() { claim(false); }

void ZELTGMShopView::toVIPGetClick() { claim(true); }

// Sends the page's chosen item to the server. The reply handler captures the item, the
// notification name and the log flag but not the hall, so a reply arriving after the hall has
// closed is still reported.
void ZELTGMShopView::claim(bool vip) {
  OS_DCHECK_ON_MAIN();
  const auto& page = vip ? vipView_ : gmShopView_;
  const char* path = vip ? "store/getvip" : "store/getgm";
  // The item chosen now is the one claimed, whatever is chosen when the
  // reply comes.
  auto item = page->model();
  if (!item) {
    os::log("%@: no item chosen, nothing claimed", path);
    return;
  }
  // The form's server_id comes from the service_id key of the user info text, not from a field of
  // its own.
  const os::Value info = ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo_));
  const os::Value form = os::Value::dict({{"token", token_},
                                          {"super_user_id", super_user_id_},
                                          {"role_id", roleid_},
                                          {"level", os::describe(item->level)},
                                          {"server_id", os::describe(info["service_id"])}});
  const bool logs = metrics_.logsClaims;
  if (logs) os::log("%@: %@", path, form);
  const char* success = page->kind().successNotification;
  auto weak = weakSelf();
  ZELTStoreServer::postClaim(
      path, form,
      [item, success, logs](const os::Value& reply) {
        if (logs) os::log("领取:%@", reply);
        const std::string status = os::describe(reply["status"]);
        if (status == "200") {
          ZELTProgressHUD::dismiss();
          ZELTProgressHUD::showSuccessWithStatus(os::Value("领取成功"));
          os::foundation::NotificationCenter::defaultCenter().post(success, os::Value(item));
        } else if (status == "500") {
          ZELTProgressHUD::dismiss();
          ZELTProgressHUD::showSuccessWithStatus(os::Value("还未达到开启要求"));
        } else {
          os::dispatch::mainQueue()->async([reply] {
            ZELTProgressHUD::dismiss();
            ZELTStoreServer::showRefusal(reply);
          });
        }
      },
      nullptr,
      [weak, vip] {
        // Only this callback needs the hall, so nothing is reloaded once the hall is gone.
        if (auto self = weak.lock()) self->reloadClaimState(vip);
      });
}

// Fetches the page's list again and refills it, with the claim button disabled meanwhile. The
// callbacks hold the page strongly, so they can finish even if the hall closes first.
void ZELTGMShopView::reloadClaimState(bool vip) {
  OS_DCHECK_ON_MAIN();
  const auto page = vip ? vipView_ : gmShopView_;
  // Held off until the server has said what was claimed.
  page->claimButton()->setEnabled(false);
  const os::Value info = ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo_));
  const std::string path = ZELTStoreServer::pathWithQuery(
      vip ? "store/vipgoods" : "store/gmgoods", {{"game_id", os::describe(info["game_id"])},
                                                 {"role_id", roleid_},
                                                 {"server_id", os::describe(info["service_id"])}});
  const double kerning = metrics_.limitKerning;
  ZELTStoreServer::get(
      path,
      [page, kerning](const os::Value& reply) {
        const os::Value data = reply["data"];
        // A refused reply or an empty list leaves the page showing what it had.
        if (ZELTStoreServer::isAccepted(reply) && data.isDict() && data["list"].isArray() &&
            data["list"].count() > 0) {
          page->fill(
              data["list"],
              ZELTDataFormat::serverTextForDisplay(
                  ZELTDataFormat::displayText(data["total_money"])),
              ZELTDataFormat::serverTextForDisplay(ZELTDataFormat::displayText(data["desc"])),
              kerning);
        }
        // Placed after the fill, so the button returns with fresh data in place, and outside the
        // check, so a refused reply does not leave it disabled. The failure callback below enables
        // it for the same reason.
        page->claimButton()->setEnabled(true);
      },
      [page] { page->claimButton()->setEnabled(true); });
}

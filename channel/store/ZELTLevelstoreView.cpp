/*
 * Builds a tab from the table of a level store controller and a notice label, and fills both from
 * one server reply. make() adds the subviews after the shared pointer exists, and each layout pass
 * starts a load, so setUserInfo has to come before the first pass for the request to carry the
 * role. The tab keeps no end state of its own: it asks the controller's loadsEnded().
 */
#include "channel/store/ZELTLevelstoreView.h"

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTVerLevelStoreController.h"
#include "os/base/Describe.h"
#include "os/text/Font.h"
#include "os/ui/Screen.h"

ZELTLevelstoreView::ZELTLevelstoreView(ZELTStoreLayout layout)
    : os::ui::View(os::ui::Rect()),
      layout_(layout),
      metrics_(
          ZELTLevelStoreMetrics::forLayout(layout, os::ui::Screen::mainScreen().bounds().size)) {}

std::shared_ptr<ZELTLevelstoreView> ZELTLevelstoreView::make() {
  auto tab = std::make_shared<ZELTLevelstoreView>();
  tab->build();
  return tab;
}

void ZELTLevelstoreView::build() {
  // The label doubles as the mark that the tab is built, so a second call adds nothing.
  if (limitlabel_) return;
  auto table = giftVC()->tableView();
  table->setFrame(metrics_.table);
  addSubview(table);
  limitlabel_ = std::make_shared<os::ui::Label>(metrics_.notice);
  limitlabel_->setNumberOfLines(0);
  limitlabel_->setTextColor(ZELTStoreColors::teal());
  limitlabel_->setTextAlignment(os::ui::TextAlignment::Center);
  limitlabel_->setFont(os::text::Font::boldSystemFontOfSize(12));
  addSubview(limitlabel_);
}

std::shared_ptr<ZELTLevelStoreController> ZELTLevelstoreView::giftVC() {
  if (!giftVC_) {
    giftVC_ = layout_ == ZELTStoreLayout::Portrait ? std::make_shared<ZELTVerLevelStoreController>()
                                                   : std::make_shared<ZELTLevelStoreController>();
    giftVC_->loadViewIfNeeded();
  }
  return giftVC_;
}

void ZELTLevelstoreView::setUserInfo(std::string userInfo) {
  userInfo_ = std::move(userInfo);
  giftVC()->setUserInfo(userInfo_);
}

void ZELTLevelstoreView::layoutSubviews() {
  os::ui::View::layoutSubviews();
  refreshData();
}

void ZELTLevelstoreView::didMoveToWindow() {
  if (window()) {
    wasInWindow_ = true;
  } else if (wasInWindow_) {
    // Runs only after a real stay in a window. endLoads cannot be undone, so a tab put back into a
    // window loads nothing more.
    giftVC()->endLoads();
  }
}

void ZELTLevelstoreView::refreshData() {
  if (giftVC()->loadsEnded()) return;
  std::weak_ptr<ZELTLevelstoreView> weak =
      std::static_pointer_cast<ZELTLevelstoreView>(shared_from_this());
  ZELTLevelStoreController::loadList(
      userInfo_,
      [weak](const os::Value& data) {
        auto self = weak.lock();
        if (!self) return;
        const os::Value notice = data["notice_content"];
        self->limitlabel_->setText(ZELTDataFormat::displayText(notice));
        // setGiftArray marks the list as not asked for by a countdown, so a row starting at 0 may
        // load once more.
        self->giftVC()->setGiftArray(data["list"]);
      },
      [weak] {
        auto self = weak.lock();
        return self && !self->giftVC()->loadsEnded();
      });
}

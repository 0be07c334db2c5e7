/*
 * Builds the time store tab and keeps it filled from two server calls. getTimeStoreData fetches
 * the title, notice and pack list, while refreshData fetches the seconds to the next refresh and
 * arms a countdown whose end calls both again. Replies and ticks reach the tab through weak
 * pointers, and ended_, set when the tab leaves its window, stops both calls for good. setUserInfo
 * belongs before setRoleid, because the latter sends its request at once with whatever service id
 * is held.
 */
#include "channel/store/ZELTTimeStoreView.h"

#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTCountdown.h"
#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTStoreTexts.h"
#include "channel/store/ZELTVerticalGiftViewController.h"
#include "os/base/Describe.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/NotificationCenter.h"
#include "os/text/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"

namespace {

std::shared_ptr<os::ui::Label> redLabel(const os::ui::Rect& frame, double size) {
  auto label = std::make_shared<os::ui::Label>(frame);
  label->setTextColor(os::ui::Color::colorWithRed(1, 0, 0, 1));
  label->setTextAlignment(os::ui::TextAlignment::Right);
  label->setFont(os::text::Font::boldSystemFontOfSize(size));
  return label;
}

std::string shownText(const os::Value& value) { return ZELTDataFormat::displayText(value); }

}  // namespace

// The screen size is read once, here; build() places the views from this record, and a later
// layout pass does not compute the frames again.
ZELTTimeStoreView::ZELTTimeStoreView(ZELTStoreLayout layout)
    : os::ui::View(os::ui::Rect()),
      layout_(layout),
      metrics_(
          ZELTTimeStoreMetrics::forLayout(layout, os::ui::Screen::mainScreen().bounds().size)) {}

std::shared_ptr<ZELTTimeStoreView> ZELTTimeStoreView::make() {
  auto tab = std::make_shared<ZELTTimeStoreView>();
  tab->build();
  return tab;
}

void ZELTTimeStoreView::build() {
  // The title label marks a finished build, so a second call adds neither a second set of views
  // nor a second observer.
  if (giftNameLabel_) return;
  holdSelf();
  auto background = std::make_shared<os::ui::ImageView>(metrics_.backgroundFrame);
  background->setImage(ZELTStoreResources::bundleImage(metrics_.background));
  // The table lies inside this image view and can be touched only while the image view accepts
  // touches.
  background->setUserInteractionEnabled(true);
  addSubview(background);

  giftNameLabel_ = std::make_shared<os::ui::Label>(metrics_.giftNameLabel);
  giftNameLabel_->setFont(os::text::Font::boldSystemFontOfSize(14));
  giftNameLabel_->setTextColor(ZELTStoreColors::teal());
  giftNameLabel_->setTextAlignment(os::ui::TextAlignment::Center);
  background->addSubview(giftNameLabel_);

  auto table = giftVC()->tableView();
  table->setFrame(metrics_.table);
  background->addSubview(table);

  limitlabel_ = std::make_shared<os::ui::Label>(metrics_.limitlabel);
  limitlabel_->setNumberOfLines(0);
  limitlabel_->setTextColor(ZELTStoreColors::teal());
  limitlabel_->setTextAlignment(os::ui::TextAlignment::Center);
  limitlabel_->setFont(metrics_.limitlabelBold
                           ? os::text::Font::boldSystemFontOfSize(metrics_.limitlabelFontSize)
                           : os::text::Font::systemFontOfSize(metrics_.limitlabelFontSize));
  addSubview(limitlabel_);

  auto limitText = redLabel(metrics_.limitText, metrics_.redFontSize);
  limitText->setText("每种礼包限购1次");
  addSubview(limitText);
  addSubview(countLabel());

  // The notice may come from any queue; the reload runs on main, for a tab
  // still there.
  auto self = self_;
  // Removing the observer cannot recall a reload already queued on main. The block therefore
  // carries the shared weak box instead of this: a destroyed tab gives a null lock, and a tab that
  // has left its window returns early in getTimeStoreData.
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      this, ZELTGIFTPAYSUCCESSNotification, nullptr, [self](const os::foundation::Notification&) {
        os::dispatch::mainQueue()->async([self] {
          if (auto tab = self->lock()) tab->getTimeStoreData();
        });
      });
}

// Fills the weak box that the payment observer captured. shared_from_this() needs an owning
// shared_ptr, so this cannot happen in the constructor; the entry points call it instead, and once
// the box is filled it does nothing.
void ZELTTimeStoreView::holdSelf() {
  if (self_->expired()) *self_ = std::static_pointer_cast<ZELTTimeStoreView>(shared_from_this());
}

ZELTTimeStoreView::~ZELTTimeStoreView() {
  // Covers a tab that was never placed in a window, for which stopObservingAndCounting has not
  // run. The observer is registered under this address, so it must go before the address does.
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Makes the table's controller on first use, in the class that fits the layout, and loads its view
// at once so that callers can use tableView() straight away.
std::shared_ptr<ZELTGiftViewController> ZELTTimeStoreView::giftVC() {
  if (!giftVC_) {
    giftVC_ = layout_ == ZELTStoreLayout::Portrait
                  ? std::make_shared<ZELTVerticalGiftViewController>()
                  : std::make_shared<ZELTGiftViewController>();
    giftVC_->loadViewIfNeeded();
  }
  return giftVC_;
}

std::shared_ptr<os::ui::Label> ZELTTimeStoreView::countLabel() {
  if (!countLabel_) countLabel_ = redLabel(metrics_.countLabel, metrics_.redFontSize);
  return countLabel_;
}

void ZELTTimeStoreView::setUserInfo(std::string userInfo) {
  holdSelf();
  userInfo_ = std::move(userInfo);
  giftVC()->setUserInfo(userInfo_);
  service_id_ =
      os::describe(ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo_))["service_id"]);
}

void ZELTTimeStoreView::setRoleid(std::string roleid) {
  holdSelf();
  roleid_ = std::move(roleid);
  getTimeStoreData();
}

void ZELTTimeStoreView::layoutSubviews() {
  os::ui::View::layoutSubviews();
  refreshData();
}

void ZELTTimeStoreView::didMoveToWindow() {
  holdSelf();
  // The flag separates a tab that has not been placed yet from one that was taken away; without
  // it, a call before the first placement would end the tab.
  if (window()) {
    wasInWindow_ = true;
  } else if (wasInWindow_) {
    stopObservingAndCounting();
  }
}

void ZELTTimeStoreView::stopObservingAndCounting() {
  // Nothing sets this back to false, so a tab put into a window again neither loads nor counts; a
  // new tab is needed.
  ended_ = true;
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  ZELTCountdown::shareInstance().cancelTimer(refreshKey());
}

std::string ZELTTimeStoreView::refreshKey() const {
  // The address keeps the keys of two living tabs apart, so that neither replaces or cancels the
  // other's countdown.
  return os::format("ZELTTimeStoreView.refresh.%p", static_cast<const void*>(this));
}

void ZELTTimeStoreView::getTimeStoreData() {
  OS_DCHECK_ON_MAIN();
  if (ended_) return;
  const std::string gameId = ZELTStoreResources::plistText("game_id");
  // A game_id of spaces only counts as blank too, and the tab keeps what it shows.
  if (ZELTDataFormat::isBlankString(os::Value(gameId))) return;
  std::weak_ptr<ZELTTimeStoreView> weak =
      std::static_pointer_cast<ZELTTimeStoreView>(shared_from_this());
  ZELTStoreServer::get(ZELTStoreServer::pathWithQuery(
                           "timestore/goodsnew",
                           {{"game_id", gameId}, {"role_id", roleid_}, {"server_id", service_id_}}),
                       [weak](const os::Value& reply) {
                         auto self = weak.lock();
                         const os::Value data = reply["data"];
                         // A refused or empty reply leaves the old title, notice and packs in
                         // place. The labels are used unchecked below, which relies on build()
                         // having run.
                         if (!self || !ZELTStoreServer::isAccepted(reply) ||
                             ZELTDataFormat::isBlankDictionary(data)) {
                           return;
                         }
                         self->giftNameLabel_->setText(shownText(data["gift_no_name"]));
                         self->limitlabel_->setText(shownText(data["notice_content"]));
                         self->giftVC()->setGiftArray(data["list"]);
                       });
}

void ZELTTimeStoreView::refreshData() {
  OS_DCHECK_ON_MAIN();
  if (ended_) return;
  const std::string gameId = ZELTStoreResources::plistText("game_id");
  auto self = std::static_pointer_cast<ZELTTimeStoreView>(shared_from_this());
  std::weak_ptr<ZELTTimeStoreView> weak = self;
  ZELTStoreServer::get(
      ZELTStoreServer::pathWithQuery("menu/new", {{"game_id", gameId}, {"server_id", service_id_}}),
      [weak](const os::Value& reply) {
        auto tab = weak.lock();
        const os::Value time = reply["time"];
        // ended_ is tested again because the tab may have left its window while the request was
        // under way; arming now would bring back the countdown that stopObservingAndCounting has
        // just cancelled.
        if (!tab || tab->ended_ || !ZELTStoreServer::isAccepted(reply) || !time.isDict() ||
            ZELTDataFormat::isBlankDictionary(time)) {
          return;
        }
        const double seconds = time["time_shop_refresh"].doubleValue();
        // Written as a negated comparison so that NaN is turned away along with zero and negative
        // values.
        if (!(seconds > 0)) return;  // no refresh time: no countdown, no reload loop
        std::weak_ptr<ZELTTimeStoreView> weakTab = tab;
        ZELTCountdown::shareInstance().countdown(
            seconds,
            [weakTab](double remaining) {
              if (auto t = weakTab.lock())
                t->countLabel()->setText(ZELTStoreTexts::refreshCountdown(remaining));
            },
            [tab] {
              // This end block holds the tab itself, unlike the tick block, so a pending countdown
              // keeps the tab alive until it ends or is cancelled under refreshKey().
              tab->getTimeStoreData();
              tab->refreshData();
            },
            tab->refreshKey());
      });
}

/*
 * Runs a full-screen store hall with three tabs: a pane of goods cards and two turntables on which
 * prizes are spun for. The goods reply goes to setResponseData before show(), because show() makes
 * the cards from the stored list and then loads both turntables. A turntable load rebuilds that
 * pane's ring, centre picture and texts, and for the super pane the progress bar as well. A spin
 * runs from tap through debounce, request and timer ticks to a reload and a pop-up. Both
 * turntables share one spin state and one prize list, so the hall runs one spin at a time.
 */
#include "channel/store/ZELTResourceHallView.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "channel/ZELTDataFormat.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/store/UIImage+ZELTSizeImage.h"
#include "channel/store/ZELTInfiniterItem.h"
#include "channel/store/ZELTInfiniterModel.h"
#include "channel/store/ZELTStoreDebounce.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreResources.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTStoreTexts.h"
#include "channel/store/ZELTTurnFiveGiftPopView.h"
#include "channel/store/ZELTTurnOneGiftPopView.h"
#include "channel/store/ZELTVETurnFiveGiftPopView.h"
#include "channel/store/ZELTVerInfiniterItem.h"
#include "os/base/Describe.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/Image.h"
#include "os/text/Font.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Screen.h"

namespace {

// The role fields every load of the hall sends.
std::vector<ZELTStoreServer::QueryField> roleQuery(const ZELTResourceHallView& hall) {
  // These ids are the ones loadTurntable stored last, so a load has to run before a spin or a
  // claim is sent; show() starts both loads.
  return {
      {"game_id", hall.game_id()}, {"role_id", hall.role_id()}, {"server_id", hall.service_id()}};
}

// Indexed like tabs_ and showTab: 0 is the goods pane, 1 the welfare turntable, 2 the super one.
// The selected names below must keep the same order.
const char* const kTabImages[3] = {"rebtn1", "rebtn2", "rebtn3"};
const char* const kSelectedTabImages[3] = {"rebtn1sel", "rebtn2sel", "rebtn3sel"};

std::shared_ptr<os::ui::ImageView> artwork(const os::ui::Rect& frame, const std::string& name) {
  auto view = std::make_shared<os::ui::ImageView>(frame);
  view->setImage(ZELTStoreResources::bundleImage(name));
  return view;
}

std::shared_ptr<os::ui::Button> artworkButton(const os::ui::Rect& frame, const std::string& name) {
  auto button = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setBackgroundImage(ZELTStoreResources::bundleImage(name), os::ui::kControlStateNormal);
  return button;
}

// A read-only rules text: clear, scrolling, system font 8, left aligned, white.
std::shared_ptr<os::ui::TextView> rulesText(const os::ui::Rect& frame, double fontSize) {
  auto text = std::make_shared<os::ui::TextView>(frame);
  text->setBackgroundColor(os::ui::Color::clearColor());
  text->setScrollEnabled(true);
  text->setEditable(false);
  text->setFont(os::text::Font::systemFontOfSize(fontSize));
  text->setTextAlignment(os::ui::TextAlignment::Left);
  text->setTextColor(os::ui::Color::whiteColor());
  return text;
}

// "data" of an accepted reply that has at least one entry (nil otherwise).
os::Value acceptedData(const os::Value& reply) {
  if (!ZELTStoreServer::isAccepted(reply)) return os::Value();
  const os::Value data = reply["data"];
  // An accepted reply with an empty dictionary counts as no data, so callers need a single isNil()
  // test before they replace what they hold.
  return data.isDict() && data.count() > 0 ? data : os::Value();
}

// A text read as a single-precision number (0 when it is none).
float floatOf(const std::string& text) {
  const double value = os::Value(text).doubleValue();
  // An infinite value becomes the largest float of its sign. Left infinite, a count and a goal
  // that both overflowed would divide to NaN, which setProgress draws as an empty bar.
  return std::isfinite(value) ? static_cast<float>(value) : (value > 0 ? FLT_MAX : -FLT_MAX);
}

}  // namespace

// The metrics are fixed here from the screen size at construction, with an inset of 32 points on a
// notched screen and 0 otherwise. The layout and the metrics must agree, as later code tests
// either of them to tell portrait from landscape.
ZELTResourceHallView::ZELTResourceHallView(ZELTStoreLayout layout)
    : layout_(layout),
      metrics_(ZELTResourceHallMetrics::forLayout(layout,
                                                  os::ui::Screen::mainScreen().bounds().size,
                                                  ZELTDataFormat::isBangsScreen() ? 32 : 0)) {}

// The observer is removed under the same ZELTStoreScreen pointer that show() registered. A bare
// this could be another address if the class has several bases, and the entry would then not be
// found.
ZELTResourceHallView::~ZELTResourceHallView() {
  os::foundation::NotificationCenter::defaultCenter().removeObserver(
      static_cast<ZELTStoreScreen*>(this));
}

// Construction and building are two steps because shared_from_this needs an owning shared_ptr,
// which does not exist while the constructor runs.
std::shared_ptr<ZELTResourceHallView> ZELTResourceHallView::make() {
  auto hall = std::make_shared<ZELTResourceHallView>();
  hall->build();
  return hall;
}

std::shared_ptr<ZELTResourceHallView> ZELTResourceHallView::self() {
  return std::static_pointer_cast<ZELTResourceHallView>(shared_from_this());
}

// --- building ------------------------------------------------------------------------

void ZELTResourceHallView::build() {
  // The close button marks a finished build, so a second call adds no second set of views.
  if (closeButton_) return;
  const ZELTResourceHallMetrics& m = metrics_;
  addSubview(artwork(m.logo, m.logoImage));
  closeButton_ = artworkButton(m.closeButton, "reclose");
  closeButton_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { closeClick(); },
      os::ui::kControlEventTouchUpInside);
  addSubview(closeButton_);
  for (int i = 0; i < 3; ++i) {
    // Clickrebtn finds the tab by comparing the sender's address with tabs_, so the buttons need
    // no tag.
    tabs_[i] = artworkButton(m.tabs[i], kTabImages[i]);
    tabs_[i]->addTarget(
        this, [this](os::ui::Control& sender, const os::ui::Event*) { Clickrebtn(&sender); },
        os::ui::kControlEventTouchUpInside);
    addSubview(tabs_[i]);
  }
  // Both layouts end up with one descTextView_, which showTab fills: here inside the side panel,
  // in portrait inside descImage_ further down.
  if (m.sideRulesPanel) {
    auto panel = artwork(m.rulesPanel, "redesc");
    panel->setUserInteractionEnabled(true);
    addSubview(panel);
    descTextView_ = rulesText(
        os::ui::Rect(2, 0, m.rulesPanel.size.width - 4, m.rulesPanel.size.height), m.rulesFontSize);
    panel->addSubview(descTextView_);
  }
  noticeLabel_ = std::make_shared<os::ui::Label>(m.notice);
  noticeLabel_->setFont(os::text::Font::boldSystemFontOfSize(m.noticeFontSize));
  // Zero lifts the line limit, so a long notice wraps inside its frame.
  noticeLabel_->setNumberOfLines(0);
  noticeLabel_->setTextAlignment(os::ui::TextAlignment::Center);
  noticeLabel_->setTextColor(os::ui::Color::whiteColor());
  addSubview(noticeLabel_);

  if (m.goodsPaneScrolls) {
    auto scroll = std::make_shared<os::ui::ScrollView>(m.goodsPane);
    scroll->setShowsHorizontalScrollIndicator(true);
    scroll->setScrollEnabled(true);
    scroll->setContentSize(os::ui::Size{m.goodsPane.size.width, m.goodsContentHeight});
    // The scroll view is kept as a plain view. setResponseData casts it back under the same
    // goodsPaneScrolls flag, so the type made here and that flag must stay in step.
    initerView_ = scroll;
    addSubview(initerView_);
    redescImage_ = artwork(m.goodsRules, "verredesc");
    redescImage_->setUserInteractionEnabled(true);
    initerView_->addSubview(redescImage_);
    redescTextView_ = rulesText(
        os::ui::Rect(2, 0, m.goodsRules.size.width - 4, m.goodsRules.size.height), m.rulesFontSize);
    redescImage_->addSubview(redescTextView_);
  } else {
    initerView_ = std::make_shared<os::ui::View>(m.goodsPane);
    addSubview(initerView_);
  }
  setInfiniterView();
  // The turntable panes take the goods pane's frame and start hidden, which leaves the goods tab
  // showing. The view has to exist before buildTurntablePane, which lays out its contents from the
  // view's size.
  for (Kind kind : {Kind::Welfare, Kind::Super}) {
    Pane& p = pane(kind);
    p.view = std::make_shared<os::ui::View>(m.goodsPane);
    addSubview(p.view);
    buildTurntablePane(kind);
    p.view->setHidden(true);
  }
  // Added after the panes so that it lies above them: in portrait they reach the bottom of the
  // screen and this panel covers part of their last 85 points. It stays hidden while the goods
  // tab, which has its own rules panel, is open.
  if (!m.sideRulesPanel) {
    descImage_ = artwork(m.rulesPanel, "verredesc");
    descImage_->setHidden(true);
    descImage_->setUserInteractionEnabled(true);
    addSubview(descImage_);
    descTextView_ = rulesText(
        os::ui::Rect(2, 0, m.rulesPanel.size.width - 4, m.rulesPanel.size.height), m.rulesFontSize);
    descImage_->addSubview(descTextView_);
  }
  tabs_[0]->setBackgroundImage(ZELTStoreResources::bundleImage(kSelectedTabImages[0]),
                               os::ui::kControlStateNormal);
}

// Fills a pane whose view is already in place; the wheel marks it as done, so a repeated call
// changes nothing. The ring cells and the centre picture are left to the replies, and the progress
// bar is made for the super pane alone.
void ZELTResourceHallView::buildTurntablePane(Kind kind) {
  Pane& p = pane(kind);
  if (!p.view || p.wheel) return;
  const ZELTResourceHallMetrics::Pane m = metrics_.pane(p.view->frame().size);
  auto count = artwork(m.countImage, "turntablenum");
  p.view->addSubview(count);
  p.label = std::make_shared<os::ui::Label>(m.countLabel);
  p.label->setTextColor(os::ui::Color::blackColor());
  p.label->setFont(os::text::Font::boldSystemFontOfSize(18));
  p.label->setTextAlignment(os::ui::TextAlignment::Right);
  count->addSubview(p.label);
  // In portrait the super wheel sits 10 points further right, beside the upright bar. In a pane
  // 375 wide the bar ends at x = 50 and the wheel starts at (375 - 266) / 2 + 10 = 64.5.
  p.wheel = artwork(kind == Kind::Welfare ? m.wheel : m.superWheel, "turntable");
  p.wheel->setUserInteractionEnabled(true);
  p.view->addSubview(p.wheel);
  p.one = artworkButton(m.oneButton, "turnclickone");
  p.five = artworkButton(m.fiveButton, "turnclickten");
  // The handlers use a plain this: the hall owns the buttons, so a shared pointer in them would
  // form a cycle and the hall would never be freed.
  p.one->addTarget(
      this, [this, kind](os::ui::Control&, const os::ui::Event*) { tapSpin(kind, SpinKind::One); },
      os::ui::kControlEventTouchUpInside);
  p.five->addTarget(
      this, [this, kind](os::ui::Control&, const os::ui::Event*) { tapSpin(kind, SpinKind::Five); },
      os::ui::kControlEventTouchUpInside);
  p.view->addSubview(p.one);
  p.view->addSubview(p.five);
  if (kind != Kind::Super) return;

  p.view->setUserInteractionEnabled(true);
  auto bar = artwork(m.bar, m.barImage);
  bar->setUserInteractionEnabled(true);
  p.view->addSubview(bar);
  // 190 of the 206 points is only a starting length, replaced by setProgress at the first usable
  // super reply. The frame and the picture are made from the same rectangle and have to change
  // together.
  processView_ = std::make_shared<os::ui::ImageView>(m.fill(190));
  processView_->setImage(ZELTSizeImage::interceptionWithRect(
      ZELTStoreResources::bundleImage(m.fillImage), m.fill(190)));
  processView_->setUserInteractionEnabled(true);
  bar->addSubview(processView_);
  // The icon has no picture yet; takeSuperReply gives it the same one as the centre prize. From
  // then on setProgress decides whether it takes taps.
  processIcon_ = std::make_shared<os::ui::ImageView>(m.processIcon);
  processIcon_->setUserInteractionEnabled(true);
  auto tap = std::make_shared<os::ui::TapGestureRecognizer>(
      [this](os::ui::GestureRecognizer&) { tapProcessIcon(); });
  processIcon_->addGestureRecognizer(tap);
  bar->addSubview(processIcon_);
}

// --- goods reply, showing, tabs, closing -----------------------------------------------

void ZELTResourceHallView::setResponseData(const os::Value& responseData) {
  OS_DCHECK_ON_MAIN();
  responseData_ = responseData;
  const os::Value data = acceptedData(responseData);
  // A refused or empty reply is still kept in responseData_, while the earlier list, rule and
  // notice stay as they were.
  if (data.isNil()) return;
  const os::Value list = data["list"];
  // Anything that is not a list becomes an empty array, so the counting and looping code needs no
  // type test.
  resourceListArray_ = list.isArray() ? list.mutableCopy() : os::Value::array({});
  resourcerule_ = ZELTDataFormat::displayText(data["rule_content"]);
  if (metrics_.goodsPaneScrolls) {
    redescTextView_->setText(resourcerule_);
    auto scroll = std::static_pointer_cast<os::ui::ScrollView>(initerView_);
    const double W = metrics_.goodsPane.size.width;
    // More than two goods need a second row. The rows are 260 high, so cards end at 520, the rules
    // fill 520 to 595 and the content height of 600 holds both.
    if (resourceListArray_.count() > 2) {
      redescImage_->setFrame(os::ui::Rect(5, 520, W - 10, 75));
      scroll->setContentSize(os::ui::Size{W, 600});
    } else {
      // With one row the rules sit at the bottom of the pane. On a screen 812 high with an inset
      // of 32 the pane is 601 high, so they start at 526; the tabs end at 186, which gives a
      // content height of 626.
      redescImage_->setFrame(os::ui::Rect(5, initerView_->frame().size.height - 75, W - 10, 75));
      const double H = os::ui::Screen::mainScreen().bounds().size.height;
      scroll->setContentSize(
          os::ui::Size{W, H - (tabs_[0]->frame().origin.y + tabs_[0]->frame().size.height)});
    }
  } else {
    // Landscape has one rules text for all tabs, and the goods rule goes there at once.
    descTextView_->setText(resourcerule_);
  }
  noticeLabel_->setText(ZELTDataFormat::displayText(data["notice"]));
}

void ZELTResourceHallView::show() {
  OS_DCHECK_ON_MAIN();
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  // If the hall cannot be presented, nothing is observed or loaded.
  if (!presentOnKeyWindow(os::ui::Rect(0, 0, screen.width, screen.height),
                          KeyWindowUse::MakeKeyAndVisible)) {
    return;
  }
  // The notice comes on the purchase reply's queue; the hall closes from
  // there (its removal goes to the main queue).
  std::weak_ptr<ZELTResourceHallView> weak = self();
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      static_cast<ZELTStoreScreen*>(this), ZELTResourcePAYNotification, nullptr,
      [weak](const os::foundation::Notification&) {
        if (auto hall = weak.lock()) hall->closeClick();
      });
  // The goods list is already stored, so the cards are made at once; the two loads below fill
  // their panes when their replies arrive, whichever tab is open.
  setInfiniterView();
  getInfiniteresWelfareData();
  getInfiniteresSuperWelfareData();
}

void ZELTResourceHallView::Clickrebtn(const os::ui::View* sender) {
  OS_DCHECK_ON_MAIN();
  for (int i = 0; i < 3; ++i) {
    if (sender == tabs_[i].get()) showTab(i);
  }
}

// Shows one pane and hides the other two, then swaps the tab pictures. The normal-state background
// is replaced, so the buttons' own selected state plays no part.
void ZELTResourceHallView::showTab(int index) {
  initerView_->setHidden(index != 0);
  welfare_.view->setHidden(index != 1);
  super_.view->setHidden(index != 2);
  for (int i = 0; i < 3; ++i) {
    tabs_[i]->setBackgroundImage(
        ZELTStoreResources::bundleImage(i == index ? kSelectedTabImages[i] : kTabImages[i]),
        os::ui::kControlStateNormal);
  }
  // The rule as it is now: a later load does not change the text shown.
  descTextView_->setText(index == 0 ? resourcerule_ : index == 1 ? welfare_.rule : super_.rule);
  // Portrait has two rules panels: the one inside the goods pane for tab 0 and the fixed one at
  // the bottom for both turntables.
  if (!metrics_.sideRulesPanel) {
    redescImage_->setHidden(index != 0);
    descImage_->setHidden(index == 0);
  }
}

void ZELTResourceHallView::closeClick() { closeDeferred(); }

void ZELTResourceHallView::setInfiniterView() {
  OS_DCHECK_ON_MAIN();
  const os::Value list = resourceListArray_.copy();
  std::weak_ptr<ZELTResourceHallView> weak;
  // shared_from_this throws when no shared_ptr owns the hall. In that case the pointer stays empty
  // and the card blocks do nothing.
  if (!weak_from_this().expired()) weak = self();
  for (std::size_t i = 0; i < list.count(); ++i) {
    std::shared_ptr<ZELTInfiniterItem> card = layout_ == ZELTStoreLayout::Portrait
                                                  ? ZELTVerInfiniterItem::make()
                                                  : ZELTInfiniterItem::make();
    // In a portrait pane 375 wide the gap is (375 - 324) / 3 = 17, so the two columns start at 17
    // and 196. Portrait has four places, and a fifth card gets a zero frame; landscape puts card i
    // 142 points after the one before it.
    card->setFrame(metrics_.card(i, initerView_->frame().size.width));
    auto model = std::make_shared<ZELTInfiniterModel>();
    model->setValuesForKeysWithDictionary(list[i]);
    card->setUserInfo(userInfo_);
    card->setModel(model);
    initerView_->addSubview(card);
    // The hall keeps its cards in cards_ and the cards keep these blocks, so the blocks hold the
    // hall weakly to avoid a cycle.
    card->setWelfareBlock([weak] {
      if (auto hall = weak.lock()) hall->getInfiniteresWelfareData();
    });
    card->setSuperwelfareBlock([weak] {
      if (auto hall = weak.lock()) hall->getInfiniteresSuperWelfareData();
    });
    cards_.push_back(card);
  }
}

// --- turntable loads ---------------------------------------------------------------------

void ZELTResourceHallView::loadTurntable(Kind kind, std::function<void()> ended) {
  OS_DCHECK_ON_MAIN();
  const os::Value info = ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo_));
  // The ids are stored again at each load, before roleQuery reads them for the path below.
  gameId_ = ZELTStoreResources::plistText("game_id");
  roleId_ = os::describe(info["super_role_id"]);
  serviceId_ = os::describe(info["service_id"]);
  const char* path =
      kind == Kind::Welfare ? "infiniteres/welfareturntable" : "infiniteres/superwelfareturntable";
  // The reply handler shares ownership, so the hall outlives a request still under way even if it
  // has been closed.
  auto hall = self();
  ZELTStoreServer::get(
      ZELTStoreServer::pathWithQuery(path, roleQuery(*this)),
      [hall, kind, ended](const os::Value& reply) {
        const os::Value data = acceptedData(reply);
        if (!data.isNil()) {
          if (kind == Kind::Welfare) {
            hall->takeWelfareReply(data);
          } else {
            hall->takeSuperReply(data);
          }
        }
        // Called after the reply is taken in, so the callback sees the new counts.
        if (ended) ended();
      },
      ended);
}

// The welfare list mixes ring prizes and the centre prize; is_super tells them apart. Rule and
// count are updated even when the reply has no list, and the ring is then rebuilt from the
// previous one.
void ZELTResourceHallView::takeWelfareReply(const os::Value& data) {
  Pane& p = welfare_;
  const os::Value items = data["items"];
  // A null list keeps the previous one; anything else that is no list is
  // an empty one.
  if (!items.isNilOrNull()) p.items = items.isArray() ? items.mutableCopy() : os::Value::array({});
  p.rule = ZELTStoreTexts::ruleText(data["active_title"], data["active_rule"]);
  p.userNums = ZELTDataFormat::displayText(data["user_welfare_nums"]);
  p.label->setText(p.userNums);
  std::vector<std::shared_ptr<ZELTTurnTableModel>> ring;
  bool haveCentre = false;
  for (std::size_t i = 0; i < p.items.count(); ++i) {
    auto model = ZELTTurnTableModel::modelWithDictionary(p.items[i]);
    // Only the text "0" puts a prize on the ring. Any other value makes it the centre prize, and
    // the last such entry wins.
    if (os::describe(model->is_super) == "0") {
      ring.push_back(model);
    } else {
      p.centre = model;
      haveCentre = true;
    }
  }
  // The ring comes first: buildRing empties the wheel, the old centre picture included, so a
  // centre added before it would be removed at once.
  buildRing(p, ring);
  auto centre = addCentreImage(p, kWelfareCentreTag);
  // Without a centre prize in this list the picture comes from an empty one.
  ZELTStoreResources::loadRemoteIcon(centre, haveCentre && p.centre ? p.centre->icon : os::Value());
}

void ZELTResourceHallView::takeSuperReply(const os::Value& data) {
  Pane& p = super_;
  const os::Value items = data["items"];
  // Unlike the welfare reply, a super reply without a list is dropped whole: count, goal and bar
  // stay as they were.
  if (items.isNilOrNull()) return;
  p.items = items.isArray() ? items.mutableCopy() : os::Value::array({});
  p.rule = ZELTStoreTexts::ruleText(data["active_title"], data["active_rule"]);
  p.userNums = ZELTDataFormat::displayText(data["user_superwelfare_nums"]);
  p.label->setText(p.userNums);
  useSuperwelfareNums_ = os::describe(data["use_superwelfare_nums"]);
  // Here the centre prize has its own entry, so each item of the list goes on the ring. Its nums
  // is the goal that setProgress measures against.
  p.centre = ZELTTurnTableModel::modelWithDictionary(data["select_extra_items"]);
  std::vector<std::shared_ptr<ZELTTurnTableModel>> ring;
  for (std::size_t i = 0; i < p.items.count(); ++i) {
    ring.push_back(ZELTTurnTableModel::modelWithDictionary(p.items[i]));
  }
  buildRing(p, ring);
  auto centre = addCentreImage(p, kSuperCentreTag);
  auto icon = processIcon_;
  // One download serves both the centre picture and the bar's icon. If it fails, both are cleared,
  // and no picture of an earlier prize remains. The handler holds the two views and not the hall.
  ZELTStoreResources::readRemote(p.centre->icon, [centre, icon](std::optional<os::Data> bytes) {
    auto image = bytes ? os::graphics::Image::imageWithData(*bytes) : nullptr;
    centre->setImage(image);
    icon->setImage(image);
  });
  setProgress();
}

// Replaces all that is on the wheel with one cell per prize. The order of cells follows the order
// of the ring, and step() relies on it to move the light round.
void ZELTResourceHallView::buildRing(Pane& p,
                                     const std::vector<std::shared_ptr<ZELTTurnTableModel>>& ring) {
  // Loops over a copy, because removing a view changes the wheel's own list of subviews.
  for (const auto& old : std::vector<os::ui::ViewPtr>(p.wheel->subviews())) {
    old->removeFromSuperview();
  }
  p.cells.clear();
  p.cells.reserve(8);
  const os::ui::Rect wheel = p.wheel->bounds();
  for (std::size_t i = 0; i < ring.size(); ++i) {
    auto cell = ZELTTurnCellView::make(
        os::ui::Rect(0, 0, ZELTTurnCellView::kWidth, ZELTTurnCellView::kHeight));
    cell->setModel(ring[i]);
    // The light starts on the first cell, which matches a spin count of 0.
    if (i == 0) cell->selectBtn()->setSelected(true);
    // With its anchor at the middle of its bottom edge and that point placed on the wheel's
    // centre, a cell turns about the hub like a spoke.
    cell->layer()->setAnchorPoint(os::ui::Point{0.5, 1.0});
    cell->layer()->setPosition(os::ui::Point{wheel.size.width * 0.5, wheel.size.height * 0.5});
    // Cells are 45 degrees apart, starting half a sector in: cell 0 at 22.5, cell 1 at 67.5, cell
    // 7 at 337.5. Eight fill the circle; a ninth would land on the first.
    const double angle = static_cast<double>(static_cast<std::int32_t>(i)) * std::numbers::pi / 4 +
                         std::numbers::pi / 8;
    cell->setTransform(os::graphics::makeRotation(angle));
    p.wheel->addSubview(cell);
    cell->setUserInteractionEnabled(true);
    p.cells.push_back(cell);
  }
}

std::shared_ptr<os::ui::ImageView> ZELTResourceHallView::addCentreImage(Pane& p, long tag) {
  // Centred on the 266-point wheel: 103 + 60 + 103.
  auto centre = std::make_shared<os::ui::ImageView>(os::ui::Rect(103, 103, 60, 60));
  centre->setUserInteractionEnabled(true);
  // tapCenterImg reads the tag to tell which pane's prize to name.
  centre->setTag(tag);
  p.wheel->addSubview(centre);
  std::weak_ptr<ZELTResourceHallView> weak = self();
  auto tap = std::make_shared<os::ui::TapGestureRecognizer>([weak](os::ui::GestureRecognizer& r) {
    auto hall = weak.lock();
    auto view = r.view();
    if (hall && view) hall->tapCenterImg(*view);
  });
  centre->addGestureRecognizer(tap);
  return centre;
}

// Draws the count against the goal and decides whether the extra prize can be claimed. With 3 of
// 10 the ratio is 0.3 and the fill is 61.8 of 206 points; from a ratio of 1 the bar is full, the
// icon blinks and it accepts taps.
void ZELTResourceHallView::setProgress() {
  const ZELTResourceHallMetrics::Pane m = metrics_.pane(super_.view->frame().size);
  const float goal = floatOf(super_.centre ? os::describe(super_.centre->nums) : std::string());
  const float ratio = floatOf(useSuperwelfareNums_) / goal;
  os::ui::Rect fill;
  if (ratio >= 1) {
    fill = m.fill(m.barLength);
    processIcon_->layer()->addAnimation(opacityForever_Animation(0.5f), "");
    processIcon_->setUserInteractionEnabled(true);
  } else {
    // 0 of 0 (no ratio) and a negative count give an empty bar.
    const float length =
        std::isnan(ratio) || ratio < 0 ? 0.0f : ratio * static_cast<float>(m.barLength);
    fill = m.fill(static_cast<double>(length));
    processIcon_->setUserInteractionEnabled(false);
    // Ends the blinking left from a goal reached earlier, for instance after a claim has lowered
    // the count.
    processIcon_->layer()->removeAllAnimations();
  }
  processView_->setFrame(fill);
  processView_->setImage(
      ZELTSizeImage::interceptionWithRect(ZELTStoreResources::bundleImage(m.fillImage), fill));
}

std::shared_ptr<os::ui::BasicAnimation> ZELTResourceHallView::opacityForever_Animation(
    float seconds) {
  auto animation = os::ui::BasicAnimation::animationWithKeyPath("opacity");
  animation->fromValue = os::Value(1.0f);
  animation->toValue = os::Value(0.0f);
  // Fading back counts as part of the cycle, so with the 0.5 seconds setProgress passes, one blink
  // takes a second.
  animation->autoreverses = true;
  animation->duration = static_cast<double>(seconds);
  animation->repeatCount = FLT_MAX;
  animation->removedOnCompletion = false;
  animation->fillMode = os::ui::kFillModeForwards;
  animation->timingFunction = os::ui::kTimingFunctionEaseIn;
  return animation;
}

// --- the extra prize and the centre tips -------------------------------------------------

void ZELTResourceHallView::tapProcessIcon() {
  OS_DCHECK_ON_MAIN();
  auto hall = self();
  ZELTStoreServer::getClaim(
      ZELTStoreServer::pathWithQuery("infiniteres/getsuperprop", roleQuery(*this)),
      [hall](const os::Value& reply) {
        if (!ZELTStoreServer::isAccepted(reply)) {
          ZELTStoreServer::showRefusal(reply);
          return;
        }
        ZELTProgressHUD::showSuccessWithStatus(os::Value("领取成功"));
        // The reload brings the new count, and setProgress then locks the icon or leaves it open.
        hall->getInfiniteresSuperWelfareData();
      },
      nullptr,
      [hall] {
        // Held off until the turntable's count says whether the prize went.
        hall->processIcon_->setUserInteractionEnabled(false);
        // takeSuperReply already redraws the bar on a good reply. The callback covers a load that
        // fails or brings no list: setProgress then works from the old count, and the icon does
        // not stay locked for good.
        hall->loadTurntable(Kind::Super, [hall] { hall->setProgress(); });
      });
}

void ZELTResourceHallView::tapCenterImg(const os::ui::View& centre) {
  OS_DCHECK_ON_MAIN();
  removeTips();
  auto tip = std::make_shared<os::ui::Label>();
  tip->setTransform(os::ui::AffineTransform());
  tip->setTextColor(os::ui::Color::whiteColor());
  tip->setFont(os::text::Font::systemFontOfSize(10));
  tip->setClipsToBounds(true);
  tip->layer()->setCornerRadius(4);
  tip->setTextAlignment(os::ui::TextAlignment::Center);
  tip->setBackgroundColor(os::ui::Color::colorWithRed(0, 0, 0, 0.5));
  const auto& model = centre.tag() == kSuperCentreTag ? super_.centre : welfare_.centre;
  const os::Value name = model ? model->name : os::Value();
  tip->setText(ZELTDataFormat::displayText(name));
  // The label has to have its font and text by now, since they give the size to which the 10 and 5
  // points of margin are added below.
  tip->sizeToFit();
  const os::ui::Rect R = centre.convertRectToView(centre.bounds(), nullptr);
  const os::ui::Size fitted = tip->frame().size;
  tip->setFrame(os::ui::Rect(R.origin.x + metrics_.centreTipOffset.x,
                             R.origin.y + metrics_.centreTipOffset.y, fitted.width + 10,
                             fitted.height + 5));
  auto wheel = centre.superview();
  // The tip goes on the pane, two levels above the centre picture, because buildRing would remove
  // it from the wheel at the next reload.
  auto paneView = wheel ? wheel->superview() : nullptr;
  if (paneView) paneView->addSubview(tip);
  tipsArray_.push_back(tip);
  std::weak_ptr<ZELTResourceHallView> weak = self();
  // The delayed call holds the hall weakly, so a pending tip does not keep a closed hall alive.
  os::dispatch::mainQueue()->after(kTipLifetime, [weak] {
    if (auto hall = weak.lock()) hall->removeTips();
  });
}

void ZELTResourceHallView::removeTips() {
  for (const auto& tip : tipsArray_) tip->removeFromSuperview();
}

// --- spins ------------------------------------------------------------------------------

void ZELTResourceHallView::tapSpin(Kind kind, SpinKind spinKind) {
  OS_DCHECK_ON_MAIN();
  static const char* const kActions[2][2] = {
      {"buttonClickedOneAction", "buttonClickedFiveAction"},
      {"superbuttonClickedOneAction", "superbuttonClickedFiveAction"}};
  // The name differs for each pane and button, giving the debounce four separate actions on the
  // same hall.
  const char* action = kActions[kind == Kind::Welfare ? 0 : 1][spinKind == SpinKind::One ? 0 : 1];
  // The delayed call holds the hall, as a delayed perform holds its target.
  auto hall = self();
  ZELTStoreDebounce::perform(this, action,
                             [hall, kind, spinKind] { hall->requestSpin(kind, spinKind); });
}

// Takes the phase from Idle to Requested and sends the spin. An accepted reply moves it on to
// Running, a refusal or failure returns it to Idle, and an unclear outcome does so only after a
// reload. A path that skips this would block spinning on both turntables.
void ZELTResourceHallView::requestSpin(Kind kind, SpinKind spinKind) {
  OS_DCHECK_ON_MAIN();
  // One spin hall-wide: the spin counters and the prize list are shared.
  if (spin_.phase != SpinPhase::Idle) return;
  // Set before the request goes out, so a tap that arrives while the reply is awaited is dropped.
  spin_.phase = SpinPhase::Requested;
  spin_.kind = kind;
  const char* path = kind == Kind::Welfare ? "infiniteres/getwelfareturntable"
                                           : "infiniteres/getsuperwelfareturntable";
  auto query = roleQuery(*this);
  query.emplace_back("nums", spinKind == SpinKind::One ? "1" : "5");
  auto hall = self();
  ZELTStoreServer::getClaim(
      ZELTStoreServer::pathWithQuery(path, std::move(query)),
      [hall, kind, spinKind](const os::Value& reply) {
        if (!ZELTStoreServer::isAccepted(reply)) {
          hall->spin_.phase = SpinPhase::Idle;
          ZELTStoreServer::showRefusal(reply);
          return;
        }
        hall->startSpin(kind, spinKind, reply);
      },
      [hall] { hall->spin_.phase = SpinPhase::Idle; },
      [hall, kind] {
        // The spin stays requested (no other spin starts) until the
        // turntable shows what the server counted.
        hall->loadTurntable(kind, [hall] { hall->spin_.phase = SpinPhase::Idle; });
      });
}

void ZELTResourceHallView::startSpin(Kind kind, SpinKind spinKind, const os::Value& reply) {
  const bool one = spinKind == SpinKind::One;
  spin_.phase = SpinPhase::Running;
  spin_.kind = kind;
  spin_.currentTime = 0;
  spin_.stopTime = one ? kOneSpinStopTime : kFiveSpinStopTime;
  // showResult reads this after the spin: 1 means a single prize, 0 the five-prize pop-up.
  spin_.type = one ? 1 : 0;
  // An accepted spin always replaces the prizes (none when it sent none).
  const os::Value list = reply["data"]["prop_list"];
  prop_listArray_ = list.isArray() ? list.mutableCopy() : os::Value::array({});
  Pane& p = pane(kind);
  // Only the spinning pane's buttons are disabled; on the other pane the phase test in requestSpin
  // turns taps away.
  p.one->setEnabled(false);
  p.five->setEnabled(false);
  // The timer holds the hall until the spin ends.
  auto hall = self();
  spin_.startTimer = os::dispatch::Timer::timerWithTimeInterval(
      one ? kOneSpinInterval : kFiveSpinInterval, true,
      [hall](const os::dispatch::TimerPtr&) { hall->step(); });
  // The timer does not tick until it is on a run loop; the main one keeps step() on the main
  // thread with the views.
  os::dispatch::RunLoop::mainRunLoop()->addTimer(spin_.startTimer);
}

// Moves the light one cell per tick. With eight cells, tick 1 lights cell 1 and tick 8 is back at
// cell 0. Where the light stops follows from the tick count, not from the prize won.
void ZELTResourceHallView::step() {
  Pane& p = pane(spin_.kind);
  spin_.currentTime += 1;
  // The light moves to the sector of the new count; a ring rebuilt during the
  // spin is lit the same way, and a ring without sectors shows no light.
  const std::size_t n = p.cells.size();
  // Guards the remainder below against division by zero; the count still rises, so a spin over an
  // empty ring ends on time.
  if (n > 0) {
    const std::size_t next = static_cast<std::size_t>(spin_.currentTime) % n;
    for (std::size_t i = 0; i < n; ++i) p.cells[i]->selectBtn()->setSelected(i == next);
  }
  // The test is strict, so the spin ends one tick past the stop time: a stop time of 20 would end
  // it on tick 21, with cell 21 % 8 = 5 lit.
  if (spin_.currentTime > spin_.stopTime) endSpin();
}

void ZELTResourceHallView::endSpin() {
  // Dropping the timer may release the last other hold on the hall, and the rest of this method
  // still uses its members.
  auto keep = self();
  if (spin_.startTimer) spin_.startTimer->invalidate();
  spin_.startTimer.reset();
  const Kind kind = spin_.kind;
  const int type = spin_.type;
  spin_.phase = SpinPhase::Idle;
  Pane& p = pane(kind);
  p.one->setEnabled(true);
  p.five->setEnabled(true);
  // The reload refreshes the remaining count. Its reply also rebuilds the ring, which puts the
  // light back on the first cell.
  loadTurntable(kind);
  showResult(type);
}

// Shows what startSpin stored in prop_listArray_. The list is read here before another spin can
// replace it, as endSpin calls this directly.
void ZELTResourceHallView::showResult(int type) {
  if (type == 1) {
    // Nothing was won: no pop-up.
    if (prop_listArray_.count() == 0) return;
    auto prize = ZELTTurnTableModel::modelWithDictionary(prop_listArray_[0]);
    auto pop = ZELTTurnOneGiftPopView::make();
    pop->setName(ZELTStoreTexts::prizeText(prize->name, prize->amount));
    pop->setIconUrl(os::describe(prize->icon));
    pop->show();
    return;
  }
  // The five-prize pop-up gets the whole list and appears even when that list is empty, unlike the
  // single one above.
  std::shared_ptr<ZELTTurnFiveGiftPopView> pop = layout_ == ZELTStoreLayout::Portrait
                                                     ? ZELTVETurnFiveGiftPopView::make()
                                                     : ZELTTurnFiveGiftPopView::make();
  pop->setProp_listArray(prop_listArray_);
  pop->show();
}

/*
 * Shows one review in a table row and fits the card to its text. parts() collects the outlets for
 * MVPingViewParts, which does the drawing; setModel stores the model, draws it and lays out the
 * card, and layoutSubviews repeats that layout after the base class has placed its views.
 * sizeThatFits reads the card's frame as it stands, so its height is right once layoutCard has run
 * for the current text and width.
 */
#include "platform/usercenter/MVPingCell.h"

#include <algorithm>
#include <cmath>

#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIView+Extension.h"

OS_RUNTIME_REGISTER(MVPingCell) {
  using C = MVPingCell;
  os::runtime::ClassBuilder<C>("MVPingCell", "UITableViewCell")
      .property("iconView", &C::iconView)
      .property("nameL", &C::nameL)
      .property("timeL", &C::timeL)
      .property("showL", &C::showL)
      .property("vipPic", &C::vipPic)
      .property("payPic", &C::payPic)
      .property("payPicLeft", &C::payPicLeft)
      .property("goodBtn", &C::goodBtn)
      .property("numberL", &C::numberL)
      .property("goodIcon", &C::goodIcon)
      .property("goldView", &C::goldView)
      .property("goldL", &C::goldL)
      .property("goldPicView", &C::goldPicView)
      .property("bgView", &C::bgView)
      .method("awakeFromNib", [](C& c) { c.awakeFromNib(); })
      .method("doGoodBtnClick", [](C& c) { c.doGoodBtnClick(); });
}

MVPingViewParts MVPingCell::parts() const {
  // Built afresh on each call: the outlets are weak, and locking them here gives null for a view
  // that is gone.
  MVPingViewParts p = MVPingViewParts::common(*this);
  p.goodBtn = goodBtn.lock();
  p.goodL = numberL.lock();
  p.goodPic = goodIcon.lock();
  p.goldView = goldView.lock();
  p.goldL = goldL.lock();
  p.goldPic = goldPicView.lock();
  return p;
}

void MVPingCell::awakeFromNib() {
  // The handler holds the cell weakly, so a view inside the cell that keeps the handler does not
  // keep the cell alive.
  std::weak_ptr<MVPingCell> weak = std::static_pointer_cast<MVPingCell>(shared_from_this());
  parts().awake([weak] {
    if (auto self = weak.lock()) self->goToWebVc();
  });
}

void MVPingCell::setModel(std::shared_ptr<MVPingModel> model) {
  model_ = std::move(model);
  // The text must be set before layoutCard measures it. With a null model nothing is drawn, but
  // the layout still runs.
  if (model_) parts().show(*model_);
  layoutCard();
}

void MVPingCell::layoutCard() {
  auto card = bgView.lock();
  auto text = showL.lock();
  if (!card || !text) return;
  // The text as high as its lines; the like row below it; the card around both.
  auto frame = text->frame();
  // 10000 serves as a height limit no review should reach; rounding up, 33.2 to 34, keeps the last
  // line from being cut.
  frame.size.height = std::ceil(text->sizeThatFits({frame.size.width, 10000}).height);
  text->setFrame(frame);
  double rowBottom = bottom(*text);
  for (const os::ui::ViewPtr& part :
       std::initializer_list<os::ui::ViewPtr>{goodBtn.lock(), numberL.lock(), goodIcon.lock()}) {
    if (!part) continue;
    auto f = part->frame();
    // Centres the part in the 30-high like row. With the text's bottom at 100, a part 20 high gets
    // y = 100 + 8 + 5 = 113, the row ends at 138 and the card becomes 144 high. Without any like
    // part the row takes no space and the card is 106 high. This sum needs the text and the like
    // parts to be in the card's own coordinates.
    f.origin.y = bottom(*text) + kLikeRowGap + (kLikeRowHeight - f.size.height) / 2;
    part->setFrame(f);
    rowBottom = std::max(rowBottom, bottom(*text) + kLikeRowGap + kLikeRowHeight);
  }
  auto cardFrame = card->frame();
  cardFrame.size.height = rowBottom + kCardBottomInset;
  card->setFrame(cardFrame);
}

void MVPingCell::doGoodBtnClick() {
  MVPingViewParts::likeFrom(std::static_pointer_cast<MVPingCell>(shared_from_this()));
}

void MVPingCell::goToWebVc() { MVPingViewParts::openTitleLevels(myVC.lock()); }

void MVPingCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  layoutCard();
  if (auto card = bgView.lock()) setShadowWithRadius(*card, 10);
  parts().placePayPic();
}

os::ui::Size MVPingCell::sizeThatFits(os::ui::Size size) const {
  auto card = bgView.lock();
  if (!card) return TableViewCell::sizeThatFits(size);
  // A width of zero or less falls back to the cell's present width.
  return os::ui::Size{size.width > 0 ? size.width : bounds().size.width, bottom(*card) + 8};
}

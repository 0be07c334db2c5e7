/*
 * Binds the header's outlets to the rules in MVPingViewParts and keeps the review text sized to
 * its lines. Setting a model draws it at once and asks for layout; layoutSubviews then fits the
 * text and places the pay badge. The outlets are held weakly and locked anew whenever parts() is
 * called, so no part is kept between calls.
 */
#include "platform/usercenter/MVPingTwoHead.h"

#include <cmath>

#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIView+Extension.h"

OS_RUNTIME_REGISTER(MVPingTwoHead) {
  using C = MVPingTwoHead;
  os::runtime::ClassBuilder<C>("MVPingTwoHead", "UIView")
      .property("iconView", &C::iconView)
      .property("nameL", &C::nameL)
      .property("timeL", &C::timeL)
      .property("showL", &C::showL)
      .property("vipPic", &C::vipPic)
      .property("payPic", &C::payPic)
      .property("payPicLeft", &C::payPicLeft)
      .property("goodBtn", &C::goodBtn)
      .property("goodL", &C::goodL)
      .property("goodPic", &C::goodPic)
      .property("goldView", &C::goldView)
      .property("goldL", &C::goldL)
      .property("goldPic", &C::goldPic)
      .method("awakeFromNib", [](C& c) { c.awakeFromNib(); })
      .method("doGoodBtnClick", [](C& c) { c.doGoodBtnClick(); });
}

// An outlet whose view is gone comes out as a null pointer, so users of the parts can meet nulls.
MVPingViewParts MVPingTwoHead::parts() const {
  MVPingViewParts p = MVPingViewParts::common(*this);
  p.goodBtn = goodBtn.lock();
  p.goodL = goodL.lock();
  p.goodPic = goodPic.lock();
  p.goldView = goldView.lock();
  p.goldL = goldL.lock();
  p.goldPic = goldPic.lock();
  return p;
}

void MVPingTwoHead::awakeFromNib() {
  // The tap handler holds the head weakly and does nothing once it is gone.
  std::weak_ptr<MVPingTwoHead> weak = std::static_pointer_cast<MVPingTwoHead>(shared_from_this());
  parts().awake([weak] {
    if (auto self = weak.lock()) self->goToWebVc();
  });
}

void MVPingTwoHead::setModel(std::shared_ptr<MVPingModel> model) {
  model_ = std::move(model);
  // A null model is stored but draws nothing, so the earlier content stays.
  if (model_) parts().show(*model_);
  setNeedsLayout();
}

void MVPingTwoHead::doGoodBtnClick() {
  MVPingViewParts::likeFrom(std::static_pointer_cast<MVPingTwoHead>(shared_from_this()));
}

void MVPingTwoHead::goToWebVc() { MVPingViewParts::openTitleLevels(myVC.lock()); }

void MVPingTwoHead::layoutSubviews() {
  View::layoutSubviews();
  // The text fills the room its lines need (headH was measured so); the
  // like row keeps to the bottom through its autoresizing.
  if (auto text = showL.lock()) {
    auto frame = text->frame();
    frame.size.width = width(*this) - 2 * frame.origin.x;
    // Rounded up so that a fraction of a point can't cost the last line: at x 16 in a width of 375
    // the text gets 343, and 30.2 becomes 31.
    frame.size.height = std::ceil(text->sizeThatFits({frame.size.width, 10000}).height);
    text->setFrame(frame);
  }
  parts().placePayPic();
}

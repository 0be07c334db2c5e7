/*
 * Turns one row into three label texts and a status colour, and recolours the dot after the nib is
 * loaded. The labels and the dot are held weakly, so each use locks them first and skips those
 * that are gone. setDic writes each label it finds even when a field is empty, so a reused cell
 * keeps no text of its former row.
 */
#include "platform/usercenter/MVServerCell.h"

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVServerCell) {
  using C = MVServerCell;
  os::runtime::ClassBuilder<C>("MVServerCell", "UITableViewCell")
      .property("serverL", &C::serverL)
      .property("timeL", &C::timeL)
      .property("statusL", &C::statusL)
      .property("pointIcon", &C::pointIcon)
      .method("awakeFromNib", [](C& c) { c.awakeFromNib(); });
}

void MVServerCell::awakeFromNib() {
  auto icon = pointIcon.lock();
  if (!icon || !icon->image()) return;
  // A template image is drawn in the tint colour instead of its own, so the tint set below would
  // not show without this.
  icon->setImage(
      icon->image()->imageWithRenderingMode(os::graphics::ImageRenderingMode::AlwaysTemplate));
  icon->setTintColor(UIColor_XTExtention::colorWithHexString("#6137E7"));
}

void MVServerCell::setDic(const os::Value& dic) {
  dic_ = dic;
  const os::Value name = dic["servername"];
  if (auto label = serverL.lock()) {
    label->setText(mvuc::textOf(name));
  }
  if (auto label = timeL.lock()) {
    // Day and hour, each left out when the row has none.
    const std::string day = mvuc::textOf(dic["day"]), hour = mvuc::textOf(dic["hour"]);
    // If one part is empty, the plain sum is the other part without a stray space.
    label->setText(day.empty() || hour.empty() ? day + hour : day + " " + hour);
  }
  if (auto label = statusL.lock()) {
    const bool open = dic["status"].boolValue();
    label->setText(open ? "已开服" : "未开服");
    label->setBackgroundColor(open ? os::ui::Color::lightGrayColor()
                                   : UIColor_XTExtention::colorWithHexString("#6137E7"));
  }
}

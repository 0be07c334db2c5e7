/*
 * Fills the two labels of a VIP table row and gives them either the header look or the plain one.
 */
#include "platform/usercenter/MVWelfareVipCell.h"

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"
#include "os/text/Font.h"
#include "os/ui/Label.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVWelfareVipCell) {
  os::runtime::ClassBuilder<MVWelfareVipCell>("MVWelfareVipCell", "UITableViewCell");
}

namespace {

using mvuc::textOf;

}  // namespace

void MVWelfareVipCell::setDic(const os::Value& dic) {
  dic_ = dic;
  // The label tag is 9 + i: "item1" goes to tag 10 and "item2" to tag 11. A label absent from the
  // nib is skipped.
  for (int i = 1; i <= 2; ++i) {
    auto label = std::dynamic_pointer_cast<os::ui::Label>(viewWithTag(9 + i));
    if (label) label->setText(textOf(dic[os::format("item%d", i)]));
  }
}

// Sets colours and font for both values of the flag, so a cell reused from the header row loses
// its header look.
void MVWelfareVipCell::setIsFirst(bool first) {
  isFirst_ = first;
  for (long tag : {10L, 11L}) {
    auto label = std::dynamic_pointer_cast<os::ui::Label>(viewWithTag(tag));
    if (!label) continue;
    label->setBackgroundColor(
        UIColor_XTExtention::colorWithHexString(first ? "#E2EAFD" : "#F2F3F1"));
    label->setTextColor(UIColor_XTExtention::colorWithHexString(first ? "#4816CA" : "#666666"));
    label->setFont(os::text::Font::systemFontOfSize(
        16, first ? os::text::kFontWeightSemibold : os::text::kFontWeightRegular));
  }
}

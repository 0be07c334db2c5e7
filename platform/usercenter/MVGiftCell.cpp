/*
 * Shows a gift pack as claimed or unclaimed and acts on its button. The "status" in the stored
 * dictionary decides both what setDic shows and whether doBtnClick copies the code or sends a
 * claim. A claim does not alter the cell itself: it calls doRefrsh, and the owner is expected to
 * bring new data through setDic.
 */
#include "platform/usercenter/MVGiftCell.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/device/Pasteboard.h"
#include "os/dispatch/Queue.h"
#include "os/net/URLError.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVGiftCell) {
  using C = MVGiftCell;
  os::runtime::ClassBuilder<C>("MVGiftCell", "UITableViewCell")
      .property("nameL", &C::nameL)
      .property("showL", &C::showL)
      .property("timeL", &C::timeL)
      .property("btn", &C::btn)
      .method("doBtnClick:", [](C& c) { c.doBtnClick(); });
}

namespace {

using mvuc::textOf;

using mvuc::orEmpty;

}  // namespace

void MVGiftCell::setDic(const os::Value& dic) {
  dic_ = dic;
  if (auto name = nameL.lock()) name->setText(textOf(dic["name"]));
  auto button = btn.lock();
  // Both branches set the button and both labels, because a reused cell would otherwise keep texts
  // of its previous row.
  if (dic["status"].boolValue()) {
    if (button) {
      button->setTitle(std::string("复制"), os::ui::kControlStateNormal);
      button->setBackgroundColor(os::ui::Color::lightGrayColor());
    }
    if (auto show = showL.lock()) show->setText(os::displayFormat("礼包码：%@", dic["code"]));
    if (auto time = timeL.lock()) time->setText(textOf(dic["card_context"]));
  } else {
    if (button) {
      button->setTitle(std::string("领取"), os::ui::kControlStateNormal);
      button->setBackgroundColor(UIColor_XTExtention::colorWithHexString("#6137E7"));
    }
    if (auto time = timeL.lock()) time->setText(os::displayFormat("有效期至：%@", dic["end_time"]));
    if (auto show = showL.lock()) show->setText(textOf(dic["excerpt"]));
  }
}

void MVGiftCell::doBtnClick() {
  if (dic_["status"].boolValue()) {
    const os::Value code = dic_["code"];
    // Only text or a number is copied; for a code of another kind nullopt is passed, so no printed
    // null or list lands on the pasteboard.
    os::device::Pasteboard::generalPasteboard()->setString(
        code.isString() || code.isNumber() ? std::optional<std::string>(os::describe(code))
                                           : std::nullopt);
    os::dispatch::mainQueue()->after(kCopyToastDelay,
                                     [] { ROZMessage::showMessage(os::Value("复制成功")); });
    return;
  }
  os::Value body = os::Value::dict({{"cardid", orEmpty(dic_["id"])},
                                    {"username", orEmpty(ShareVale::sharedInstance().userName())}});
  // The request does not keep the cell alive. If the cell is gone when the reply comes, the toasts
  // still appear but no reload is asked for.
  std::weak_ptr<MVGiftCell> weak = std::dynamic_pointer_cast<MVGiftCell>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPICardReceive, body,
      [weak](const os::Value& reply) {
        auto self = weak.lock();
        if (!mvuc::isAnswer(reply)) {
          // No answer about the claim: the pack may have been given out.
          if (self && self->doRefrsh) self->doRefrsh();
          return;
        }
        // With "a" as 1 the user sees the message and the list reloads; with 0 only the message is
        // shown and the pack stays as it was.
        ROZMessage::showMessage(mvuc::answerText(reply, MVBaseResponse::intField(reply, "a") != 0));
        if (self && MVBaseResponse::intField(reply, "a") != 0 && self->doRefrsh) self->doRefrsh();
      },
      [weak](const os::ErrorPtr& error) {
        ROZMessage::showMessage(os::Value("服务器错误"));
        auto self = weak.lock();
        // After an error such as a lost reply the claim may have taken effect, so only a request
        // known not to have arrived skips the reload.
        if (self && !os::net::requestNeverReachedServer(error) && self->doRefrsh) self->doRefrsh();
      });
}

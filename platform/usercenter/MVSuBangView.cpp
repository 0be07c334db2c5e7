/*
 * Runs the bind-phone form: a code is requested for the typed number, then number and code are
 * sent together, and an accepted reply passes the masked number to backBlock and closes the form.
 * The input lives only in the two text fields, which are read again at each step, so they must
 * stay filled until the reply has been handled. The runtime registration makes the fields and the
 * three actions reachable by name.
 */
#include "platform/usercenter/MVSuBangView.h"

#include "os/base/Log.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ShareVale.h"
#include "platform/usercenter/MVSuFormSupport.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuBangView) {
  os::runtime::ClassBuilder<MVSuBangView>("MVSuBangView", "UIView")
      .property("numF", &MVSuBangView::numF)
      .property("codeF", &MVSuBangView::codeF)
      .method("doSendCode:",
              [](MVSuBangView& v, const os::runtime::Arguments& args) {
                // Without a button among the arguments there is nothing to run the countdown on,
                // so the action is dropped.
                if (auto button = mvsuform::senderButton(args)) v.doSendCode(*button);
              })
      .method("doCommit", [](MVSuBangView& v) { v.doCommit(); })
      .method("doClose", [](MVSuBangView& v) { v.doClose(); });
}

namespace {

using mvuc::orEmpty;

}  // namespace

std::string MVSuBangView::maskedNumber(const std::string& number) {
  // Indexes 3 to 6 give way to the stars, so 11 digits stay 11 characters: 3 + 4 + 4.
  return os::substringToIndex(number, 3) + "****" + os::substringFromIndex(number, 7);
}

void MVSuBangView::doSendCode(MVCountDownButton& button) {
  mvsuform::sendCode(*this, button, os::Value(mvsuform::textOf(numF)), os::Value(""), kCodeType);
}

bool MVSuBangView::isOK() {
  if (mvsuform::unitsOf(numF) != 11) {
    mvsuform::toast(*this, os::Value(mvsuform::kWrongPhone));
    return false;
  }
  if (mvsuform::textOf(codeF).empty()) {
    mvsuform::toast(*this, os::Value(mvsuform::kNoCode));
    return false;
  }
  return true;
}

void MVSuBangView::doCommit() {
  if (!isOK()) return;
  endEditing(true);
  auto& store = ShareVale::sharedInstance();
  os::Value body = os::Value::dict({{"username", orEmpty(store.userName())},
                                    {"tel", os::Value(mvsuform::textOf(numF))},
                                    {"newcode", os::Value(mvsuform::textOf(codeF))},
                                    {"cpsId", orEmpty(store.chanelid())},
                                    {"appid", orEmpty(store.appID())}});
  // The callbacks hold the form weakly, so a pending request does not keep it alive and a reply
  // after its end does nothing.
  std::weak_ptr<MVSuBangView> weak = std::static_pointer_cast<MVSuBangView>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPIBindPhone, body,
      [weak](const os::Value& reply) {
        if (auto self = weak.lock()) self->takeCommitReply(reply);
      },
      [weak](const os::ErrorPtr&) {
        if (auto self = weak.lock()) mvsuform::toast(*self, os::Value(mvsuform::kServerError));
      });
}

void MVSuBangView::takeCommitReply(const os::Value& reply) {
  if (MVBaseResponse::intField(reply, "a") != 1) {
    mvsuform::toast(*this, mvuc::refusalText(reply));
    return;
  }
  // Must come before doClose, which empties numF; in the other order the mask would be made from
  // an empty text.
  if (backBlock) backBlock(maskedNumber(mvsuform::textOf(numF)));
  doClose();
}

void MVSuBangView::doClose() {
  mvsuform::clear(numF);
  mvsuform::clear(codeF);
  // Taking the cover and then this view off screen may release the last owners; keep holds the
  // view until the method returns.
  auto keep = shared_from_this();
  if (auto cover = superview()) cover->removeFromSuperview();
  removeFromSuperview();
}

bool MVSuBangView::textFieldShouldReturn(os::ui::TextField& field) {
  field.resignFirstResponder();
  if (numF.lock().get() == &field) {
    if (auto code = codeF.lock()) code->becomeFirstResponder();
  }
  return true;
}

void MVSuBangView::touchesBegan(const os::ui::TouchSet&, const os::ui::Event*) { endEditing(true); }

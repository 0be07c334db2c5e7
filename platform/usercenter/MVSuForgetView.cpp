/*
 * Runs a password reset by SMS code, from the typed fields to the server's answer. A commit passes
 * the local checks first, then posts the texts, and takeCommitReply decides from the answer
 * whether the form stays up or is closed by a timer. The network and timer callbacks hold the form
 * weakly, so an answer that outlives the form is dropped. The fields are weak as well and are read
 * again at each step, so the request carries the texts as they stand at commit.
 */
#include "platform/usercenter/MVSuForgetView.h"

#include "os/dispatch/Queue.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/usercenter/MVSuFormSupport.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuForgetView) {
  os::runtime::ClassBuilder<MVSuForgetView>("MVSuForgetView", "UIView")
      .property("isShowCover", &MVSuForgetView::isShowCover)
      .property("numF", &MVSuForgetView::numF)
      .property("pwdF", &MVSuForgetView::pwdF)
      .property("codeF", &MVSuForgetView::codeF)
      .method("doSendCode:",
              [](MVSuForgetView& v, const os::runtime::Arguments& args) {
                if (auto button = mvsuform::senderButton(args)) v.doSendCode(*button);
              })
      .method("doCommit", [](MVSuForgetView& v) { v.doCommit(); })
      .method("doClose", [](MVSuForgetView& v) { v.doClose(); })
      .method("showPwdOrHide:", [](MVSuForgetView& v, const os::runtime::Arguments& args) {
        // A call without arguments, or with a sender that is not a button, is ignored.
        auto eye = args.empty() ? nullptr : args[0].objectAs<os::ui::Button>();
        if (eye) v.showPwdOrHide(*eye);
      });
}

void MVSuForgetView::doSendCode(MVCountDownButton& button) {
  mvsuform::sendCode(*this, button, os::Value(mvsuform::textOf(numF)), os::Value(""), kCodeType);
}

bool MVSuForgetView::isOK() {
  const char* refusal = nullptr;
  // Just the first failing check is reported: 10 units of phone with a 5-unit password gives the
  // phone message. The test counts units and not digits, so eleven letters pass and are left to
  // the server.
  if (mvsuform::unitsOf(numF) != 11) {
    refusal = mvsuform::kWrongPhone;
  } else if (mvsuform::unitsOf(pwdF) < 6) {
    refusal = "密码不少于6位";
  } else if (mvsuform::textOf(codeF).empty()) {
    refusal = mvsuform::kNoCode;
  }
  if (refusal) mvsuform::toast(*this, os::Value(refusal));
  return refusal == nullptr;
}

void MVSuForgetView::doCommit() {
  if (!isOK()) return;
  os::Value body = os::Value::dict({{"phone", os::Value(mvsuform::textOf(numF))},
                                    {"yzm", os::Value(mvsuform::textOf(codeF))},
                                    {"password", os::Value(mvsuform::textOf(pwdF))}});
  std::weak_ptr<MVSuForgetView> weak = std::static_pointer_cast<MVSuForgetView>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPIForgetPassword, body,
      [weak](const os::Value& reply) {
        if (auto self = weak.lock()) self->takeCommitReply(reply);
      },
      [weak](const os::ErrorPtr&) {
        if (auto self = weak.lock()) mvsuform::toast(*self, os::Value(mvsuform::kServerError));
      });
}

void MVSuForgetView::takeCommitReply(const os::Value& reply) {
  mvsuform::toast(*this, mvuc::answerText(reply, MVBaseResponse::intField(reply, "a") == 1));
  // The toast sits inside the form, so closing at once would take the message off screen with it;
  // hence the delayed close.
  if (MVBaseResponse::intField(reply, "a") != 1) return;
  std::weak_ptr<MVSuForgetView> weak = std::static_pointer_cast<MVSuForgetView>(shared_from_this());
  os::dispatch::mainQueue()->after(kCloseDelay, [weak] {
    if (auto form = weak.lock()) form->doClose();
  });
}

void MVSuForgetView::doClose() {
  mvsuform::clear(numF);
  mvsuform::clear(pwdF);
  mvsuform::clear(codeF);
  // Leaving the superview can release the last owner of this form, so a reference is held until
  // the method ends.
  auto keep = shared_from_this();
  // The cover has to be found before the form leaves it, because superview() no longer leads there
  // afterwards.
  if (isShowCover) {
    if (auto cover = superview()) cover->removeFromSuperview();
  }
  removeFromSuperview();
}

void MVSuForgetView::showPwdOrHide(os::ui::Button& eye) {
  eye.setSelected(!eye.isSelected());
  if (auto field = pwdF.lock()) field->setSecureTextEntry(!eye.isSelected());
}

bool MVSuForgetView::textFieldShouldReturn(os::ui::TextField& field) {
  field.resignFirstResponder();
  // Return moves the focus from phone to password to code; in the code field it just drops the
  // focus.
  if (numF.lock().get() == &field) {
    if (auto next = pwdF.lock()) next->becomeFirstResponder();
  } else if (pwdF.lock().get() == &field) {
    if (auto next = codeF.lock()) next->becomeFirstResponder();
  }
  return true;
}

void MVSuForgetView::touchesBegan(const os::ui::TouchSet&, const os::ui::Event*) {
  endEditing(true);
}

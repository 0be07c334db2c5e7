/*
 * Unbinds the phone of the signed-in account with an SMS code. The account comes from the shared
 * session store, read afresh for the code request and again for the commit, so the form itself
 * asks for nothing but the code. A successful answer is passed on through backBlock before the
 * form closes; a refusal or a failed request leaves the form open for another try.
 */
#include "platform/usercenter/MVSuJieView.h"

#include "os/base/Log.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ShareVale.h"
#include "platform/usercenter/MVSuFormSupport.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuJieView) {
  os::runtime::ClassBuilder<MVSuJieView>("MVSuJieView", "UIView")
      .property("codeF", &MVSuJieView::codeF)
      .method("doGetCode:",
              [](MVSuJieView& v, const os::runtime::Arguments& args) {
                if (auto button = mvsuform::senderButton(args)) v.doGetCode(*button);
              })
      .method("doCommit", [](MVSuJieView& v) { v.doCommit(); })
      .method("doClose", [](MVSuJieView& v) { v.doClose(); });
}

namespace {

using mvuc::orEmpty;

}  // namespace

void MVSuJieView::doGetCode(MVCountDownButton& button) {
  // The number stays empty and the account name is sent instead, the reverse of the reset form,
  // which sends a typed number and no name.
  mvsuform::sendCode(*this, button, os::Value(""), orEmpty(ShareVale::sharedInstance().userName()),
                     kCodeType);
}

void MVSuJieView::doCommit() {
  // Any non-empty text passes, even a single character; whether the code is right is the server's
  // decision.
  if (mvsuform::textOf(codeF).empty()) {
    mvsuform::toast(*this, os::Value(mvsuform::kNoCode));
    return;
  }
  endEditing(true);
  auto& store = ShareVale::sharedInstance();
  os::Value body = os::Value::dict({{"code", os::Value(mvsuform::textOf(codeF))},
                                    {"username", orEmpty(store.userName())},
                                    {"cpsId", orEmpty(store.chanelid())},
                                    {"appid", orEmpty(store.appID())}});
  // The request may outlast the form, so the callbacks hold it weakly and do nothing once it is
  // gone.
  std::weak_ptr<MVSuJieView> weak = std::static_pointer_cast<MVSuJieView>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPIUnbindPhone, body,
      [weak](const os::Value& reply) {
        if (auto self = weak.lock()) self->takeCommitReply(reply);
      },
      [weak](const os::ErrorPtr&) {
        if (auto self = weak.lock()) mvsuform::toast(*self, os::Value(mvsuform::kServerError));
      });
}

void MVSuJieView::takeCommitReply(const os::Value& reply) {
  os::log("结果 = %@", reply);
  if (MVBaseResponse::intField(reply, "a") != 1) {
    mvsuform::toast(*this, mvuc::refusalText(reply));
    return;
  }
  // Called while the form is still on its cover, since doClose detaches both. An unset block is
  // skipped and the form closes all the same.
  if (backBlock) backBlock();
  doClose();
}

void MVSuJieView::doClose() {
  mvsuform::clear(codeF);
  // Detaching may drop the last owner, so the form is kept alive until both removals are done.
  auto keep = shared_from_this();
  // There is no flag here as in the reset form: whatever view holds this form is taken off too.
  if (auto cover = superview()) cover->removeFromSuperview();
  removeFromSuperview();
}

bool MVSuJieView::textFieldShouldReturn(os::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void MVSuJieView::touchesBegan(const os::ui::TouchSet&, const os::ui::Event*) { endEditing(true); }

/*
 * Checks a two-field real-name form, sends its texts to the login service and takes the form off
 * screen. A commit runs the check first; the reply comes back through callbacks that hold the form
 * weakly, so a form gone by then is left alone. A successful commit and a close both clear the
 * fields and remove the view, together with its superview when isShowCover is set.
 */
#include "platform/account/MVRzForm.h"

#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVLoginFormSupport.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/ROZMessage.h"

OS_RUNTIME_REGISTER(MVRzForm) {
  os::runtime::ClassBuilder<MVRzForm>("MVRzForm", "UIView")
      .property("nameF", &MVRzForm::nameF)
      .property("codeF", &MVRzForm::codeF)
      .property("closeBtn", &MVRzForm::closeBtn)
      .property("isShowCover", &MVRzForm::isShowCover)
      .method("doCommit", [](MVRzForm& f) { f.doCommit(); })
      .method("doClose", [](MVRzForm& f) { f.doClose(); });
}

void MVRzForm::setLoginData(std::shared_ptr<LoginResult> loginData) {
  loginData_ = std::move(loginData);
}

bool MVRzForm::isOK() {
  const char* problem = nullptr;
  if (mvlogin::unitsOf(nameF) == 0) {
    problem = "请输入姓名";
  } else if (mvlogin::unitsOf(codeF) == 0) {
    problem = "请输入身份证号";
  }
  if (problem) ROZMessage::showMessage(os::Value(problem), mvlogin::selfView(*this));
  return problem == nullptr;
}

void MVRzForm::doCommit() {
  if (!isOK()) return;
  std::weak_ptr<MVRzForm> weak = std::static_pointer_cast<MVRzForm>(shared_from_this());
  NSObject_MVLoginAPI::postRealNameToServerWithRealName(
      *this, os::Value(mvlogin::textOf(nameF)), os::Value(mvlogin::textOf(codeF)),
      [weak](std::shared_ptr<rzResult> result) {
        auto form = weak.lock();
        // A null result ends here too, with the fields and the form left as they were.
        if (!form || !result) return;
        // A field the reply left out (or held as no text) keeps the
        // stored value.
        if (!result->rzStatus.isNil()) ShareVale::sharedInstance().setIsRz(result->rzStatus);
        if (form->loginData_) {
          form->loginData_->isMustRZ = result->isMustRZ;
          if (!result->lmitTime.isNil()) form->loginData_->lmitTime = result->lmitTime;
          if (!result->rzStatus.isNil()) form->loginData_->rzStatus = result->rzStatus;
        }
        // The block is copied first, so it stays alive even if it replaces or clears rzBlock while
        // it runs.
        if (auto block = form->rzBlock) block();
        form->clearFields();
        form->leave();
      },
      [weak](const os::Value& message) {
        if (auto form = weak.lock()) ROZMessage::showMessage(message, form);
      });
}

void MVRzForm::doClose() {
  // Removal can drop the last owner of the form; this reference keeps it alive until the method
  // returns.
  auto keep = shared_from_this();
  clearFields();
  if (isShowCover) {
    // Removing the cover leaves the form attached to it, so the form is detached separately below.
    if (auto cover = superview()) cover->removeFromSuperview();
  } else if (auto block = rzBlock) {
    block();
  }
  removeFromSuperview();
}

void MVRzForm::clearFields() {
  if (auto f = nameF.lock()) f->setText("");
  if (auto f = codeF.lock()) f->setText("");
}

void MVRzForm::leave() {
  auto keep = shared_from_this();
  if (isShowCover) {
    if (auto cover = superview()) cover->removeFromSuperview();
  }
  removeFromSuperview();
}

bool MVRzForm::textFieldShouldReturn(os::ui::TextField& field) {
  return mvlogin::returnFromField(field, nameF, codeF);
}

void MVRzForm::touchesBegan(const os::ui::TouchSet&, const os::ui::Event*) { endEditing(true); }

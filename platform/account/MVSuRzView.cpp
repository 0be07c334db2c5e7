/*
 * Stores the login record through the base form and hides the close button.
 */
#include "platform/account/MVSuRzView.h"

void MVSuRzView::setLoginData(std::shared_ptr<LoginResult> loginData) {
  MVRzForm::setLoginData(std::move(loginData));
  if (auto close = closeBtn.lock()) close->setHidden(true);
}

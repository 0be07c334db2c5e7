// Small helpers shared by the user centre's phone and password forms (not a
// class of the system): their texts, clearing a field and a toast in the form;
// the field readers and the code button come from the login forms' helpers.
// Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/runtime/Class.h"
#include "os/ui/TextField.h"
#include "platform/account/MVLoginFormSupport.h"
#include "platform/ui/MVCountDownButton.h"
#include "platform/ui/ROZMessage.h"

namespace mvsuform {

inline constexpr int kCountDownSeconds = 30;
inline constexpr const char* kServerError = "服务器错误";
inline constexpr const char* kWrongPhone = "请输入正确的手机号";
inline constexpr const char* kNoCode = "请输入验证码";

using mvlogin::sendCode;
using mvlogin::senderButton;
using mvlogin::textOf;
using mvlogin::unitsOf;

inline void clear(const std::weak_ptr<os::ui::TextField>& field) {
  if (auto f = field.lock()) f->setText("");
}

// A toast in the form.
inline void toast(os::ui::View& form, const os::Value& text) {
  ROZMessage::showMessage(text, std::static_pointer_cast<os::ui::View>(form.shared_from_this()));
}

}  // namespace mvsuform

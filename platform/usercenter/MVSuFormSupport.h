// Small helpers shared by the user centre's phone and password forms (not a
// class of the system): the code button's request and countdown, the text of
// a weak text field and its length in UTF-16 units. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/runtime/Class.h"
#include "os/ui/TextField.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/ui/MVCountDownButton.h"
#include "platform/ui/ROZMessage.h"

namespace mvsuform {

inline constexpr int kCountDownSeconds = 30;
inline constexpr const char* kServerError = "服务器错误";
inline constexpr const char* kWrongPhone = "请输入正确的手机号";
inline constexpr const char* kNoCode = "请输入验证码";

inline std::string textOf(const std::weak_ptr<os::ui::TextField>& field) {
  auto f = field.lock();
  return f ? f->text() : std::string();
}

inline std::size_t unitsOf(const std::weak_ptr<os::ui::TextField>& field) {
  return os::length16(textOf(field));
}

inline void clear(const std::weak_ptr<os::ui::TextField>& field) {
  if (auto f = field.lock()) f->setText("");
}

// A toast in the form.
inline void toast(os::ui::View& form, const os::Value& text) {
  ROZMessage::showMessage(text, std::static_pointer_cast<os::ui::View>(form.shared_from_this()));
}

// Asks for an SMS code of the type and runs the code button: on success the
// server's message, the button disabled and counting down 30 s ("剩余%d秒",
// then "重新获取" and enabled again); on failure the message and the button
// enabled with "获取验证码".
inline void sendCode(os::ui::View& form, MVCountDownButton& button, const os::Value& number,
                     const os::Value& name, const char* type) {
  std::weak_ptr<os::ui::View> weakForm =
      std::static_pointer_cast<os::ui::View>(form.shared_from_this());
  std::weak_ptr<MVCountDownButton> weakButton =
      std::static_pointer_cast<MVCountDownButton>(button.shared_from_this());
  NSObject_MVLoginAPI::getSdkCodeWithNumber(
      form, number, name, os::Value(type),
      [weakForm, weakButton](std::shared_ptr<MVBaseResponse> response) {
        auto f = weakForm.lock();
        if (!f) return;
        toast(*f, response ? response->mesage : os::Value());
        auto b = weakButton.lock();
        if (!b) return;
        b->setEnabled(false);
        b->setTitle(os::format("剩余%d秒", kCountDownSeconds), os::ui::kControlStateNormal);
        b->didChange([](MVCountDownButton&, int second) { return os::format("剩余%d秒", second); });
        b->didFinished([](MVCountDownButton& finished, int) {
          finished.setEnabled(true);
          return std::string("重新获取");
        });
        b->startWithSecond(kCountDownSeconds);
      },
      [weakForm, weakButton](const os::Value& message) {
        auto f = weakForm.lock();
        if (!f) return;
        toast(*f, message);
        if (auto b = weakButton.lock()) {
          b->setEnabled(true);
          b->setTitle(std::string("获取验证码"), os::ui::kControlStateNormal);
        }
      });
}

// The code button a scene action was sent from.
inline std::shared_ptr<MVCountDownButton> senderButton(const os::runtime::Arguments& args) {
  return args.empty() ? nullptr : args[0].objectAs<MVCountDownButton>();
}

}  // namespace mvsuform

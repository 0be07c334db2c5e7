// Small helpers shared by the login window's forms and the user centre's
// phone forms (not a class of the system): the text of a weak text field,
// its length in UTF-16 units, the return-key habit of a two-field form, the
// SMS code button's request and countdown, and the real-name form's two web
// pages. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/runtime/Class.h"
#include "os/ui/TextField.h"
#include "platform/account/MVLoginWebView.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/ui/MVCountDownButton.h"
#include "platform/ui/ROZMessage.h"

namespace mvlogin {

// The shared pointer of a view that is known to be held by one.
inline os::ui::ViewPtr selfView(os::ui::View& view) {
  return std::static_pointer_cast<os::ui::View>(view.shared_from_this());
}

inline std::string textOf(const std::weak_ptr<os::ui::TextField>& field) {
  auto f = field.lock();
  return f ? f->text() : std::string();
}

inline std::size_t unitsOf(const std::weak_ptr<os::ui::TextField>& field) {
  return os::length16(textOf(field));
}

// Gives up the keyboard; from the first field the cursor moves to the
// second. Answers YES.
inline bool returnFromField(os::ui::TextField& field, const std::weak_ptr<os::ui::TextField>& first,
                            const std::weak_ptr<os::ui::TextField>& second) {
  field.resignFirstResponder();
  auto f = first.lock();
  if (f.get() == &field) {
    if (auto s = second.lock()) s->becomeFirstResponder();
  }
  return true;
}

// Asks for an SMS code of the type and runs the code button: on success the
// server's message, the button disabled and counting down `seconds` ("剩余%d秒",
// then "重新获取" and enabled again); on failure the message and the button
// enabled with "获取验证码".
inline void sendCode(os::ui::View& form, MVCountDownButton& button, const os::Value& number,
                     const os::Value& name, const os::Value& type, int seconds = 30) {
  std::weak_ptr<os::ui::View> weakForm =
      std::static_pointer_cast<os::ui::View>(form.shared_from_this());
  std::weak_ptr<MVCountDownButton> weakButton =
      std::static_pointer_cast<MVCountDownButton>(button.shared_from_this());
  NSObject_MVLoginAPI::getSdkCodeWithNumber(
      form, number, name, type,
      [weakForm, weakButton, seconds](std::shared_ptr<MVBaseResponse> response) {
        auto f = weakForm.lock();
        if (!f) return;
        ROZMessage::showMessage(response ? response->mesage : os::Value(), f);
        auto b = weakButton.lock();
        if (!b) return;
        b->setEnabled(false);
        b->setTitle(os::format("剩余%d秒", seconds), os::ui::kControlStateNormal);
        b->didChange([](MVCountDownButton&, int second) { return os::format("剩余%d秒", second); });
        b->didFinished([](MVCountDownButton& finished, int) {
          finished.setEnabled(true);
          return std::string("重新获取");
        });
        b->startWithSecond(seconds);
      },
      [weakForm, weakButton](const os::Value& message) {
        auto f = weakForm.lock();
        if (!f) return;
        ROZMessage::showMessage(message, f);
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

// The real-name form's pages, shown in its web panel over the form: the
// anti-addiction details, and the reward page at the form's address.
inline void showRealNameDetail(MVLoginWebView& panel, os::ui::View& form) {
  panel.setName("防沉迷系统详情");
  panel.setUrl(MVEndpointTable::apiBaseURL() + "Agreement/Information2");
  panel.setIsShowMore(false);
  form.addSubview(selfView(panel));
}

inline void showRealNameReward(MVLoginWebView& panel, os::ui::View& form, const std::string& url) {
  panel.setName("实名奖励领取");
  panel.setUrl(url);
  panel.setIsShowMore(true);
  form.addSubview(selfView(panel));
}

}  // namespace mvlogin

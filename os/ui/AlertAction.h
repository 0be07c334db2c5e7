// AlertAction (UIAlertAction): one button of an alert controller: a title, a
// style and a handler run when the user picks it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/Value.h"

namespace os::ui {

// UIAlertActionStyle.
enum class AlertActionStyle : int { Default = 0, Cancel = 1, Destructive = 2 };

// Controllers hold actions by shared pointer and match them by identity, so two actions with the
// same title stay distinct.
class AlertAction : public os::Object {
 public:
  using Handler = std::function<void(AlertAction& action)>;

  AlertAction() = default;
  AlertAction(std::string title, AlertActionStyle style, Handler handler = nullptr)
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
  // actionWithTitle:style:handler:
  static std::shared_ptr<AlertAction> actionWithTitle(std::string title, AlertActionStyle style,
                                                      Handler handler = nullptr) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
  }

  const std::string& title() const { return title_; }
  AlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  // Only sets the flag. A button already built follows at the controller's next layout, while
  // pickAction reads the flag at once.
  void setEnabled(bool e) { enabled_ = e; }
  // Empty when no handler was given; test it before calling, because calling an empty
  // std::function throws.
  const Handler& handler() const { return handler_; }

  std::string className() const override { return "UIAlertAction"; }

 private:
  std::string title_;
  AlertActionStyle style_ = AlertActionStyle::Default;
  bool enabled_ = true;
  Handler handler_;
};

using AlertActionPtr = std::shared_ptr<AlertAction>;

}  // namespace os::ui

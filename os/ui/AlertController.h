// AlertController (UIAlertController): an alert or action sheet with a title,
// a message, actions and (alerts only) text fields. It is presented like any
// controller (over full screen, cross-dissolve, so the presenter stays on
// screen); its view shows the title, the message, the fields and one button
// per action. A tap on an action's button dismisses the alert and runs the
// action's handler once the alert has gone (after the dismissal on the clock).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/AlertAction.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"

namespace os::ui {

class TextField;

// UIAlertControllerStyle.
enum class AlertControllerStyle : int { ActionSheet = 0, Alert = 1 };

class AlertController : public ViewController {
 public:
  AlertController(std::string title, std::string message, AlertControllerStyle style);
  ~AlertController() override;
  // alertControllerWithTitle:message:preferredStyle:
  static std::shared_ptr<AlertController> alertControllerWithTitle(std::string title,
                                                                   std::string message,
                                                                   AlertControllerStyle style);

  void setTitle(std::string title) override;
  const std::string& message() const { return message_; }
  void setMessage(std::string message);
  AlertControllerStyle preferredStyle() const { return style_; }

  const std::vector<AlertActionPtr>& actions() const { return actions_; }
  void addAction(const AlertActionPtr& action);
  AlertActionPtr preferredAction() const { return preferred_; }
  void setPreferredAction(const AlertActionPtr& action) { preferred_ = action; }

  // Text fields (alerts only; an action sheet refuses them, logged). The
  // handler configures the new field (placeholder, secure entry...).
  using TextFieldConfiguration = std::function<void(TextField& field)>;
  void addTextFieldWithConfigurationHandler(TextFieldConfiguration configure = nullptr);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

  // What a tap on the action's button does: the alert is dismissed and the
  // handler runs when it has gone. Disabled actions and actions of another
  // alert are ignored (false).
  bool pickAction(const AlertActionPtr& action);
  // The button shown for an action (the view is loaded on demand).
  std::shared_ptr<Button> buttonForAction(const AlertAction* action);
  std::shared_ptr<Label> titleLabel();
  std::shared_ptr<Label> messageLabel();

  void loadView() override;
  void viewDidLayoutSubviews() override;
  std::string className() const override { return "UIAlertController"; }

 private:
  void rebuildButtons();
  void layoutBox();
  // Actions in the order shown (an action sheet puts the cancel action last).
  std::vector<AlertActionPtr> shownActions() const;

  std::string message_;
  AlertControllerStyle style_;
  std::vector<AlertActionPtr> actions_;
  AlertActionPtr preferred_;
  std::vector<std::shared_ptr<TextField>> textFields_;
  bool picked_ = false;

  ViewPtr box_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Label> messageLabel_;
  std::vector<std::pair<AlertActionPtr, std::shared_ptr<Button>>> buttons_;
};

using AlertControllerPtr = std::shared_ptr<AlertController>;

}  // namespace os::ui

// APayAlertView: the payment SDK's confirm alert on the platform's alert
// controller, presented from a plain controller with a clear view put into
// the key window. Buttons are numbered in the order added (with a cancel
// title the cancel button is 0, the others follow from 1); a tap reaches
// the delegate asynchronously on the main queue. The application resigning
// active takes a shown alert down as a cancel. Release takes it down and
// removes the bottom controller's view.
//
// Made through APayAlertViewInterface::make once install() ran, or with
// make(). Main queue only for showing and dismissing; the delegate calls are
// queued there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/ui/AlertController.h"
#include "os/ui/ViewController.h"
#include "paysdk/APayAlertViewInterface.h"

class APayAlertView : public APayAlertViewInterface,
                      public std::enable_shared_from_this<APayAlertView> {
 public:
  // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles: an
  // empty cancel title adds no cancel button.
  static std::shared_ptr<APayAlertView> make(const std::string& title, const std::string& message,
                                             std::weak_ptr<APayAlertViewDelegate> delegate,
                                             const std::string& cancelButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles);
  APayAlertView();
  ~APayAlertView() override;

  // actionWithTitle:style: (0 default, 1 cancel): the new button's index,
  // or -1 for a nil title.
  std::int64_t actionWithTitle(const std::optional<std::string>& title, std::int64_t style);
  void show() override;
  void dismissWithClickedButtonIndex(std::int64_t index, bool animated);
  // alertView:clickedButtonAtIndex: a tap on the button.
  void alertView_clickedButtonAtIndex(std::int64_t index);
  // applicationEnterBackground: (will resign active).
  void applicationEnterBackground();

  std::int64_t cancelButtonIndex() const { return alertContrller_ ? cancelButtonIndex_ : -1; }
  std::int64_t firstOtherButtonIndex() const override { return firstOtherButtonIndex_; }
  void setCancelButtonIndex(std::int64_t index) { cancelButtonIndex_ = index; }
  std::shared_ptr<APayAlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<APayAlertViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::shared_ptr<os::ui::AlertController>& alertContrller() const { return alertContrller_; }
  const os::ui::ViewControllerPtr& bottomContrller() const { return bottomContrller_; }

  // Installs make() as the facade's alert factory.
  static void install();

 private:
  void internal_init();
  void stopObserving();
  void tellDelegate(std::int64_t index);
  void takeDown();

  std::int64_t totalIndex_ = 0;
  std::shared_ptr<os::ui::AlertController> alertContrller_;
  os::ui::ViewControllerPtr bottomContrller_;
  std::int64_t cancelButtonIndex_ = -1;
  std::int64_t firstOtherButtonIndex_ = -1;
  std::weak_ptr<APayAlertViewDelegate> delegate_;
  bool observing_ = false;
};

// APayAlertViewInterface: the payment SDK's alert (APayAlertView) as the
// facade uses it: made with a title, a message, a delegate and its button
// titles, then shown; a tap on a button reaches the delegate with the
// button's index. Buttons are numbered in the order they were added: the
// cancel button first when there is one, so the first other button is 1
// with a cancel title and 0 without (firstOtherButtonIndex).
//
// Alerts are made by the installed factory (the real alert view at launch, a
// recording double in tests); without one no alert is made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class APayAlertViewInterface;

class APayAlertViewDelegate {
 public:
  virtual ~APayAlertViewDelegate() = default;
  // alertView:clickedButtonAtIndex:
  virtual void alertView_clickedButtonAtIndex(APayAlertViewInterface& alertView,
                                              std::int64_t buttonIndex) = 0;
};

class APayAlertViewInterface {
 public:
  using Factory = std::function<std::shared_ptr<APayAlertViewInterface>(
      const std::string& title, const std::string& message,
      std::weak_ptr<APayAlertViewDelegate> delegate, const std::string& cancelButtonTitle,
      const std::vector<std::string>& otherButtonTitles)>;

  virtual ~APayAlertViewInterface() = default;

  virtual void show() = 0;
  // The index of the first other button; -1 when there is none.
  virtual std::int64_t firstOtherButtonIndex() const = 0;

  static void setFactory(Factory factory) {
    std::lock_guard lock(mutex());
    factory_() = std::move(factory);
  }
  // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:
  static std::shared_ptr<APayAlertViewInterface> make(
      const std::string& title, const std::string& message,
      std::weak_ptr<APayAlertViewDelegate> delegate, const std::string& cancelButtonTitle,
      const std::vector<std::string>& otherButtonTitles) {
    Factory factory;
    {
      std::lock_guard lock(mutex());
      factory = factory_();
    }
    if (!factory) return nullptr;
    return factory(title, message, std::move(delegate), cancelButtonTitle, otherButtonTitles);
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static Factory& factory_() {
    static Factory f;
    return f;
  }
};

// APayAlertViewRecorder: a factory of recording alerts (install its
// factory() with APayAlertViewInterface::setFactory). Each alert keeps what
// it was made with and whether it was shown; click(index) plays a tap on a
// button (the delegate's alertView_clickedButtonAtIndex). Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "paysdk/APayAlertViewInterface.h"

class APayAlertViewRecorder {
 public:
  class Alert : public APayAlertViewInterface {
   public:
    std::string title, message, cancelButtonTitle;
    std::vector<std::string> otherButtonTitles;
    std::weak_ptr<APayAlertViewDelegate> delegate;
    bool shown = false;

    void show() override { shown = true; }
    // Buttons as the alert adds them: the cancel button (when titled) first.
    std::int64_t firstOtherButtonIndex() const override {
      if (otherButtonTitles.empty()) return -1;
      return cancelButtonTitle.empty() ? 0 : 1;
    }
    // A tap on the button at index; false when the delegate is gone.
    bool click(std::int64_t index) {
      auto d = delegate.lock();
      if (!d) return false;
      d->alertView_clickedButtonAtIndex(*this, index);
      return true;
    }
  };

  APayAlertViewInterface::Factory factory() {
    return [this](const std::string& title, const std::string& message,
                  std::weak_ptr<APayAlertViewDelegate> delegate, const std::string& cancel,
                  const std::vector<std::string>& others) {
      auto alert = std::make_shared<Alert>();
      alert->title = title;
      alert->message = message;
      alert->delegate = std::move(delegate);
      alert->cancelButtonTitle = cancel;
      alert->otherButtonTitles = others;
      std::lock_guard lock(mutex_);
      alerts_.push_back(alert);
      return alert;
    };
  }

  std::vector<std::shared_ptr<Alert>> alerts() const {
    std::lock_guard lock(mutex_);
    return alerts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Alert>> alerts_;
};

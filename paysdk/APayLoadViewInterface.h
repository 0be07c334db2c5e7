// APayLoadViewInterface: the loading badge (APayLoadView) as the gateway
// client uses it: +[APayLoadView showLoading] while a pay or authorisation
// request runs, +[APayLoadView dismissLoading] after its block has run.
// Both class operations go to the installed instance (the real badge at
// launch, a recording double in tests); without one nothing is shown.
#pragma once

#include <memory>
#include <mutex>

class APayLoadViewInterface {
 public:
  virtual ~APayLoadViewInterface() = default;

  virtual void showLoading() = 0;
  virtual void dismissLoading() = 0;

  static void setShared(std::shared_ptr<APayLoadViewInterface> view) {
    std::lock_guard lock(mutex());
    shared_() = std::move(view);
  }
  static std::shared_ptr<APayLoadViewInterface> shared() {
    std::lock_guard lock(mutex());
    return shared_();
  }
  // +[APayLoadView showLoading] / +[APayLoadView dismissLoading].
  static void showLoadingOnShared() {
    if (auto view = shared()) view->showLoading();
  }
  static void dismissLoadingOnShared() {
    if (auto view = shared()) view->dismissLoading();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::shared_ptr<APayLoadViewInterface>& shared_() {
    static std::shared_ptr<APayLoadViewInterface> s;
    return s;
  }
};

// MVmsSDKRecorder: a recording MVmsSDKBackend for tests. It records every
// facade call with its arguments and keeps the blocks it was given, so a test
// plays the platform: it finishes a login, logs out from the user centre,
// answers a role report or completes or fails a payment by calling the kept
// blocks (on the main queue, as the platform does).
//
// Install with MVmsSDK::setBackend(recorder) and remove with
// MVmsSDK::setBackend(nullptr). Header only; safe to read from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/account/MVmsSDK.h"

// Recording and playing are kept apart: the backend overrides store arguments and blocks under one
// mutex, and the playing methods work on copies taken through the accessors. Nothing is removed
// when a block is called, so one entry can be played several times, for example finishLogin() and
// then logoutFromUserCenter().
class MVmsSDKRecorder : public MVmsSDKBackend {
 public:
  struct Login {
    MVmsSDK::LoginSuccessBlock success;
    MVmsSDK::LoginFailedBlock failed;
  };
  struct RoleReport {
    std::string roleId, roleName, roleLevel, zoneId, zoneName, attach;
    MVmsSDK::RoleReportBlock block;
  };
  struct Payment {
    std::string roleid, money, serverid, productName, productDesc, attach;
    MVmsSDK::PaySuccessBlock success;
    MVmsSDK::PayFailedBlock faild;
  };
  struct OpenedURL {
    // Kept apart from the url because the three open-URL entry points share one list.
    std::string form;  // "options", "sourceApplication" or "handleOpenURL"
    std::string url;
  };

  // The answers the recorder gives.
  void setURLAnswer(bool answer) {
    locked([&] { urlAnswer_ = answer; });
  }
  void setOrientationMask(os::ui::InterfaceOrientationMask mask) {
    locked([&] { mask_ = mask; });
  }
  // When set, a role report's block is called at once with this code.
  void setRoleReportAnswer(std::optional<long> code) {
    // Affects later reports only; those already recorded stay unanswered until a test calls their
    // kept block. An empty optional turns the automatic answer off again.
    locked([&] { roleAnswer_ = code; });
  }

  // --- records ---------------------------------------------------------------------
  int launchCount() const {
    return read([&] { return launches_; });
  }
  int logoutCount() const {
    // Counts LoginOut() calls only; logoutFromUserCenter() calls a kept block and leaves this
    // number alone.
    return read([&] { return logouts_; });
  }
  std::vector<Login> logins() const {
    // Returns a copy made under the lock, so a caller can walk it while new logins are being
    // recorded.
    return read([&] { return logins_; });
  }
  std::vector<RoleReport> roleReports() const {
    return read([&] { return roles_; });
  }
  std::vector<Payment> payments() const {
    return read([&] { return payments_; });
  }
  std::vector<OpenedURL> openedURLs() const {
    return read([&] { return urls_; });
  }
  int orientationQueries() const {
    return read([&] { return orientationQueries_; });
  }
  // Facade operation names in call order ("didFinishLaunching", "LoginOut", ...).
  std::vector<std::string> calls() const {
    return read([&] { return calls_; });
  }

  // --- playing the platform (main queue) ---------------------------------------------
  // The last login window's blocks; false when no login window was opened.
  bool finishLogin(const os::Value& loginTime, const os::Value& userName, const os::Value& sign,
                   const os::Value& realNameStatus = os::Value("1")) {
    // Works on a snapshot, so the lock is already released when the block runs and the block may
    // call back into the recorder.
    auto all = logins();
    // The empty check must come first, since back() on an empty vector is undefined. A login
    // recorded with an empty success block also gives false.
    if (all.empty() || !all.back().success) return false;
    all.back().success(loginTime, userName, sign, realNameStatus);
    return true;
  }
  bool failLogin(long code, const os::Value& message) {
    auto all = logins();
    if (all.empty() || !all.back().failed) return false;
    // Login failures take the code before the message; the payment failure block takes the message
    // first.
    all.back().failed(code, message);
    return true;
  }
  // The user centre's logout: the failed block with -9 and "注销".
  bool logoutFromUserCenter() { return failLogin(-9, os::Value("注销")); }
  // The index counts from 0 in the order the payments were opened: with two recorded, 0 and 1 are
  // valid and 2 returns false.
  bool completePayment(std::size_t index, const os::Value& message = os::Value("支付成功")) {
    auto all = payments();
    if (index >= all.size() || !all[index].success) return false;
    // Hands back the money string recorded when the payment was opened, so a payment opened with
    // "6" reports "6".
    all[index].success(message, os::Value(all[index].money));
    return true;
  }
  bool failPayment(std::size_t index, long code = 0,
                   const os::Value& message = os::Value("支付失败")) {
    auto all = payments();
    if (index >= all.size() || !all[index].faild) return false;
    all[index].faild(message, code, os::Value(all[index].money));
    return true;
  }

  // --- MVmsSDKBackend ---------------------------------------------------------------
  void didFinishLaunching() override {
    locked([&] {
      ++launches_;
      calls_.push_back("didFinishLaunching");
    });
  }
  void loadLoginViewResultSuccess(MVmsSDK::LoginSuccessBlock success,
                                  MVmsSDK::LoginFailedBlock failed) override {
    // The record and its name in calls_ are added under one lock, so no reader sees one without
    // the other.
    locked([&] {
      logins_.push_back({std::move(success), std::move(failed)});
      calls_.push_back("loadLoginViewResultSuccess");
    });
  }
  void LoginOut() override {
    locked([&] {
      ++logouts_;
      calls_.push_back("LoginOut");
    });
  }
  void SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                 const std::string& roleLevel, const std::string& zoneId,
                                 const std::string& zoneName, const std::string& attach,
                                 MVmsSDK::RoleReportBlock block) override {
    // Carries the configured answer out of the locked section, so that the block can be called
    // after the mutex is released.
    std::optional<long> answer;
    locked([&] {
      // The block is copied here, not moved as in the login and payment records, because it may
      // still be called below.
      roles_.push_back({roleId, roleName, roleLevel, zoneId, zoneName, attach, block});
      calls_.push_back("SetUserInfoDataWithRoleId");
      answer = roleAnswer_;
    });
    // Runs before this method returns, so the caller gets its answer synchronously. The mutex is
    // not recursive: calling the block under it would deadlock as soon as the block used an
    // accessor.
    if (answer && block) block(*answer);
  }
  void loadToPayVCWithroleid(const std::string& roleid, const std::string& money,
                             const std::string& serverid, const std::string& productName,
                             const std::string& productDesc, const std::string& attach,
                             MVmsSDK::PaySuccessBlock success,
                             MVmsSDK::PayFailedBlock faild) override {
    locked([&] {
      payments_.push_back({roleid, money, serverid, productName, productDesc, attach,
                           std::move(success), std::move(faild)});
      calls_.push_back("loadToPayVCWithroleid");
    });
  }
  bool application_openURL_options(os::ui::Application&, const os::URLPtr& url,
                                   const os::Value&) override {
    return openURL("options", url);
  }
  bool application_openURL_sourceApplication_annotation(os::ui::Application&, const os::URLPtr& url,
                                                        const std::string&,
                                                        const os::Value&) override {
    return openURL("sourceApplication", url);
  }
  bool application_handleOpenURL(os::ui::Application&, const os::URLPtr& url) override {
    return openURL("handleOpenURL", url);
  }
  os::ui::InterfaceOrientationMask application_supportedInterfaceOrientationsForWindow(
      os::ui::Application&, os::ui::Window*) override {
    // Each query is counted and logged, and the mask is read in the same locked section.
    return locked([&] {
      ++orientationQueries_;
      calls_.push_back("application_supportedInterfaceOrientationsForWindow");
      return mask_;
    });
  }

 private:
  // Common path of the three open-URL overrides; each gets the answer last given to
  // setURLAnswer().
  bool openURL(const char* form, const os::URLPtr& url) {
    return locked([&] {
      // A null url is still recorded, with an empty string as its text.
      urls_.push_back({form, url ? url->absoluteString() : std::string()});
      // The form is appended to a fixed prefix, so calls() shows "application_openURL:options" or
      // "application_openURL:handleOpenURL" instead of the override's own name.
      calls_.push_back(std::string("application_openURL:") + form);
      return urlAnswer_;
    });
  }
  // Runs f with the mutex held and passes on its result, or nothing for a void f. f must not call
  // another method that locks, nor a kept block, because the mutex cannot be taken twice by one
  // thread.
  template <typename F>
  auto locked(F&& f) -> decltype(f()) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f();
  }
  // The const counterpart of locked(), used by the accessors. Their lambdas return by value, so
  // the copy is finished before the lock is released.
  template <typename F>
  auto read(F&& f) const -> decltype(f()) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f();
  }

  // Mutable so that the const accessors can lock it; it guards all the fields below.
  mutable std::mutex mutex_;
  bool urlAnswer_ = true;
  os::ui::InterfaceOrientationMask mask_ = os::ui::kInterfaceOrientationMaskLandscape;
  // Empty by default, so role reports are only recorded until a test sets a code.
  std::optional<long> roleAnswer_;
  int launches_ = 0;
  int logouts_ = 0;
  int orientationQueries_ = 0;
  std::vector<Login> logins_;
  std::vector<RoleReport> roles_;
  std::vector<Payment> payments_;
  std::vector<OpenedURL> urls_;
  std::vector<std::string> calls_;
};

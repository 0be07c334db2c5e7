// ROZHelperBtn: the platform's floating button, one for the process, on the
// top window after login. It docks half hidden on the nearest screen edge,
// opens the user centre on a tap, carries the user centre's logout back to
// the SDK's caller, and owns the online-time timer.
//
//   creation   shared() makes it on its first call: W and H are the top
//              window's size then, and never change (rotation is not
//              followed); 60 x 90 at (W - 30, 30), alpha 0.5, docked right.
//   drag       touchesMoved replaces the control's own handling: the first
//              move of a touch never moves the button; the drag starts once
//              the finger is 30 pt or more from the centre (single
//              precision); the first drag step of a docked button (alpha
//              exactly 0.5) switches to the drag image and alpha 0.51.
//   touch up   endDo (touch-up-inside): a touch that never dragged is a tap
//              (doShowHelperVC); else checkingDirection picks the edge and
//              startAnimation docks there in a 0.1 s animation block. A
//              touch lifted outside or cancelled ends the same way, but is
//              never a tap.
//   status     every assignment runs the edge pull: with status 1, a centre
//              exactly on an edge moves 60 pt in, at 600 pt/s.
//   timer      startTimer: a dispatch timer source on the default global
//              queue, first tick now, then every 120 s, leeway 0; each tick
//              hops to the main queue, where every tick but the first sends
//              the heartbeat. A second start cancels the running source
//              first, so heartbeats never double. The stop reply cancels the
//              source (kept: hasTimer stays true) and puts the
//              anti-addiction stop view over the top window; an answer to
//              a heartbeat of an earlier source (a login since ended by a
//              logout, or replaced by another login) does nothing.
//
// install() puts a forwarder in place as ROZHelperBtnInterface, so the
// facade and the login window reach this button; the forwarder makes the
// button on its first call, not at install time (there is no window yet).
// Registered with os/runtime as "ROZHelperBtn". Main queue only.
#pragma once

#include <memory>

#include "os/dispatch/TimerSource.h"
#include "os/ui/Button.h"
#include "platform/account/LoginResult.h"
#include "platform/account/MVmsSDK.h"

class ROZHelperBtn : public os::ui::Button {
 public:
  static constexpr double kWidth = 60;
  static constexpr double kHeight = 90;
  static constexpr double kRestAlpha = 0.5;
  static constexpr double kDraggedAlpha = 0.51;
  static constexpr float kDragThreshold = 30;
  static constexpr double kEdgeZone = 60;
  static constexpr double kDockDuration = 0.1;
  static constexpr double kMoveSpeed = 600;
  static constexpr double kHeartbeatInterval = 120;
  static constexpr const char* kRightImage = "mv_suIcon_right.png";
  static constexpr const char* kLeftImage = "mv_suIcon_left.png";
  static constexpr const char* kCenterImage = "mv_suIcon_center.png";
  static constexpr const char* kLogoutMessage = "注销";
  static constexpr const char* kLogoutCode = "-9";

  // Docking directions (btnAnimations).
  enum Direction : int { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3, kNone = 4 };

  // The one button, made on the first call.
  static std::shared_ptr<ROZHelperBtn> shared();
  static void show();
  static void hide();
  // Installs the forwarder as ROZHelperBtnInterface, and show() as the way
  // the user centre's pages show the button again when it closes.
  static void install();
  // Tests: takes the button off its window, cancels its timer and forgets
  // it, so the next shared() makes a new one.
  static void resetForTesting();

  // Use shared(); the constructor only sets the frame.
  ROZHelperBtn();
  ~ROZHelperBtn() override;

  void startTimer();
  void requestTimer();

  const os::dispatch::TimerSourcePtr& timer() const { return timer_; }
  void setTimer(os::dispatch::TimerSourcePtr timer) { timer_ = std::move(timer); }
  const MVmsSDK::LoginFailedRelay& FailedBlock() const { return failedBlock_; }
  void setFailedBlock(MVmsSDK::LoginFailedRelay block) { failedBlock_ = std::move(block); }
  const std::shared_ptr<LoginResult>& loginData() const { return loginData_; }
  void setLoginData(std::shared_ptr<LoginResult> data) { loginData_ = std::move(data); }

  int status() const { return status_; }
  void setStatus(int status);
  int btnAnimations() const { return btnAnimations_; }
  void setBtnAnimations(int d) { btnAnimations_ = d; }
  int screenFlag() const { return screenFlag_; }
  bool isMoving() const { return isMoving_; }
  int touchCount() const { return touchCount_; }
  double keyWindowWidth() const { return keyWindowWidth_; }
  double keyWindowHeight() const { return keyWindowHeight_; }

  void touchesMoved(const os::ui::TouchSet& touches, const os::ui::Event* event) override;
  // Touch-up-inside: endTouch(true).
  void endDo();
  // The end of a touch: touch count and drag state return to zero; a drag
  // docks the button; a touch that never dragged opens the user centre when
  // it is a tap (lifted inside), else nothing.
  void endTouch(bool tap);
  void recordScreenStatus();
  int checkingDirection() const;
  void startAnimation(int direction);
  void moveWhenTouchToChangesStatus();
  void starMoveToCenter(os::ui::Point target);
  void doShowHelperVC();

  std::string className() const override { return "ROZHelperBtn"; }

 private:
  void setUp();
  // The stop answer to a heartbeat of the sender source; taken only while
  // that source is the running one (the login that sent it).
  void onlineTimeStop(const os::dispatch::TimerSourcePtr& sender);

  double keyWindowWidth_ = 0;
  double keyWindowHeight_ = 0;
  int status_ = 0;
  int btnAnimations_ = kNone;
  int screenFlag_ = 0;
  bool isMoving_ = false;
  int touchCount_ = 0;
  os::dispatch::TimerSourcePtr timer_;
  MVmsSDK::LoginFailedRelay failedBlock_;
  std::shared_ptr<LoginResult> loginData_;
};

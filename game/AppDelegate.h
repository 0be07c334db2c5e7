// AppDelegate: the application's delegate. Launch pauses the main thread for
// 2.0 s (the launch screen stays up), then hands launch to the channel core,
// which reads "ZELTPLIST", sends the channel "init" request and launches the
// platform facade. URLs other applications open this one with, and the
// life-cycle events, travel the same chain (core, adapter, facade); every URL
// is answered as the core answers it (YES).
#pragma once

#include <optional>
#include <string>

#include "os/ui/ApplicationDelegate.h"

class AppDelegate : public os::ui::ApplicationDelegate {
 public:
  // Seconds the main thread sleeps at launch.
  static constexpr double kLaunchPause = 2.0;

  bool application_didFinishLaunchingWithOptions(os::ui::Application& application,
                                                 const os::Value& launchOptions) override;

  std::optional<bool> application_openURL_options(os::ui::Application& application,
                                                  const os::URLPtr& url,
                                                  const os::Value& options) override;
  std::optional<bool> application_openURL_sourceApplication_annotation(
      os::ui::Application& application, const os::URLPtr& url, const std::string& sourceApplication,
      const os::Value& annotation) override;
  std::optional<bool> application_handleOpenURL(os::ui::Application& application,
                                                const os::URLPtr& url) override;

  void applicationWillResignActive(os::ui::Application& application) override;
  void applicationDidEnterBackground(os::ui::Application& application) override;
  void applicationWillEnterForeground(os::ui::Application& application) override;
  void applicationDidBecomeActive(os::ui::Application& application) override;
  void applicationWillTerminate(os::ui::Application& application) override;
};

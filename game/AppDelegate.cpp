/*
 * Passes the application's launch, URL and life-cycle events to the one shared VEVEvozAvodez
 * object. The methods here keep no state between calls, so their order matters only to the
 * receiver. Launch is the exception to plain forwarding: it first blocks the calling thread and
 * then gives a fixed answer. URL answers go back to the caller exactly as received.
 */
#include "game/AppDelegate.h"

#include "channel/VEVEvozAvodez.h"
#include "os/dispatch/Clock.h"

bool AppDelegate::application_didFinishLaunchingWithOptions(os::ui::Application& application,
                                                            const os::Value& launchOptions) {
  // The pause comes before the forward, so none of the channel's launch work starts until it is
  // over. It uses the os::dispatch clock, which lets a test measure it with os::dispatch::now().
  os::dispatch::sleepFor(kLaunchPause);
  VEVEvozAvodez::sharedInstance().application_didFinishLaunchingWithOptions(application,
                                                                            launchOptions);
  // Launch is reported as successful whatever happened in the forwarded call.
  return true;
}

std::optional<bool> AppDelegate::application_openURL_options(os::ui::Application& application,
                                                             const os::URLPtr& url,
                                                             const os::Value& options) {
  return VEVEvozAvodez::sharedInstance().application_openURL_options(application, url, options);
}

std::optional<bool> AppDelegate::application_openURL_sourceApplication_annotation(
    os::ui::Application& application, const os::URLPtr& url, const std::string& sourceApplication,
    const os::Value& annotation) {
  return VEVEvozAvodez::sharedInstance().application_openURL_sourceApplication_annotation(
      application, url, sourceApplication, annotation);
}

std::optional<bool> AppDelegate::application_handleOpenURL(os::ui::Application& application,
                                                           const os::URLPtr& url) {
  return VEVEvozAvodez::sharedInstance().application_handleOpenURL(application, url);
}

// The one event that isn't forwarded: work needed when the application loses focus would have to
// be hooked in here.
void AppDelegate::applicationWillResignActive(os::ui::Application&) {}

void AppDelegate::applicationDidEnterBackground(os::ui::Application& application) {
  VEVEvozAvodez::sharedInstance().applicationDidEnterBackground(application);
}

void AppDelegate::applicationWillEnterForeground(os::ui::Application& application) {
  VEVEvozAvodez::sharedInstance().applicationWillEnterForeground(application);
}

void AppDelegate::applicationDidBecomeActive(os::ui::Application& application) {
  VEVEvozAvodez::sharedInstance().applicationDidBecomeActive(application);
}

void AppDelegate::applicationWillTerminate(os::ui::Application& application) {
  VEVEvozAvodez::sharedInstance().applicationWillTerminate(application);
}

// The health of a page's web process (internal to os/web; EnginePage keeps
// one): whether it ended, which run of it this is, the page's panels open
// now, and the hang watch.
//
// A page is hung only when the engine reports its process unresponsive
// (is-web-process-responsive) for EngineLimits::unresponsiveTimeout while
// none of its panels is open: the watch is armed for that time and ends the
// process when it runs out. An evaluation unanswered past the long bound
// (EngineLimits::evaluationTimeout) has the engine check the page
// (askEngineWhetherThePageAnswers). Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>

namespace os::web::enginepage {

class HangWatch {
 public:
  HangWatch() = default;
  ~HangWatch();
  HangWatch(const HangWatch&) = delete;
  HangWatch& operator=(const HangWatch&) = delete;

  // The page's view, once made.
  void setView(WebKitWebView* view) { view_ = view; }

  // Whether the web process ended (evaluations fail until the next load is
  // issued), and which run of it this is (a panel of an ended run closes
  // into nothing).
  bool terminated() const { return terminated_; }
  std::uint64_t processRun() const { return processRun_; }
  // The engine starts a new web process for the next load.
  void loadIssued() { terminated_ = false; }
  // The web process ended: its panels are gone, the watch disarmed.
  void processEnded();

  // Arms the watch while the engine reports the process unresponsive and
  // the page waits on no panel; disarms it otherwise.
  void watch();
  void stop();

  void panelOpened();
  // A panel of the given run closed.
  void panelClosed(std::uint64_t run);

  // Has the engine check that the page still answers it (see the .cpp).
  void askEngineWhetherThePageAnswers();

 private:
  static gboolean onTimeout(gpointer data);

  WebKitWebView* view_ = nullptr;
  bool terminated_ = false;
  std::uint64_t processRun_ = 0;
  int panelsOpen_ = 0;
  guint timer_ = 0;
};

}  // namespace os::web::enginepage

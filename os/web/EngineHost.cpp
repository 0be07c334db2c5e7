#include "os/web/EngineHost.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/MainLoopHook.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/FontSet.h"
#include "os/ui/Screen.h"
#include "os/web/DisplayConnection.h"
#include "os/web/Engine.h"

namespace os::web {

namespace {

// How long one Xvfb may take to tell its display (generous: a machine busy
// with many test processes starts it slowly).
constexpr double kDisplayWaitSeconds = 120;
// Servers started before the engine gives up: one that ends before telling
// its display is replaced.
constexpr int kDisplayServerAttempts = 3;
// How often the wait for a display server looks whether the program is
// being stopped (os::dispatch::mainStopPending): a stop is acted on within
// this, however slowly the server starts.
constexpr int kStopCheckMs = 100;
// What startOneDisplayServer() answers when the program's stop overtook
// the start.
constexpr int kStartStopped = -2;

double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The engine's GLib main context as the main thread's second loop.
class GLibLoop : public os::dispatch::MainLoopHook {
 public:
  GLibLoop()
      : context_(g_main_context_default()), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  bool dispatchReady() override { return g_main_context_iteration(context_, FALSE); }

  void waitAndDispatch(double timeoutSeconds) override {
    if (!g_main_context_acquire(context_)) {
      os::log("web engine: the GLib main context is owned by another thread");
      return;
    }
    gint maxPriority = 0;
    g_main_context_prepare(context_, &maxPriority);
    gint glibTimeout = -1;
    gint count = 0;
    for (;;) {
      auto capacity = static_cast<gint>(fds_.size());
      count = g_main_context_query(context_, maxPriority, &glibTimeout, fds_.data(), capacity);
      if (count <= capacity) break;
      fds_.resize(static_cast<std::size_t>(count));
    }
    // Our own wake-up descriptor goes last, outside what GLib checks.
    std::vector<GPollFD> all(fds_.begin(), fds_.begin() + count);
    all.push_back(GPollFD{wakeFd_, G_IO_IN, 0});
    int ms = timeoutSeconds < 0 ? -1 : static_cast<int>(std::ceil(timeoutSeconds * 1000));
    if (glibTimeout >= 0 && (ms < 0 || glibTimeout < ms)) ms = glibTimeout;
    g_poll(all.data(), static_cast<guint>(all.size()), ms);
    if (all.back().revents != 0) {
      std::uint64_t value = 0;
      while (read(wakeFd_, &value, sizeof value) > 0) {
      }
    }
    std::copy(all.begin(), all.begin() + count, fds_.begin());
    if (g_main_context_check(context_, maxPriority, fds_.data(), count)) {
      g_main_context_dispatch(context_);
    }
    g_main_context_release(context_);
  }

  void wake() override {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
  }

 private:
  GMainContext* context_;
  int wakeFd_;
  std::vector<GPollFD> fds_ = std::vector<GPollFD>(16);
};

// The display server, the leader of a process group of its own (its own
// helpers, such as the keymap compiler it runs, join that group).
pid_t gXvfb = 0;
int gDisplay = -1;

bool gDisplayLost = false;

// Ends the display server's process group and reaps the server.
void endDisplayServer() {
  gDisplayLost = true;  // ended on purpose: nothing to report
  if (gXvfb > 0) {
    kill(-gXvfb, SIGTERM);
    waitpid(gXvfb, nullptr, 0);
    gXvfb = 0;
  }
}

// Starts one Xvfb on a free display; the display's number, -1 (logged), or
// kStartStopped when the program was stopped meanwhile (the server ended).
// The server chooses the display itself (-displayfd): the first one whose
// socket it can bind in the abstract namespace, which the kernel grants to
// one process only, so servers started at the same moment by several
// processes get different displays.
int startOneDisplayServer() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::string fdText = std::to_string(fds[1]);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    // A process group of its own: a terminal's Ctrl-C (SIGINT to the
    // foreground process group) and any signal sent to the program's group
    // reach the program, which ends the server itself; the server never
    // ends under the program. (It still dies with the program: above.)
    setpgid(0, 0);
    // Signals the process keeps blocked (a program that waits for its stop
    // signals on a thread) stay deliverable to the server, so it can be ended.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    fcntl(fds[1], F_SETFD, 0);  // the display server writes its number here
    // No terminal: a process outside the foreground group that touched
    // one would be stopped.
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24",
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  setpgid(pid, pid);  // also here, so that the group exists whichever runs first
  gXvfb = pid;
  std::string answer;
  bool ended = false;  // the server closed its end: it has ended
  pollfd reader{fds[0], POLLIN, 0};
  double deadline = steadyNow() + kDisplayWaitSeconds;
  bool stopped = false;  // the program is being stopped: not waited for
  while (answer.find('\n') == std::string::npos) {
    if (os::dispatch::mainStopPending()) {
      stopped = true;
      break;
    }
    int left = static_cast<int>((deadline - steadyNow()) * 1000);
    if (left <= 0) break;
    int ready = poll(&reader, 1, std::min(left, kStopCheckMs));
    if (ready == 0) continue;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[32];
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  if (answer.find('\n') != std::string::npos) return std::atoi(answer.c_str());
  if (stopped) {
    os::log("web engine: the program is stopping; Xvfb not waited for");
    endDisplayServer();
    return kStartStopped;
  }
  if (ended) {
    int status = 0;
    waitpid(gXvfb, &status, 0);
    gXvfb = 0;
    if (WIFEXITED(status)) {
      os::log("web engine: Xvfb ended with status %d before it told its display",
              WEXITSTATUS(status));
    } else {
      os::log("web engine: Xvfb was killed by signal %d before it told its display",
              WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
  } else {
    os::log("web engine: Xvfb did not tell its display within %d s",
            static_cast<int>(kDisplayWaitSeconds));
    endDisplayServer();
  }
  return -1;
}

// Starts Xvfb on a free display, replacing a server that fails; the
// display's number, or -1.
int startDisplayServer() {
  std::atexit(endDisplayServer);
  for (int attempt = 0; attempt < kDisplayServerAttempts; ++attempt) {
    int display = startOneDisplayServer();
    if (display >= 0 || display == kStartStopped) return display;
  }
  return -1;
}

// How long the cause of a lost display is waited for: the server has closed
// its connections and is ending, but may not have ended yet.
constexpr int kDisplayServerEndWaitMs = 5000;

// Why the connection to the display broke, for the log: how the server
// ended (it is reaped here), or that it still runs.
std::string lostDisplayCause(int ioErrno) {
  std::string display = ":" + std::to_string(gDisplay);
  if (gXvfb <= 0) return "the connection to display " + display + " broke (no display server)";
  const pid_t pid = gXvfb;
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    while (poll(&ended, 1, kDisplayServerEndWaitMs) < 0 && errno == EINTR) {
    }
    close(pidfd);
  }
  std::string server = "Xvfb (pid " + std::to_string(pid) + ", display " + display + ")";
  siginfo_t ended{};
  if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      ended.si_pid != pid) {
    return "the connection to display " + display + " broke (" + std::strerror(ioErrno) +
           ") while " + server + " still runs";
  }
  // What the server left in its group, while its number still names the
  // group (the server is not reaped yet); then the server is reaped.
  kill(-pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  gXvfb = 0;
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return server + " was killed by signal SIG" + (name ? name : "?") + " (" +
           std::to_string(WTERMSIG(status)) + ")";
  }
  return server + " exited with status " + std::to_string(WEXITSTATUS(status));
}

DisplayLostHandler& displayLostHandler() {
  static os::NoDestructor<DisplayLostHandler> handler;
  return *handler;
}

// The display connection failed (DisplayConnection.h): the cause goes to the
// handler, or, without one, to the log as the process ends. Main thread.
void onDisplayLost(int ioErrno) {
  if (gDisplayLost) return;
  gDisplayLost = true;
  std::string cause = lostDisplayCause(ioErrno);
  DisplayLostHandler handler = displayLostHandler();
  if (!handler) {
    os::log("web engine: lost its display: %s; ending the process", cause.c_str());
    std::_Exit(1);
  }
  handler(cause);
}

struct Host {
  bool attempted = false;
  bool running = false;
  GLibLoop* loop = nullptr;
};

Host& host() {
  static os::NoDestructor<Host> h;
  return *h;
}

}  // namespace

void setDisplayLostHandler(DisplayLostHandler handler) {
  OS_DCHECK_ON_MAIN();
  displayLostHandler() = std::move(handler);
}

bool EngineHost::start() {
  OS_DCHECK_ON_MAIN();
  Host& h = host();
  if (h.attempted) return h.running;
  h.attempted = true;
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds back the signal with which the engine's script VM
  // suspends the main thread for its collector's stack scan, while the main
  // thread waits for that collector: both would wait for ever, at any later
  // turn of the main loop. An engine that cannot run is said so at once.
  os::log(
      "web engine: not started: it cannot run under ThreadSanitizer (its collector "
      "would wait for ever for the main thread)");
  return false;
#endif
  // A program that is being stopped starts no display server for good.
  if (os::dispatch::mainStopPending()) {
    os::log("web engine: not started: the program is stopping");
    return false;
  }
  int display = startDisplayServer();
  if (display == kStartStopped) return false;
  if (display < 0) {
    os::log("web engine: Xvfb could not be started (is it installed?)");
    return false;
  }
  std::string name = ":" + std::to_string(display);
  setenv("DISPLAY", name.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // The engine's processes (the pages' web processes, started from this
  // environment) draw with the project's fonts as native text does
  // (os/text/FontSet.h), not with the machine's or its user's.
  if (const std::string fonts = os::text::fontConfigurationFile(); !fonts.empty()) {
    setenv("FONTCONFIG_FILE", fonts.c_str(), 1);
    unsetenv("FONTCONFIG_SYSROOT");
  }
  long scale = std::lround(os::ui::Screen::mainScreen().scale());
  setenv("GDK_SCALE", std::to_string(scale < 1 ? 1 : scale).c_str(), 1);
  if (!gtk_init_check(nullptr, nullptr)) {
    os::log("web engine: GTK could not open display %@", name);
    endDisplayServer();
    return false;
  }
  gDisplay = display;
  gDisplayLost = false;
  // A display that fails is reported (setDisplayLostHandler), never a
  // silent end of the process.
  watchDisplayConnection(onDisplayLost);
  // Never destroyed: the main loop may call it until the process ends.
  h.loop = new GLibLoop();
  os::dispatch::setMainLoopHook(h.loop);
  h.running = true;
  return true;
}

bool EngineHost::pumpEngineUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
  OS_DCHECK_ON_MAIN();
  Host& h = host();
  double deadline = steadyNow() + std::max(0.0, timeoutSeconds);
  for (;;) {
    if (predicate()) return true;
    double left = deadline - steadyNow();
    if (left <= 0 || !h.loop) break;
    h.loop->waitAndDispatch(std::min(left, 0.05));
  }
  return predicate();
}

}  // namespace os::web

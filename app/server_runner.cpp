// gamehost_servers: runs the game host against local stand-ins of its
// servers. It starts, on 127.0.0.1, the channel SDK server, channel game
// server, platform API server and security RPC gateway stand-ins, the game's
// start page (the sample game page, which the application runs in its web
// engine, headless), and the payment SDK's: the cashier gateway, the
// log gateway and the H5 cashier pages (TLS, each with a test authority of
// its own). It installs those authorities in the application's device folder
// (os::security::TrustedRoots, as a profile installs one on a phone), then
// runs the application (the gamehost executable) with flags pointing at
// every stand-in, and stops everything (and removes the authorities) when
// the application ends.
//
// Its stop signals are the application's (os::dispatch::kStopSignals:
// SIGINT, SIGTERM, SIGHUP, SIGQUIT), taken from its first line on: each one
// stops the application and then the runner, which answers the
// application's status (0 for a clean stop). One the terminal sent (Ctrl-C,
// Ctrl-\, a hang-up) reached the application as well (it runs in the
// runner's process group), so it is waited for and not signalled again; on
// any other the application gets SIGTERM. An application that stops making
// progress before it has ended gets SIGTERM, then SIGKILL. A stop before the application started
// starts none. The application never outlives the runner: it gets SIGTERM
// when the runner ends, however (also killed). The authorities are written
// down before they are installed (InstalledAuthority), so a runner that
// starts removes those a killed one left in the device folder.
//
//   gamehost_servers --app PATH/gamehost --bundle DIR [more application arguments]
//
// The device folder is the one the application will use: its --device
// argument, else the default. The cashier gateway answers a pay request with
// a route that opens the H5 cashier stand-in's page. Every request the
// stand-ins receive is logged as the stand-in decoded it (RequestLog, as the
// road's request logs have it), also those that arrive just before the
// application ends. The game start page announced is the one the
// application loads: a --game-start-page among the arguments replaces the
// sample game page.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/GameStartPageConfig.h"
#include "os/base/Log.h"
#include "os/dispatch/StopSignals.h"
#include "os/foundation/Environment.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/HttpServer.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/ChatbotPageServer.h"
#include "tests/servers/H5CashierServer.h"
#include "tests/servers/InstalledAuthority.h"
#include "tests/servers/LogGatewayServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/RequestLog.h"
#include "tests/servers/SampleGamePage.h"
#include "tests/servers/SecurityRPCGateway.h"
#include "tests/servers/VoucherPageServer.h"

extern char** environ;

OS_DISPATCH_BLOCK_STOP_SIGNALS_AT_START();

namespace {

// How long the application may go on without progress while it stops, once
// stopped by a signal of its own and again once the runner has sent it
// SIGTERM, before the runner sends the next (SIGTERM, then SIGKILL). Progress
// is CPU time used (kStopProgressCPUSeconds in such a stretch), not time
// passed: a sanitizer build's exit (its leak check) on a busy machine takes
// minutes and uses CPU time all along, while an application stuck in its
// stop (waiting for something that never comes) uses none.
constexpr double kStopWaitSeconds = 60;
constexpr double kStopProgressCPUSeconds = 0.5;
// However busy, an application that has not ended this long after its stop
// gets the next signal all the same (one that spins without end).
constexpr double kStopLongestSeconds = 600;

double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The CPU time (user and system, in seconds) a process and every process
// under it have used so far, from /proc: the application's own threads, and
// the processes it runs while it ends (a sanitizer's leak check at exit
// scans from a child process of its own while the application's threads
// are held). A child that has ended and been waited for counts in its
// parent's children's time, so the sum does not drop when one ends.
double cpuSecondsOfTree(pid_t root) {
  struct Process {
    pid_t pid;
    pid_t parent;
    double seconds;
  };
  std::vector<Process> all;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      char path[64];
      std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
      std::FILE* file = std::fopen(path, "r");
      if (!file) continue;  // ended meanwhile
      char line[1024];
      const bool read = std::fgets(line, sizeof line, file) != nullptr;
      std::fclose(file);
      // "pid (name) state ppid ... utime stime ...": the name may hold
      // anything, so the fields are read after its last ')'.
      const char* fields = read ? std::strrchr(line, ')') : nullptr;
      char state = 0;
      long parent = 0;
      unsigned long long user = 0, system = 0;
      long long childrenUser = 0, childrenSystem = 0;
      if (fields &&
          std::sscanf(fields + 1, " %c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld",
                      &state, &parent, &user, &system, &childrenUser, &childrenSystem) == 6) {
        const double used =
            static_cast<double>(user + system) + static_cast<double>(childrenUser + childrenSystem);
        all.push_back({static_cast<pid_t>(pid), static_cast<pid_t>(parent), used / ticks});
      }
    }
    closedir(proc);
  }
  std::vector<pid_t> tree = {root};
  double seconds = 0;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const Process& process : all) {
      if (process.pid == tree[i]) seconds += process.seconds;
      if (process.parent == tree[i]) tree.push_back(process.pid);
    }
  }
  return seconds;
}

// Whether an application that is stopping has stalled: no progress (CPU
// time) for kStopWaitSeconds, or not ended kStopLongestSeconds after the
// start.
class StopProgress {
 public:
  // From now on (the stop, or the next signal sent).
  void start(pid_t application) {
    application_ = application;
    since_ = windowStart_ = steadyNow();
    windowCPU_ = cpuSecondsOfTree(application_);
  }
  // Why it stalled, for the log ("made no progress for 60 s"), or "".
  std::string stalled() {
    const double now = steadyNow();
    if (now - since_ > kStopLongestSeconds) {
      return "did not end in " + std::to_string(static_cast<int>(kStopLongestSeconds)) + " s";
    }
    if (now - windowStart_ < kStopWaitSeconds) return "";
    const double cpu = cpuSecondsOfTree(application_);
    if (cpu - windowCPU_ < kStopProgressCPUSeconds) {
      return "made no progress for " + std::to_string(static_cast<int>(kStopWaitSeconds)) + " s";
    }
    windowStart_ = now;
    windowCPU_ = cpu;
    return "";
  }

 private:
  pid_t application_ = -1;
  double since_ = 0;
  double windowStart_ = 0;
  double windowCPU_ = 0;
};

// Where the runner is in stopping the application.
enum class Stopping {
  No,            // no stop signal yet
  AppSignalled,  // the application got the terminal's signal itself: waited for
  TermSent,      // the runner sent SIGTERM: waited for
  KillSent,      // the application did not end: killed
};

// Logs the requests of `all` from the `reported`-th on, one entry each
// (RequestLog: bodies as the stand-in decoded them, as the road's
// requests/*.log has them, never raw compressed or encrypted bytes).
template <typename Request, typename Entry>
void report(const char* server, const std::vector<Request>& all, std::size_t& reported,
            Entry entry) {
  for (; reported < all.size(); ++reported) {
    std::string text = entry(all[reported]);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    os::log("gamehost_servers: %s got %s", server, text.c_str());
  }
}

// The cashier gateway's answer to a pay request: open the H5 cashier
// stand-in's page (the loopback host on its white list).
os::Value openCashierRoute(const H5CashierServer& cashier) {
  return CashierGatewayServer::h5CashierRouteReply(cashier.url(H5CashierServer::kCashierPath),
                                                   {"127.0.0.1"});
}

// Starts the application as the runner's child, told to take SIGTERM when
// the runner ends (also killed). It starts with the stop signals blocked,
// as the runner keeps them: one the runner passes on before the application
// has installed its handler waits for it (the game host takes them from its
// first line), never ending it by the signal. The child's pid, or -1 with
// errno set.
pid_t startApplication(const std::string& app, const std::vector<char*>& argv) {
  const pid_t runner = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls until exec.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != runner) _exit(127);
  execve(app.c_str(), argv.data(), environ);
  _exit(127);
}

// The wallet's download page, on the H5 cashier stand-in (the App Store host).
constexpr const char* kWalletDownloadPath = "/cn/app/zhi-fu-bao-qian-bao-qiang/id333206289";

}  // namespace

int main(int argc, char** argv) {
  // First of all: from here a stop signal stops the runner through its one
  // stop path (one that arrived before waited, blocked since the start).
  os::dispatch::StopSignals stopSignals;
  if (!stopSignals.installed()) {
    std::fprintf(stderr, "gamehost_servers: cannot wait for the stop signals\n");
    return 1;
  }
  std::string app;
  std::vector<std::string> appArguments;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--app" && i + 1 < argc) {
      app = argv[++i];
    } else {
      appArguments.push_back(argument);
    }
  }
  if (app.empty()) {
    std::fprintf(stderr, "usage: %s --app PATH/gamehost [application arguments]\n", argv[0]);
    return 2;
  }

  ChannelSDKServer sdk;
  ChannelGameServer game;
  PlatformAPIServer platform;
  SecurityRPCGateway gateway{SecurityRPCGateway::tlsOptions()};
  os::testing::HttpServer page;
  SampleGamePage::serve(page, "/index.html");
  CashierGatewayServer cashierGateway;
  LogGatewayServer logGateway;
  H5CashierServer cashier;
  ChatbotPageServer chatbot;
  VoucherPageServer voucher;
  if (!sdk.start() || !game.start() || !platform.start() || !gateway.start() || !page.start() ||
      !cashierGateway.start() || !logGateway.start() || !cashier.start() || !chatbot.start() ||
      !voucher.start()) {
    std::fprintf(stderr, "gamehost_servers: cannot start the local servers\n");
    return 1;
  }
  cashierGateway.setReplyForAction("main",
                                   CashierGatewayServer::replyWith(openCashierRoute(cashier)));
  cashier.servePage(kWalletDownloadPath, "钱包");
  const std::string cashierHost = "127.0.0.1:" + std::to_string(cashier.http().port());

  // The payment and security stand-ins' authorities, trusted by the
  // application as installed profiles: in the device folder it will use.
  std::vector<std::string> environmentArguments = appArguments;
  os::foundation::Environment::applyArguments(environmentArguments);
  if (const std::string missing = os::foundation::Environment::missingFolders(); !missing.empty()) {
    std::fprintf(stderr, "gamehost_servers: %s\n", missing.c_str());
    return 1;
  }
  // What a runner that was killed left there goes first.
  if (const int abandoned = InstalledAuthority::removeAbandoned(); abandoned > 0) {
    os::log("gamehost_servers: removed %d test authorities that an ended runner left in %s",
            abandoned, os::security::TrustedRoots::deviceFolder().c_str());
  }
  InstalledAuthority authorities[3];
  auto uninstallAuthorities = [&] {
    for (auto& authority : authorities) authority.uninstall();
    cashier.uninstallAuthority();
    chatbot.uninstallAuthority();
  };
  std::string why;
  const bool trusted = cashier.installAuthority(&why) && chatbot.installAuthority(&why) &&
                       authorities[0].install(cashierGateway.authorityCertificateDER(), &why) &&
                       authorities[1].install(logGateway.authorityCertificateDER(), &why) &&
                       authorities[2].install(gateway.authorityCertificateDER(), &why);
  if (!trusted) {
    // The device folder: the trusted roots' folder's parent.
    const std::string roots = os::security::TrustedRoots::deviceFolder();
    std::fprintf(stderr,
                 "gamehost_servers: cannot install the stand-ins' test authorities in the device "
                 "folder %s, where they stay while the application runs: %s\n",
                 roots.substr(0, roots.rfind('/')).c_str(), why.c_str());
    uninstallAuthorities();
    return 1;
  }
  os::log("gamehost_servers: channel SDK server %s", sdk.baseURL().c_str());
  os::log("gamehost_servers: channel game server %s", game.baseURL().c_str());
  os::log("gamehost_servers: platform API server %s", platform.hostURL().c_str());
  os::log("gamehost_servers: security RPC gateway %s", gateway.gatewayURL().c_str());
  // The start page the application loads: the sample game page, unless the
  // arguments name another (read as the application reads them; the last
  // one given wins).
  const std::string samplePage = page.url("/index.html");
  auto& startPage = GameStartPageConfig::sharedInstance();
  startPage.setGameStartPageURL(samplePage);
  startPage.configureWithArguments(appArguments);
  if (startPage.gameStartPageURL() == samplePage) {
    os::log("gamehost_servers: game start page %s (the sample game page)", samplePage.c_str());
  } else {
    os::log(
        "gamehost_servers: game start page %s (from the arguments; the sample game page, "
        "not loaded, is at %s)",
        startPage.gameStartPageURL().c_str(), samplePage.c_str());
  }
  os::log("gamehost_servers: cashier gateway %s", cashierGateway.gatewayURL().c_str());
  os::log("gamehost_servers: pay log gateway %s", logGateway.logGatewayURL().c_str());
  os::log("gamehost_servers: H5 cashier %s", cashier.url(H5CashierServer::kCashierPath).c_str());
  os::log("gamehost_servers: chatbot page %s", chatbot.pageURL().c_str());
  os::log("gamehost_servers: voucher page %s",
          voucher.url(VoucherPageServer::kVoucherPagePath).c_str());
  os::log("gamehost_servers: test authorities installed in %s",
          os::security::TrustedRoots::deviceFolder().c_str());

  std::vector<std::string> arguments = {app,
                                        "--game-start-page=" + samplePage,
                                        "--channel-sdk-server=" + sdk.baseURL(),
                                        "--channel-game-server=" + game.baseURL(),
                                        "--channel-game-plain-server=" + game.baseURL(),
                                        "--platform-api-server=" + platform.hostURL(),
                                        "--security-rpc-gateway=" + gateway.gatewayURL(),
                                        "--cashier-gateway=" + cashierGateway.gatewayURL(),
                                        "--pay-log-gateway=" + logGateway.logGatewayURL(),
                                        "--payment-mobile-web-host=" + cashierHost,
                                        "--wallet-app-store-host=" + cashierHost,
                                        "--chatbot-page-host=" + chatbot.host(),
                                        "--voucher-page-host=" + voucher.host()};
  arguments.insert(arguments.end(), appArguments.begin(), appArguments.end());
  std::vector<char*> argvApp;
  for (auto& argument : arguments) argvApp.push_back(argument.data());
  argvApp.push_back(nullptr);

  // A stop before the application started starts none.
  pid_t child = -1;
  if (stopSignals.stopRequested()) {
    os::log("gamehost_servers: a stop signal before the application started; stopping");
  } else {
    child = startApplication(app, argvApp);
    if (child < 0) {
      std::fprintf(stderr, "gamehost_servers: cannot run %s: %s\n", app.c_str(),
                   std::strerror(errno));
      uninstallAuthorities();
      return 1;
    }
  }

  // Report requests as they arrive while the application runs, and once more
  // after it ended (what it sent just before).
  std::size_t reportedSDK = 0, reportedGame = 0, reportedPlatform = 0, reportedGateway = 0;
  std::size_t reportedCashierGateway = 0, reportedLog = 0, reportedCashier = 0, reportedPage = 0;
  std::size_t reportedChatbot = 0, reportedVoucher = 0;
  auto reportAll = [&] {
    report("game start page", page.requests(), reportedPage, RequestLog::target);
    report("channel SDK server", sdk.requests(), reportedSDK, RequestLog::form);
    report("channel game server", game.requests(), reportedGame, RequestLog::form);
    report("platform API server", platform.apiRequests(), reportedPlatform, RequestLog::platform);
    report("security RPC gateway", gateway.requests(), reportedGateway, RequestLog::securityRPC);
    report("cashier gateway", cashierGateway.requests(), reportedCashierGateway,
           RequestLog::cashierGateway);
    report("log gateway", logGateway.requests(), reportedLog, RequestLog::logGateway);
    report("H5 cashier", cashier.visits(), reportedCashier, RequestLog::h5Cashier);
    report("chatbot page", chatbot.visits(), reportedChatbot, RequestLog::chatbot);
    report("voucher page", voucher.requests(), reportedVoucher, RequestLog::target);
  };
  int status = 0;
  bool ended = child < 0;
  Stopping stopping = Stopping::No;
  StopProgress progress;
  while (!ended) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      ended = true;
      // A stop that ended the application before this loop saw it (the
      // terminal's signal reaches both at once, and the application may
      // stop within one of the loop's turns) is told all the same.
      if (stopping == Stopping::No && stopSignals.stopRequested()) {
        for (int i = 0; i < 300 && stopSignals.received() == 0; ++i) usleep(10 * 1000);
        const char* name = sigabbrev_np(stopSignals.received());
        if (stopSignals.receivedFromTerminal()) {
          os::log("gamehost_servers: the terminal's SIG%s reached the application too; it stopped",
                  name ? name : "?");
        } else {
          os::log("gamehost_servers: SIG%s; the application had already ended", name ? name : "?");
        }
      }
      break;
    }
    if (done < 0 && errno != EINTR) {
      std::fprintf(stderr, "gamehost_servers: cannot wait for %s: %s\n", app.c_str(),
                   std::strerror(errno));
      break;
    }
    // A stop: the application is not signalled twice. When the terminal's
    // signal reached it too, it stops by itself; otherwise it gets SIGTERM.
    // One that stalls while it stops gets the next signal.
    const int stopSignal = stopSignals.received();
    if (stopSignal != 0 && stopping == Stopping::No) {
      progress.start(child);
      const char* name = sigabbrev_np(stopSignal);
      if (stopSignals.receivedFromTerminal() && getpgid(child) == getpgrp()) {
        os::log(
            "gamehost_servers: the terminal's SIG%s reached the application too; waiting for it "
            "to stop",
            name ? name : "?");
        stopping = Stopping::AppSignalled;
      } else {
        os::log("gamehost_servers: SIG%s; stopping the application (SIGTERM)", name ? name : "?");
        kill(child, SIGTERM);
        stopping = Stopping::TermSent;
      }
    } else if (const std::string why =
                   stopping == Stopping::AppSignalled || stopping == Stopping::TermSent
                       ? progress.stalled()
                       : std::string();
               !why.empty()) {
      if (stopping == Stopping::AppSignalled) {
        os::log(
            "gamehost_servers: the application, stopping since the terminal's signal, %s; "
            "sending SIGTERM",
            why.c_str());
        kill(child, SIGTERM);
        stopping = Stopping::TermSent;
        progress.start(child);
      } else {
        os::log("gamehost_servers: the application, stopping since SIGTERM, %s; killing it",
                why.c_str());
        kill(child, SIGKILL);
        stopping = Stopping::KillSent;
      }
    }
    reportAll();
    usleep(100 * 1000);
  }
  reportAll();
  sdk.stop();
  game.stop();
  platform.stop();
  gateway.stop();
  page.stop();
  cashierGateway.stop();
  logGateway.stop();
  uninstallAuthorities();
  cashier.stop();
  if (!ended) return 1;
  if (child < 0) {
    os::log("gamehost_servers: stopped");
    return 0;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    // A failure, whatever the signal: a stopped application exits by itself.
    const int signal = WTERMSIG(status);
    const char* name = sigabbrev_np(signal);
    std::fprintf(stderr, "gamehost_servers: %s was killed by signal SIG%s (%d)\n", app.c_str(),
                 name ? name : "?", signal);
    return 128 + signal;
  }
  std::fprintf(stderr, "gamehost_servers: %s ended without an exit status\n", app.c_str());
  return 1;
}

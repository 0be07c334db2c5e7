// gamehost_servers: runs the game host against local stand-ins of its
// servers. It starts the channel SDK server, channel game server, platform
// API server and security RPC gateway stand-ins and a stand-in of the game's
// start page on 127.0.0.1, then runs the application (the gamehost executable) with flags
// pointing at them, and stops everything when the application ends or on
// SIGINT/SIGTERM.
//
//   gamehost_servers --app PATH/gamehost --bundle DIR [more application arguments]
//
// The stand-ins log every request they receive.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/base/Log.h"
#include "os/testing/HttpServer.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/SecurityRPCGateway.h"

extern char** environ;

namespace {

const char* kStartPage = R"(<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>游戏</title></head>
<body>
<script>
function CallbackFromIOS(text) { console.log(text); }
function send(action, data) {
  window.webkit.messageHandlers.eventComplete.postMessage(
      JSON.stringify({action: action, data: data || {}}));
}
</script>
</body>
</html>
)";

volatile sig_atomic_t stopSignal = 0;
void onSignal(int signal) { stopSignal = signal; }

void reportRequests(const char* server, const std::vector<os::testing::HttpRequestRecord>& all,
                    std::size_t& reported) {
  for (; reported < all.size(); ++reported) {
    const auto& request = all[reported];
    os::log("gamehost_servers: %s got %s %s %s", server, request.method.c_str(),
            request.path.c_str(), request.body.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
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
  SecurityRPCGateway gateway;
  os::testing::HttpServer page;
  page.on("GET", "/index.html", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, kStartPage, "text/html; charset=utf-8");
  });
  if (!sdk.start() || !game.start() || !platform.start() || !gateway.start() || !page.start()) {
    std::fprintf(stderr, "gamehost_servers: cannot start the local servers\n");
    return 1;
  }
  os::log("gamehost_servers: channel SDK server %s", sdk.baseURL().c_str());
  os::log("gamehost_servers: channel game server %s", game.baseURL().c_str());
  os::log("gamehost_servers: platform API server %s", platform.hostURL().c_str());
  os::log("gamehost_servers: security RPC gateway %s", gateway.gatewayURL().c_str());
  os::log("gamehost_servers: game start page %s", page.url("/index.html").c_str());

  std::vector<std::string> arguments = {app,
                                        "--game-start-page=" + page.url("/index.html"),
                                        "--channel-sdk-server=" + sdk.baseURL(),
                                        "--channel-game-server=" + game.baseURL(),
                                        "--channel-game-plain-server=" + game.baseURL(),
                                        "--platform-api-server=" + platform.hostURL(),
                                        "--security-rpc-gateway=" + gateway.gatewayURL()};
  arguments.insert(arguments.end(), appArguments.begin(), appArguments.end());
  std::vector<char*> argvApp;
  for (auto& argument : arguments) argvApp.push_back(argument.data());
  argvApp.push_back(nullptr);

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  pid_t child = 0;
  int spawned = posix_spawn(&child, app.c_str(), nullptr, nullptr, argvApp.data(), environ);
  if (spawned != 0) {
    std::fprintf(stderr, "gamehost_servers: cannot run %s: %s\n", app.c_str(),
                 std::strerror(spawned));
    return 1;
  }

  // Report requests as they arrive while the application runs.
  std::size_t reportedSDK = 0, reportedGame = 0, reportedPlatform = 0, reportedGateway = 0;
  int status = 0;
  bool forwarded = false;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) break;
    if (stopSignal && !forwarded) {
      kill(child, SIGTERM);
      forwarded = true;
    }
    reportRequests("channel SDK server", sdk.requests(), reportedSDK);
    reportRequests("channel game server", game.requests(), reportedGame);
    reportRequests("platform API server", platform.requests(), reportedPlatform);
    std::vector<os::testing::HttpRequestRecord> gatewayRequests;
    for (const auto& request : gateway.requests()) gatewayRequests.push_back(request.http);
    reportRequests("security RPC gateway", gatewayRequests, reportedGateway);
    usleep(100 * 1000);
  }
  sdk.stop();
  game.stop();
  platform.stop();
  gateway.stop();
  page.stop();
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 0;
}

// SampleGamePage: the sample game page, and the player's hand on it.
//
// The page (html()) is plain HTML and JavaScript, the example of how a game
// page talks to this host: it posts a JSON text {"action", "data"} to the
// script-message handler "eventComplete" (its function send), and the host
// answers by calling its function CallbackFromIOS(text) with a JSON text
// {"action", "data"}. It has a button for every request the host takes
// ("登录", the role report, two pays, the two stores, logout), shows the
// logged-in player, the last pay's result, the last answers and a count of
// the bridge's messages, and carries a debug row (an object posted instead of
// a text, malformed JSON, an unknown action) and a row of bad-page buttons
// (10 MB in one message, a posting loop, a confirm panel the page waits on).
// Every message it posts or hears is kept in its log `bridgeLog` (kept in the
// tab's session storage, so it survives the reload after a logout), which
// the host's tests and the road read with evaluateJavaScript.
//
// The player (an instance) works on a web view showing the page on the web
// engine: it taps the page's buttons as a tap would (element.click()), calls
// the page's own send for a request without a button, and reads the page's
// log and what the page shows. Reads are asynchronous so that a wait can poll
// them from its predicate: refresh() starts one (when none is running) and
// the accessors answer what the last one brought; sync() waits for a fresh
// one. Main queue only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"
#include "os/dispatch/Testing.h"

namespace os::testing {
class HttpServer;
}
namespace os::web {
class WebView;
}

class SampleGamePage {
 public:
  static constexpr const char* kTitle = "游戏";
  static constexpr const char* kPath = "/index.html";
  // The page's log's directions (bridge.log's words).
  static constexpr const char* kFromPage = "page -> host";
  static constexpr const char* kFromHost = "host -> page";
  // The buttons (element ids).
  static constexpr const char* kLogin = "login";
  static constexpr const char* kRole = "role";
  static constexpr const char* kPay6 = "pay-6";
  static constexpr const char* kPay10 = "pay-10";
  static constexpr const char* kOpenStore = "open-store";
  static constexpr const char* kOpenResourceStore = "open-resource-store";
  static constexpr const char* kLogout = "logout";
  static constexpr const char* kPostObject = "post-object";
  static constexpr const char* kPostMalformed = "post-malformed";
  static constexpr const char* kPostUnknown = "post-unknown";
  static constexpr const char* kPostHuge = "post-10mb";
  static constexpr const char* kPostLoop = "post-loop";
  static constexpr const char* kOpenPanel = "open-panel";
  // Messages the loop button posts.
  static constexpr int kLoopMessages = 20000;

  // The page's HTML text.
  static const char* html();
  // Serves the page at the path (GET, UTF-8 HTML).
  static void serve(os::testing::HttpServer& server, const std::string& path = kPath);

  // One message of the page's log.
  struct Entry {
    std::string direction;  // kFromPage or kFromHost
    std::string text;       // as posted or heard
    os::Value json;         // the text parsed (nil when it is no JSON)
  };
  // What the page shows.
  struct Shown {
    std::string player;       // the logged-in player ("" when none)
    std::string payStatus;    // the last "payNotify"'s status ("" before one)
    std::string payOrder;     // its "cp_order"
    std::string panelAnswer;  // the confirm panel's answer ("" while none)
    long messageCount = 0;    // the page's count of bridge messages
  };

  explicit SampleGamePage(std::shared_ptr<os::web::WebView> webView);
  ~SampleGamePage();
  SampleGamePage(const SampleGamePage&) = delete;
  SampleGamePage& operator=(const SampleGamePage&) = delete;

  // Runs a script in the page and waits (real time) for its outcome; nullopt
  // when it failed or did not end within the bound.
  std::optional<os::Value> run(const std::string& script,
                               double boundSeconds = os::testing::kConditionBoundSeconds);
  // Taps the page's button with the id (element.click()); false when the
  // page has no such button or the script failed.
  bool tap(std::string_view id);
  // The page asks for the action: its button when it has one and `data` is
  // empty (a button brings its own data), else its send(action, data).
  bool post(std::string_view action, const os::Value& data = os::Value::dict());

  // Starts a read of the log and of what the page shows, unless one runs.
  void refresh();
  // A fresh read: true when one started after this call came back in time.
  bool sync(double boundSeconds = os::testing::kConditionBoundSeconds);
  // True once a read found the page's scripts (send and its log) in place.
  bool ready() const { return ready_; }
  // As of the last read.
  const std::vector<Entry>& log() const { return log_; }
  const Shown& shown() const { return shown_; }
  // The host's answers (JSON) with the action, as of the last read; starts
  // a read.
  std::vector<os::Value> repliesWithAction(std::string_view action);
  // The data of the last "pay" the page posted (nil when none), as of the
  // last read.
  os::Value lastPay() const;

 private:
  void heard(const os::Value& result);

  std::shared_ptr<os::web::WebView> webView_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool reading_ = false;
  std::size_t reads_ = 0;
  bool ready_ = false;
  std::vector<Entry> log_;
  Shown shown_;
};

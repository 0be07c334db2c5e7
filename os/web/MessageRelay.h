// The script messages of a page in the engine (internal to os/web;
// EnginePage keeps one).
//
// The engine copies what a page posts out of the page's process before the
// host sees it. So a relay script (MessageRelay.js) in every frame writes
// each message as JSON text itself, within the bounds of EngineLimits, with
// built-ins it captured before any script of the page ran, and posts only
// that text, as one string with its frame and handler before it: the host
// copies the value that was checked, once. It tells the main frame's
// messages from a sub-frame's, refuses in the page a message past the
// bounds of a message or of a turn of the page, and reports its refusals
// once a turn with their count. Here, the host takes at most twice
// EngineLimits::maxTurnMessages messages and maxTurnMessageBytes of text
// between two main-queue turns, told before each is copied (the rest
// dropped, counted); a relayed string is bounded before it is copied, and
// its text is read where it lies; a message that came around the relay
// (from a document the engine runs no user script in) is written by the
// same writer in the host's own script context (PageJSON.h). Refusals and
// drops are logged at a bounded rate. The text is then decoded and handed to
// the view's handlers in batches bounded by count and bytes on the main
// queue, the queue waiting for them bounded the same way (what it can't take
// is dropped, counted, and logged once when it has room again). Main thread
// only.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/URL.h"
#include "os/web/PageJSON.h"
#include "os/web/Types.h"

namespace os {
class Object;
}

namespace os::web {
class WebViewBase;
}

namespace os::web::enginepage {

class MessageRelay {
 public:
  // `silenced`: whether the document showing now may not speak to native
  // code (its messages are dropped). `frameRefused`: whether a sub-frame at
  // the address may not (its message is dropped; it counts it).
  MessageRelay(WebViewBase& host, std::function<bool()> silenced,
               std::function<bool(const os::URLPtr& frame)> frameRefused = nullptr);
  ~MessageRelay();
  MessageRelay(const MessageRelay&) = delete;
  MessageRelay& operator=(const MessageRelay&) = delete;

  // Adds the relay script for the view's handlers of these names to the
  // content manager (before the page's own user scripts, so a sub-frame's
  // messages go through it from the start) and the relay's own handler to
  // the names to register.
  void addRelayScript(WebKitUserContentManager* content, std::vector<std::string>& names);
  // Registers the handlers of those names (and no others) with the content
  // manager, connecting each the first time.
  void registerHandlers(WebKitUserContentManager* content, const std::vector<std::string>& names);
  // Disconnects from the content manager (before the view goes).
  void disconnect(WebKitUserContentManager* content);

 private:
  struct NameTag {
    MessageRelay* relay;
    std::string name;
  };
  struct Pending {
    std::string name;
    // Its JSON text (empty: undefined): the relay's string as the engine
    // wrote it out, the text from `textAt` on, or written here (a message
    // that came around the relay).
    EngineString relayed;
    std::size_t textAt = 0;
    os::Data written;
    std::optional<FrameInfo> frame;  // a sub-frame's message
    std::uint8_t* text() { return relayed ? relayed.data() + textAt : written.data(); }
    std::size_t size() const { return relayed ? relayed.size() - textAt : written.size(); }
  };

  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, NameTag* tag);
  void receiveRelayed(JSCValue* relayed);
  void receive(const std::string& name, JSCValue* value, std::optional<FrameInfo> frame);
  void queue(Pending message);
  // Whether this turn of the host still takes a message, and its text of
  // `bytes` bytes (each counted when taken; a drop is counted when not).
  // A turn ends at the main queue's next turn.
  bool takeMessage();
  bool takeBytes(std::size_t bytes);
  void startTurn();
  void endTurn();
  // Logs a line when the rate allows; else counts it with the next one.
  void logRefusals(std::size_t count, const std::string& line);
  void logDroppedWhileFull();
  void scheduleDrain();
  void drain();

  WebViewBase& host_;
  std::weak_ptr<os::Object> weakHost_;
  std::function<bool()> silenced_;
  std::function<bool(const os::URLPtr&)> frameRefused_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::vector<std::unique_ptr<NameTag>> connected_;
  std::set<std::string> registered_;
  const std::string relayKey_;  // see MessageRelay.js
  std::deque<Pending> pending_;
  std::size_t pendingBytes_ = 0;  // the JSON text of those waiting
  bool drainScheduled_ = false;
  // Messages dropped since the queue was last full (0: it has room), logged
  // as one count when it has room again.
  std::size_t droppedWhileFull_ = 0;
  // What this turn of the host has taken (see takeMessage).
  std::size_t turnMessages_ = 0;
  std::size_t turnBytes_ = 0;
  std::size_t turnDropped_ = 0;
  bool turnEnding_ = false;
  // The refusal log's rate: lines it may still write now (refilled with
  // time), and the refused messages not logged since the last line.
  double logTokens_ = 0;
  std::int64_t logRefilledAt_ = 0;
  std::size_t unlogged_ = 0;
};

}  // namespace os::web::enginepage

// The script messages of a page in the engine (internal to os/web;
// EnginePage keeps one).
//
// The engine copies what a page posts out of the page's process before the
// host sees it. So a relay script (MessageRelay.js) in every frame writes
// each message as JSON text itself, within the bounds of EngineLimits, with
// built-ins it captured before any script of the page ran, and posts only
// that text, as one string behind a key and with its frame and handler
// before it: the host copies the value that was checked, once. It tells the
// main frame's messages from a sub-frame's (a relay handler each), with the
// origin the sub-frame's document runs with and an identity of that
// document's, refuses in the page a message past the bounds of a message, of
// a turn of the page (a task and the microtasks it leaves) or of a
// sub-frame's share across its turns (EngineLimits::frameShareMessages), and
// reports its refusals once a turn with their count (a sub-frame's at most
// once a second).
//
// The relay script is added to the view's content manager once, before any
// other user script, and stays there for the manager's life: a frame made
// at any moment runs it first. When the handlers' names change, the script
// for the new names is added before the old one is removed (a document
// runs the first one it gets; the other one changes nothing).
//
// Here, the relay handler a message came to tells the main frame's from the
// sub-frames': past the sub-frames' share together (four frames' shares, by
// count) one is dropped before any script call, counted. Then a message is
// judged by its head (key, frame, handler) before anything else of it is
// copied: one that came around the relay (straight at a handler, or without
// the key: from a document the relay never reached) is dropped, counted; so
// is a sub-frame's past twice its own share (by its document's identity, the
// first thing read) or whose origin is opaque or one the view refuses
// (`frameRefused`). The host takes at most twice
// EngineLimits::maxTurnMessages messages and maxTurnMessageBytes bytes of
// text between two main-queue turns from the main frame, and as much from
// all its sub-frames together, the bytes (UTF-8, as copied; of the text
// alone, as the page counts them) told before each is copied by its length
// in UTF-16 units, which none has more of, and counted as copied (the rest
// dropped, counted). The relay's reports of its
// refusals (one at most before each message, and one at a turn's end) are
// short and don't count in them: a turn of the page that posted its whole
// count and had refusals between them leaves room for the next one's
// messages, however late the host comes to them. Before anything of an
// envelope is read, twice the count of messages is told for messages and
// reports together; a relayed string is bounded before it is copied, and
// its text is read where it lies. Refusals and drops are logged at a bounded rate.
// The text is then decoded and handed to the view's handlers in batches
// bounded by count and bytes on the main queue: the main frame's messages
// wait apart from the sub-frames' (each frame's apart, by its document's
// identity), and each turn hands over one of the main frame's first, then
// one of a sub-frame's (the frames in turn), and so on,
// so a frame's flood never holds the main frame's back. Each of the two
// waiting queues is bounded the same way (what it can't take is dropped,
// counted, and logged once when it has room again). Main thread only.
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
#include <unordered_map>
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
  // code (its messages are dropped). `frameRefused`: whether a sub-frame
  // whose document runs with the origin (scheme, host and port) may not (its
  // message is dropped; it counts it).
  MessageRelay(WebViewBase& host, std::function<bool()> silenced,
               std::function<bool(const os::URLPtr& origin)> frameRefused = nullptr);
  ~MessageRelay();
  MessageRelay(const MessageRelay&) = delete;
  MessageRelay& operator=(const MessageRelay&) = delete;

  // Puts the relay script for the view's handlers of these names in the
  // content manager, when it has none for them yet (added after the
  // scripts there; the one for other names stays until
  // removeReplacedRelay), and adds the relay's own handler to the names to
  // register. True when it added one.
  bool addRelayScript(WebKitUserContentManager* content, std::vector<std::string>& names);
  // Removes the relay script the last addRelayScript replaced, if any.
  void removeReplacedRelay(WebKitUserContentManager* content);
  // Registers the handlers of those names (and no others) with the content
  // manager, connecting each the first time.
  void registerHandlers(WebKitUserContentManager* content, const std::vector<std::string>& names);
  // Disconnects from the content manager (before the view goes).
  void disconnect(WebKitUserContentManager* content);
  // What the host runs in a world of its own before each evaluation of its
  // in the page's: it ends the page's turn (MessageRelay.js), as the task
  // the evaluation is. "" while no relay is in the page.
  std::string hostTaskScript() const;

 private:
  struct NameTag {
    MessageRelay* relay;
    std::string name;
  };
  struct Pending {
    std::string name;
    // The relay's string as the engine wrote it out, its JSON text from
    // `textAt` on (none: undefined).
    EngineString relayed;
    std::size_t textAt = 0;
    std::optional<FrameInfo> frame;  // a sub-frame's message
    std::uint8_t* text() { return relayed ? relayed.data() + textAt : nullptr; }
    std::size_t size() const { return relayed ? relayed.size() - textAt : 0; }
  };
  // A share of messages and bytes refilled with time (g_get_monotonic_time's
  // clock) up to its burst.
  struct Share {
    double messages = 0;
    double bytes = 0;
    std::int64_t at = 0;  // last refilled; 0: never (full)
    // Refills it for now; true when it is full.
    bool refill(std::int64_t now, double burstMessages, double burstBytes, double messagesPerSecond,
                double bytesPerSecond);
  };
  // What one side (the main frame, or the sub-frames together) has taken in
  // this turn of the host, and has waiting.
  struct Side {
    // This turn's envelopes (messages and refusal reports), and of them the
    // messages; the bytes are the messages'.
    std::size_t turnEnvelopes = 0;
    std::size_t turnMessages = 0;
    std::size_t turnBytes = 0;
    std::size_t pending = 0;
    std::size_t pendingBytes = 0;
  };

  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, NameTag* tag);
  void receiveRelayed(JSCValue* relayed, bool subFrame);
  // Whether the sub-frames together, and the frame of this identity, have
  // room for one more message (taken when they have; a drop is counted when
  // not); the frame's share is charged its bytes as they are copied.
  bool takeSubFramesShare();
  Share* takeFrameShare(const std::string& frame, std::size_t bytesAtLeast);
  // Drops a message that came around the relay (counted, logged at the
  // log's rate).
  void dropAround();
  void queue(Pending message, const std::string& frame);
  // Whether this turn of the host still takes an envelope from the side
  // (before anything of it is read), a message (once it is known not to be
  // a refusal report), and its text of `bytes` bytes (each counted when
  // taken; a drop is counted when not); `fitsBytes` only tells. A turn ends
  // at the main queue's next turn.
  bool takeEnvelope(Side& side);
  bool takeMessage(Side& side);
  bool fitsBytes(const Side& side, std::size_t bytes) const;
  bool takeBytes(Side& side, std::size_t bytes);
  void startTurn();
  void endTurn();
  // Logs a line when the rate allows; else counts it with the next one.
  void logRefusals(std::size_t count, const std::string& line);
  void logDroppedWhileFull();
  void scheduleDrain();
  void drain();
  // The queue whose message is handed over next (see the design above), and
  // the sub-frame's identity when it is one's; null when none waits.
  std::deque<Pending>* nextWaiting(std::string* frame);
  bool anyWaiting() const { return main_.pending + frames_.pending > 0; }

  WebViewBase& host_;
  std::weak_ptr<os::Object> weakHost_;
  std::function<bool()> silenced_;
  std::function<bool(const os::URLPtr&)> frameRefused_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::vector<std::unique_ptr<NameTag>> connected_;
  std::set<std::string> registered_;
  const std::string relayKey_;  // see MessageRelay.js
  const std::string hostTaskEvent_;
  // The relay script in the content manager, the names it serves, and the
  // one it replaced (removed once the page's scripts follow the new one).
  WebKitUserScript* relayScript_ = nullptr;
  std::vector<std::string> relayNames_;
  WebKitUserScript* replacedRelay_ = nullptr;

  Side main_, frames_;
  std::deque<Pending> mainWaiting_;
  // Each sub-frame's waiting messages by its document's identity, and the
  // identities of those that have some, the one whose turn is next first.
  std::unordered_map<std::string, std::deque<Pending>> frameWaiting_;
  std::deque<std::string> frameOrder_;
  // The sub-frames' share together, and each one's (by identity).
  Share subFramesShare_;
  std::unordered_map<std::string, Share> frameShares_;
  std::size_t shareDropped_ = 0;  // dropped past a share, to be logged
  bool mainsTurn_ = true;
  bool drainScheduled_ = false;
  // Messages dropped since a queue was last full (0: it has room), logged
  // as one count when it has room again.
  std::size_t droppedWhileFull_ = 0;
  std::size_t turnDropped_ = 0;
  bool turnEnding_ = false;
  // The refusal log's rate: lines it may still write now (refilled with
  // time), and the refused messages not logged since the last line.
  double logTokens_ = 0;
  std::int64_t logRefilledAt_ = 0;
  std::size_t unlogged_ = 0;
};

}  // namespace os::web::enginepage

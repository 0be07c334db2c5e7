// The script messages of a page in the engine (internal to os/web;
// EnginePage keeps one).
//
// A relay script (MessageRelay.js) in every frame tells the main frame's
// messages from a sub-frame's and refuses a message past the bounds of
// EngineLimits in the page, before the engine copies it out of the page's
// process (logged). What arrives is written as JSON text in the engine's
// script context within the same bounds, counted value by value while
// walked (PageJSON.h: a message past them is dropped before it was written
// out), then decoded and handed to the view's handlers in batches bounded by
// count and bytes on the main queue, the queue waiting for them bounded the
// same way (what it can't take is dropped, counted, and logged once when it
// has room again). Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/URL.h"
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
    os::Data json;
    std::optional<FrameInfo> frame;  // a sub-frame's message
  };

  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, NameTag* tag);
  void receiveRelayed(JSCValue* relayed);
  void receive(const std::string& name, JSCValue* value, std::optional<FrameInfo> frame);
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
};

}  // namespace os::web::enginepage

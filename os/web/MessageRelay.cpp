// Script messages of a page in the engine: see MessageRelay.h and
// MessageRelay.js.

#include "os/web/MessageRelay.h"

#include <algorithm>
#include <optional>
#include <random>
#include <utility>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/JSONSerialization.h"
#include "os/web/Engine.h"
#include "os/web/MessageRelay.js.h"
#include "os/web/PageJSON.h"
#include "os/web/RelayEnvelope.h"
#include "os/web/WebViewBase.h"

namespace os::web::enginepage {

namespace {

// The handler the relay script hands every message to (MessageRelay.js).
constexpr const char* kFrameRelay = "osWebFrameMessage";
// The longest frame address an envelope carries, in UTF-16 units (the relay
// cuts a longer one), and the longest handler name counted in its lines.
constexpr std::size_t kMaxFrameAddress = 4096;
constexpr std::size_t kMaxHandlerName = 1024;
// The longest the lines before a relayed message's text may be, in UTF-16
// units: the key or the frame's address, and the handler's name, each
// written as a JSON string (six units a unit at the most).
constexpr std::size_t kMaxEnvelopeHead = 6 * (kMaxFrameAddress + kMaxHandlerName) + 16;
// What the host takes between two turns of its main queue, in turns of the
// page (a whole turn of the page's and the start of its next).
constexpr std::size_t kHostTurns = 2;
// The rate of the refusal log: lines at once, then lines a second.
constexpr double kLogBurst = 10;
constexpr double kLogPerSecond = 10;

// Why a text of at least `bytes` bytes is refused, for the log.
std::string tooLong(std::size_t bytes, const JSONBounds& bounds) {
  PageJSON written;
  written.refusal = Refusal::Bytes;
  written.atLeast = bytes;
  return refusalText(written, bounds, "its body");
}

// A key no page can guess (hex of 128 random bits).
std::string randomKey() {
  std::random_device random;
  std::string key;
  for (int i = 0; i < 4; ++i) key += os::format("%08x", static_cast<unsigned>(random()));
  return key;
}

}  // namespace

MessageRelay::MessageRelay(WebViewBase& host, std::function<bool()> silenced,
                           std::function<bool(const os::URLPtr&)> frameRefused)
    : host_(host),
      weakHost_(host.weak_from_this()),
      silenced_(std::move(silenced)),
      frameRefused_(std::move(frameRefused)),
      relayKey_(randomKey()) {}

MessageRelay::~MessageRelay() = default;

void MessageRelay::addRelayScript(WebKitUserContentManager* content,
                                  std::vector<std::string>& names) {
  if (names.empty()) return;
  std::vector<os::Value> list(names.begin(), names.end());
  auto json = os::foundation::JSONSerialization::dataWithJSONObject(os::Value::array(list));
  const EngineLimits limits = engineLimits();
  std::string source =
      std::string(kMessageRelayScript) + "(" +
      (json ? std::string(json->begin(), json->end()) : "[]") + ", '" + relayKey_ + "', " +
      valueWalkFor(jsonBounds(), true) + ", " + std::to_string(limits.maxTurnMessages) + ", " +
      std::to_string(limits.maxTurnMessageBytes) + ", " + std::to_string(kMaxFrameAddress) + ");";
  WebKitUserScript* relay =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
  names.push_back(kFrameRelay);
}

void MessageRelay::registerHandlers(WebKitUserContentManager* content,
                                    const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (registered_.count(name)) continue;
    bool isConnected = std::any_of(connected_.begin(), connected_.end(),
                                   [&](const auto& tag) { return tag->name == name; });
    if (!isConnected) {
      connected_.push_back(std::make_unique<NameTag>(NameTag{this, name}));
      std::string signal = "script-message-received::" + name;
      g_signal_connect(content, signal.c_str(), G_CALLBACK(&MessageRelay::onMessage),
                       connected_.back().get());
    }
    if (webkit_user_content_manager_register_script_message_handler(content, name.c_str())) {
      registered_.insert(name);
    }
  }
  for (auto it = registered_.begin(); it != registered_.end();) {
    if (std::find(names.begin(), names.end(), *it) == names.end()) {
      webkit_user_content_manager_unregister_script_message_handler(content, it->c_str());
      it = registered_.erase(it);
    } else {
      ++it;
    }
  }
}

void MessageRelay::disconnect(WebKitUserContentManager* content) {
  for (const auto& tag : connected_) g_signal_handlers_disconnect_by_data(content, tag.get());
}

void MessageRelay::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                             NameTag* tag) {
  MessageRelay* self = tag->relay;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  keepScriptContext(value);
  if (self->silenced_ && self->silenced_()) return;
  if (tag->name == kFrameRelay) {
    self->receiveRelayed(value);
  } else {
    self->receive(tag->name, value, FrameInfo{false, os::net::URLRequest()});
  }
}

// A message through the relay (RelayEnvelope.h): the text of one, "u"
// (undefined), or the page's refusal of that many messages in one of its
// turns, the first as told ({refused, why, size, kind}).
void MessageRelay::receiveRelayed(JSCValue* relayed) {
  if (!takeMessage()) return;
  const JSONBounds bounds = jsonBounds();
  // Told before it is copied: the relay writes no envelope longer than its
  // text's bound and its lines.
  const std::optional<std::size_t> units = stringLength(relayed);
  if (!units) return;
  if (*units > bounds.maxBytes + kMaxEnvelopeHead) {
    logRefusals(1, "web engine: a relayed message dropped: " + tooLong(*units, bounds));
    return;
  }
  if (!takeBytes(*units)) return;  // past the turn's bytes: counted
  EngineString envelope(jsc_value_to_string(relayed));
  if (!envelope) return;
  const std::string_view all(reinterpret_cast<const char*>(envelope.data()), envelope.size());
  const std::optional<RelayEnvelope> read = readRelayEnvelope(all, relayKey_);
  if (!read || read->name == kFrameRelay || !registered_.count(read->name)) return;
  std::optional<FrameInfo> frame;  // none: the main frame
  if (!read->mainFrame) {
    frame = FrameInfo{false, os::net::URLRequest(os::URL::parse(read->frame))};
    if (frameRefused_ && frameRefused_(frame->request.URL())) return;
  }
  const std::size_t textAt = read->textAt;
  if (read->kind == 'r') {
    const os::Value refusal = valueFromJSON(
        reinterpret_cast<const std::uint8_t*>(all.data()) + textAt, all.size() - textAt);
    const std::size_t count = std::max<std::size_t>(1, countOf(refusal["refused"].doubleValue()));
    const std::string why = refusalText(refusalIn(refusal), bounds, "its body");
    logRefusals(count, count == 1 ? os::format("web engine: message to \"%@\" dropped: %@; "
                                               "refused in the page",
                                               read->name, why)
                                  : os::format("web engine: %zu messages dropped in one turn of "
                                               "the page; the first, to \"%@\": %@; refused in "
                                               "the page",
                                               count, read->name, why));
    return;
  }
  Pending message;
  message.name = read->name;
  message.frame = std::move(frame);
  if (read->kind == 'm') {
    if (all.size() - textAt > bounds.maxBytes) {  // multi-byte characters made it longer
      logRefusals(1, os::format("web engine: message to \"%@\" dropped: %@", message.name,
                                tooLong(all.size() - textAt, bounds)));
      return;
    }
    message.relayed = std::move(envelope);
    message.textAt = textAt;
  }
  queue(std::move(message));
}

// A message that came straight to a handler (frame: the sub-frame it comes
// from; none: the main frame), written in the host's own script context.
void MessageRelay::receive(const std::string& name, JSCValue* value,
                           std::optional<FrameInfo> frame) {
  if (!takeMessage()) return;
  os::Data json;
  if (!jsc_value_is_undefined(value)) {
    const JSONBounds bounds = jsonBounds();
    PageJSON written = pageJSON(value, bounds);
    if (written.refusal != Refusal::None) {
      logRefusals(1, os::format("web engine: message to \"%@\" dropped: %@", name,
                                refusalText(written, bounds, "its body")));
      return;
    }
    if (!takeBytes(written.json.size())) return;
    json = std::move(written.json);
  }
  Pending message;
  message.name = name;
  message.written = std::move(json);
  message.frame = std::move(frame);
  queue(std::move(message));
}

void MessageRelay::queue(Pending message) {
  const EngineLimits limits = engineLimits();
  if (pending_.size() >= limits.maxPendingMessages ||
      pendingBytes_ + message.size() > limits.maxPendingMessageBytes) {
    if (droppedWhileFull_++ == 0) {
      os::log(
          "web engine: messages dropped: %zu (%zu bytes of JSON) wait for their handlers "
          "already",
          pending_.size(), pendingBytes_);
    }
    return;
  }
  logDroppedWhileFull();
  pendingBytes_ += message.size();
  pending_.push_back(std::move(message));
  scheduleDrain();
}

bool MessageRelay::takeMessage() {
  startTurn();
  if (turnMessages_ >= kHostTurns * engineLimits().maxTurnMessages) {
    ++turnDropped_;
    return false;
  }
  ++turnMessages_;
  return true;
}

bool MessageRelay::takeBytes(std::size_t bytes) {
  if (turnBytes_ + bytes > kHostTurns * engineLimits().maxTurnMessageBytes) {
    ++turnDropped_;
    return false;
  }
  turnBytes_ += bytes;
  return true;
}

void MessageRelay::startTurn() {
  if (turnEnding_) return;
  turnEnding_ = true;
  std::weak_ptr<bool> weakAlive = alive_;
  os::dispatch::mainQueue()->async([weakAlive, this] {
    if (!weakAlive.expired()) endTurn();
  });
}

void MessageRelay::endTurn() {
  turnEnding_ = false;
  turnMessages_ = 0;
  turnBytes_ = 0;
  if (turnDropped_ == 0) return;
  const EngineLimits limits = engineLimits();
  const std::size_t dropped = std::exchange(turnDropped_, 0);
  logRefusals(dropped, os::format("web engine: %zu messages dropped: the host takes %zu messages "
                                  "(%zu bytes of JSON) of a page between two turns of its main "
                                  "queue",
                                  dropped, kHostTurns * limits.maxTurnMessages,
                                  kHostTurns * limits.maxTurnMessageBytes));
}

void MessageRelay::logRefusals(std::size_t count, const std::string& line) {
  const std::int64_t now = g_get_monotonic_time();
  if (logRefilledAt_ == 0) logTokens_ = kLogBurst;
  logTokens_ = std::min(
      kLogBurst, logTokens_ + static_cast<double>(now - logRefilledAt_) / 1e6 * kLogPerSecond);
  logRefilledAt_ = now;
  if (logTokens_ < 1) {
    unlogged_ += count;
    return;
  }
  logTokens_ -= 1;
  if (unlogged_ == 0) {
    os::log("%@", line);
  } else {
    os::log("%@ (and %zu messages dropped before, not logged)", line, std::exchange(unlogged_, 0));
  }
}

void MessageRelay::logDroppedWhileFull() {
  if (droppedWhileFull_ == 0) return;
  os::log("web engine: %zu messages dropped while their handlers caught up",
          std::exchange(droppedWhileFull_, 0));
}

void MessageRelay::scheduleDrain() {
  if (drainScheduled_) return;
  drainScheduled_ = true;
  std::weak_ptr<os::Object> weak = host_.weak_from_this();
  if (weak.expired()) weak = weakHost_;
  std::weak_ptr<bool> weakAlive = alive_;
  os::dispatch::mainQueue()->async([weak, weakAlive, this] {
    auto view = weak.lock();  // the view stays while its handlers run
    if (!view || weakAlive.expired()) return;
    drain();
  });
}

// Hands messages over until the turn's count or bytes are spent (at least
// one message a turn), then leaves the rest to the next turn.
void MessageRelay::drain() {
  drainScheduled_ = false;
  const EngineLimits limits = engineLimits();
  const std::size_t batch = std::max<std::size_t>(1, limits.messageBatch);
  std::weak_ptr<bool> weakAlive = alive_;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < batch && !pending_.empty(); ++i) {
    if (i > 0 && bytes + pending_.front().size() > limits.messageBatchBytes) break;
    Pending message = std::move(pending_.front());
    pending_.pop_front();
    pendingBytes_ -= message.size();
    bytes += message.size();
    std::uint8_t* json = message.text();
    const std::size_t size = message.size();
    os::ErrorPtr error;
    replaceLoneSurrogates(json, size);
    os::Value body = valueFromJSON(json, size, &error);
    if (error) {
      // Text the reader refuses (nesting deeper than it reads): dropped,
      // not handed on as nil.
      os::log("web engine: message to \"%@\" dropped: %@", message.name,
              error->localizedDescription());
      continue;
    }
    message.relayed = EngineString();  // released before the handler runs
    message.written = os::Data();
    host_.page().postMessage(message.name, std::move(body), std::move(message.frame));
    if (weakAlive.expired()) return;  // a handler released the view
  }
  if (!pending_.empty()) {
    scheduleDrain();
  } else {
    logDroppedWhileFull();
  }
}

}  // namespace os::web::enginepage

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

// The handlers the relay script hands every message of the main frame, and
// of a sub-frame, to (MessageRelay.js).
constexpr const char* kFrameRelay = "osWebFrameMessage";
constexpr const char* kSubFrameRelay = "osWebSubFrameMessage";
// The length of a sub-frame document's identity (hex digits of random bits).
constexpr std::size_t kFrameIdLength = 16;
// The sub-frames together have this many frames' shares at the host (as
// the relay gives one: a turn's count at once, then the share a second).
constexpr double kSubFramesShares = 4;
// The least time between a sub-frame's reports of its refusals, in ms.
constexpr int kFrameReportEvery = 1000;
// The host keeps the shares of this many sub-frames before it forgets those
// whose share is full again.
constexpr std::size_t kKeptFrameShares = 256;
// The longest frame origin and address an envelope carries, each in UTF-16
// units (the relay cuts a longer one), and the longest handler name counted
// in its lines.
constexpr std::size_t kMaxFrameAddress = 4096;
constexpr std::size_t kMaxHandlerName = 1024;
// The longest the lines before a relayed message's text may be, in UTF-16
// units: the key, the frame's origin and address, and the handler's name,
// each written as a JSON string (six units a unit at the most).
constexpr std::size_t kMaxEnvelopeHead =
    6 * (2 * kMaxFrameAddress + kMaxHandlerName) + kFrameIdLength + 64;
// What the host takes between two turns of its main queue from each side,
// in turns of the page (a whole turn of the page's and the start of its
// next).
constexpr std::size_t kHostTurns = 2;
// The longest refusal report the relay writes after its lines, in UTF-16
// units ({"refused":count,"why":...,"size":...,"kind":...}: a few words and
// numbers).
constexpr std::size_t kMaxReport = 256;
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
      relayKey_(randomKey()),
      hostTaskEvent_("osWebRelayTask" + randomKey()) {}

MessageRelay::~MessageRelay() {
  if (relayScript_) webkit_user_script_unref(relayScript_);
  if (replacedRelay_) webkit_user_script_unref(replacedRelay_);
}

bool MessageRelay::addRelayScript(WebKitUserContentManager* content,
                                  std::vector<std::string>& names) {
  if (names.empty()) return false;
  const bool same = relayScript_ && names == relayNames_;
  relayNames_ = names;
  names.push_back(kFrameRelay);
  names.push_back(kSubFrameRelay);
  if (same) return false;
  std::vector<os::Value> list(relayNames_.begin(), relayNames_.end());
  auto json = os::foundation::JSONSerialization::dataWithJSONObject(os::Value::array(list));
  const EngineLimits limits = engineLimits();
  std::string source =
      std::string(kMessageRelayScript) + "(" +
      (json ? std::string(json->begin(), json->end()) : "[]") + ", '" + relayKey_ + "', " +
      valueWalkFor(jsonBounds(), true) + ", " + std::to_string(limits.maxTurnMessages) + ", " +
      std::to_string(limits.maxTurnMessageBytes) + ", " + std::to_string(kMaxFrameAddress) + ", '" +
      hostTaskEvent_ + "', " + std::to_string(limits.frameShareMessages) + ", " +
      std::to_string(limits.frameShareBytes) + ", " + std::to_string(kFrameIdLength) + ", " +
      std::to_string(kFrameReportEvery) + ");";
  WebKitUserScript* relay =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  removeReplacedRelay(content);
  replacedRelay_ = std::exchange(relayScript_, relay);
  return true;
}

std::string MessageRelay::hostTaskScript() const {
  if (!relayScript_) return std::string();
  return "window.dispatchEvent(new Event('" + hostTaskEvent_ + "'));";
}

void MessageRelay::removeReplacedRelay(WebKitUserContentManager* content) {
  if (!replacedRelay_) return;
  webkit_user_content_manager_remove_script(content, replacedRelay_);
  webkit_user_script_unref(std::exchange(replacedRelay_, nullptr));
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
  if (tag->name == kFrameRelay || tag->name == kSubFrameRelay) {
    self->receiveRelayed(value, tag->name == kSubFrameRelay);
  } else {
    self->dropAround();  // straight at a handler: the document has no relay
  }
}

void MessageRelay::dropAround() {
  logRefusals(1,
              "web engine: a message that came around the relay (from a document it never "
              "reached) dropped unread");
}

// A message through the relay (RelayEnvelope.h): the text of one, "u"
// (undefined), or the page's refusal of that many messages in one of its
// turns, the first as told ({refused, why, size, kind}). The sub-frames'
// share and the side's count are told before anything of it is read, the
// frame's own share by the identity at its start, then its head is read and
// judged before the rest is copied.
void MessageRelay::receiveRelayed(JSCValue* relayed, bool subFrame) {
  if (subFrame && !takeSubFramesShare()) return;
  Side& side = subFrame ? frames_ : main_;
  if (!takeEnvelope(side)) return;
  // Its first line's start: the key, then "\n" (the main frame) or "~" and
  // the sub-frame document's identity.
  std::size_t units = 0;
  const std::size_t startUnits = relayKey_.size() + 1 + (subFrame ? kFrameIdLength : 0);
  const std::optional<std::string> start = stringHead(relayed, startUnits, &units);
  if (!start || start->size() != startUnits || start->compare(0, relayKey_.size(), relayKey_) ||
      (*start)[relayKey_.size()] != (subFrame ? '~' : '\n')) {
    return dropAround();
  }
  const std::string frameId = start->substr(relayKey_.size() + 1);
  Share* frameShare = subFrame ? takeFrameShare(frameId, units) : nullptr;
  if (subFrame && !frameShare) return;
  const std::optional<std::string> head =
      stringHead(relayed, std::min(units, kMaxEnvelopeHead), nullptr);
  const std::optional<RelayEnvelope> envelope =
      head ? readRelayEnvelope(*head, relayKey_) : std::nullopt;
  if (!envelope || envelope->mainFrame == subFrame || envelope->frameId != frameId) {
    return dropAround();
  }
  if (!registered_.count(envelope->name) || envelope->name == kFrameRelay ||
      envelope->name == kSubFrameRelay) {
    return;
  }
  std::optional<FrameInfo> frame;  // none: the main frame
  if (subFrame) {
    // Judged by the origin its document runs with, never by its address.
    const os::URLPtr origin =
        envelope->origin == "null" ? nullptr : os::URL::parse(envelope->origin);
    if (!origin || origin->scheme().empty() || origin->host().empty()) {
      logRefusals(1, os::format("web engine: a message to \"%@\" of a frame of an opaque origin "
                                "(%@) dropped",
                                envelope->name, envelope->frame.substr(0, 64)));
      return;
    }
    if (frameRefused_ && frameRefused_(origin)) return;
    frame = FrameInfo{false, os::net::URLRequest(os::URL::parse(envelope->frame)),
                      SecurityOrigin::of(origin)};
  }
  const JSONBounds bounds = jsonBounds();
  const bool report = envelope->kind == 'r';
  // Told before it is copied: the relay writes no envelope longer than its
  // text's bound and its lines, nor a report longer than its lines and a
  // refusal.
  if (units > (report ? kMaxReport : bounds.maxBytes) + kMaxEnvelopeHead) {
    logRefusals(1, "web engine: a relayed message dropped: " + tooLong(units, bounds));
    return;
  }
  if (!report) {
    if (!takeMessage(side)) return;
    // The bytes counted are the message's text, as the page counts them
    // (its lines before it are bounded apart); its UTF-8 has at least as
    // many bytes as it has UTF-16 units.
    const std::size_t headUnits = os::length16(std::string_view(*head).substr(0, envelope->textAt));
    if (!fitsBytes(side, units - std::min(units, headUnits))) {
      ++turnDropped_;
      return;
    }
  }
  EngineString text(jsc_value_to_string(relayed));
  if (!text) return;
  if (frameShare) frameShare->bytes -= static_cast<double>(text.size());
  const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  const std::optional<RelayEnvelope> read = readRelayEnvelope(all, relayKey_);
  if (!read || read->kind != envelope->kind) return;
  const std::size_t textAt = read->textAt;
  // Counted as copied (past the turn's bytes: counted as dropped).
  if (!report && !takeBytes(side, all.size() - textAt)) return;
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
    message.relayed = std::move(text);
    message.textAt = textAt;
  }
  queue(std::move(message), frameId);
}

bool MessageRelay::Share::refill(std::int64_t now, double burstMessages, double burstBytes,
                                 double messagesPerSecond, double bytesPerSecond) {
  if (at == 0) {
    messages = burstMessages;
    bytes = burstBytes;
  } else if (now > at) {
    const double seconds = static_cast<double>(now - at) / 1e6;
    messages = std::min(burstMessages, messages + seconds * messagesPerSecond);
    bytes = std::min(burstBytes, bytes + seconds * bytesPerSecond);
  }
  at = now;
  return messages >= burstMessages && bytes >= burstBytes;
}

bool MessageRelay::takeSubFramesShare() {
  const EngineLimits limits = engineLimits();
  subFramesShare_.refill(g_get_monotonic_time(),
                         kSubFramesShares * static_cast<double>(limits.maxTurnMessages), 0,
                         kSubFramesShares * static_cast<double>(limits.frameShareMessages), 0);
  if (subFramesShare_.messages < 1) {
    ++shareDropped_;
    startTurn();  // logged at the turn's end
    return false;
  }
  subFramesShare_.messages -= 1;
  return true;
}

MessageRelay::Share* MessageRelay::takeFrameShare(const std::string& frame,
                                                  std::size_t bytesAtLeast) {
  const EngineLimits limits = engineLimits();
  const std::int64_t now = g_get_monotonic_time();
  const double burstMessages = static_cast<double>(kHostTurns * limits.maxTurnMessages);
  const double burstBytes = static_cast<double>(kHostTurns * limits.maxTurnMessageBytes);
  const double messagesPerSecond = static_cast<double>(kHostTurns * limits.frameShareMessages);
  const double bytesPerSecond = static_cast<double>(kHostTurns * limits.frameShareBytes);
  if (frameShares_.size() >= kKeptFrameShares && !frameShares_.count(frame)) {
    // Those whose share is full again are as good as new.
    for (auto it = frameShares_.begin(); it != frameShares_.end();) {
      const bool full =
          it->second.refill(now, burstMessages, burstBytes, messagesPerSecond, bytesPerSecond);
      it = full ? frameShares_.erase(it) : std::next(it);
    }
  }
  Share& share = frameShares_[frame];
  share.refill(now, burstMessages, burstBytes, messagesPerSecond, bytesPerSecond);
  if (share.messages < 1 || share.bytes < static_cast<double>(bytesAtLeast)) {
    ++shareDropped_;
    startTurn();
    return nullptr;
  }
  share.messages -= 1;
  return &share;
}

void MessageRelay::queue(Pending message, const std::string& frame) {
  const EngineLimits limits = engineLimits();
  Side& side = message.frame ? frames_ : main_;
  if (side.pending >= limits.maxPendingMessages ||
      side.pendingBytes + message.size() > limits.maxPendingMessageBytes) {
    if (droppedWhileFull_++ == 0) {
      os::log(
          "web engine: messages dropped: %zu (%zu bytes of JSON) wait for their handlers "
          "already",
          side.pending, side.pendingBytes);
    }
    return;
  }
  logDroppedWhileFull();
  side.pending += 1;
  side.pendingBytes += message.size();
  if (!message.frame) {
    mainWaiting_.push_back(std::move(message));
  } else {
    std::deque<Pending>& waiting = frameWaiting_[frame];
    if (waiting.empty()) frameOrder_.push_back(frame);
    waiting.push_back(std::move(message));
  }
  scheduleDrain();
}

bool MessageRelay::takeEnvelope(Side& side) {
  startTurn();
  if (side.turnEnvelopes >= 2 * kHostTurns * engineLimits().maxTurnMessages) {
    ++turnDropped_;
    return false;
  }
  ++side.turnEnvelopes;
  return true;
}

bool MessageRelay::takeMessage(Side& side) {
  if (side.turnMessages >= kHostTurns * engineLimits().maxTurnMessages) {
    ++turnDropped_;
    return false;
  }
  ++side.turnMessages;
  return true;
}

bool MessageRelay::fitsBytes(const Side& side, std::size_t bytes) const {
  return side.turnBytes + bytes <= kHostTurns * engineLimits().maxTurnMessageBytes;
}

bool MessageRelay::takeBytes(Side& side, std::size_t bytes) {
  if (!fitsBytes(side, bytes)) {
    ++turnDropped_;
    return false;
  }
  side.turnBytes += bytes;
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
  for (Side* side : {&main_, &frames_}) {
    side->turnEnvelopes = 0;
    side->turnMessages = 0;
    side->turnBytes = 0;
  }
  const EngineLimits limits = engineLimits();
  if (shareDropped_ > 0) {
    const std::size_t dropped = std::exchange(shareDropped_, 0);
    logRefusals(
        dropped,
        os::format("web engine: %zu messages dropped past the sub-frames' share: beyond twice a "
                   "turn's, the host takes %zu messages (%zu bytes of JSON) a second of a "
                   "sub-frame, and %zu of its sub-frames together",
                   dropped, kHostTurns * limits.frameShareMessages,
                   kHostTurns * limits.frameShareBytes,
                   static_cast<std::size_t>(kSubFramesShares) * limits.frameShareMessages));
  }
  if (turnDropped_ == 0) return;
  const std::size_t dropped = std::exchange(turnDropped_, 0);
  logRefusals(dropped, os::format("web engine: %zu messages dropped: the host takes %zu messages "
                                  "(%zu bytes of JSON) of a page's main frame, and as many of its "
                                  "sub-frames, between two turns of its main queue",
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

std::deque<MessageRelay::Pending>* MessageRelay::nextWaiting(std::string* frame) {
  const bool main = !mainWaiting_.empty() && (mainsTurn_ || frameOrder_.empty());
  if (main) return &mainWaiting_;
  if (frameOrder_.empty()) return nullptr;
  *frame = frameOrder_.front();
  return &frameWaiting_[*frame];
}

// Hands messages over until the turn's count or bytes are spent (at least
// one message a turn), then leaves the rest to the next turn: the main
// frame's first, then one of a sub-frame's, one of the main frame's, one of
// the next sub-frame's, and so on.
void MessageRelay::drain() {
  drainScheduled_ = false;
  const EngineLimits limits = engineLimits();
  const std::size_t batch = std::max<std::size_t>(1, limits.messageBatch);
  std::weak_ptr<bool> weakAlive = alive_;
  std::size_t bytes = 0;
  mainsTurn_ = true;
  for (std::size_t i = 0; i < batch; ++i) {
    std::string frame;
    std::deque<Pending>* waiting = nextWaiting(&frame);
    if (!waiting) break;
    if (i > 0 && bytes + waiting->front().size() > limits.messageBatchBytes) break;
    Pending message = std::move(waiting->front());
    waiting->pop_front();
    if (waiting == &mainWaiting_) {
      mainsTurn_ = false;
    } else {
      // The next frame's turn: this one goes behind the others, or out.
      mainsTurn_ = true;
      frameOrder_.pop_front();
      if (waiting->empty()) {
        frameWaiting_.erase(frame);
      } else {
        frameOrder_.push_back(std::move(frame));
      }
    }
    Side& side = message.frame ? frames_ : main_;
    side.pending -= 1;
    side.pendingBytes -= message.size();
    bytes += message.size();
    os::Value body;
    if (message.relayed) {
      std::uint8_t* json = message.text();
      const std::size_t size = message.size();
      os::ErrorPtr error;
      replaceLoneSurrogates(json, size);
      body = valueFromJSON(json, size, &error);
      if (error) {
        // Text the reader refuses (nesting deeper than it reads): dropped,
        // not handed on as nil.
        os::log("web engine: message to \"%@\" dropped: %@", message.name,
                error->localizedDescription());
        continue;
      }
    }
    message.relayed = EngineString();  // released before the handler runs
    host_.page().postMessage(message.name, std::move(body), std::move(message.frame));
    if (weakAlive.expired()) return;  // a handler released the view
  }
  if (anyWaiting()) {
    scheduleDrain();
  } else {
    logDroppedWhileFull();
  }
}

}  // namespace os::web::enginepage

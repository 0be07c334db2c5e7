// Script messages of a page in the engine: see MessageRelay.h and
// MessageRelay.js.

#include "os/web/MessageRelay.h"

#include <algorithm>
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
#include "os/web/WebViewBase.h"

namespace os::web::enginepage {

namespace {

// The handler the relay script hands every message to (MessageRelay.js).
constexpr const char* kFrameRelay = "osWebFrameMessage";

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
  std::string source = std::string(kMessageRelayScript) + "(" +
                       (json ? std::string(json->begin(), json->end()) : "[]") + ", '" + relayKey_ +
                       "', " + valueWalkFor(jsonBounds(), false) + ");";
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

// A message through the relay (see MessageRelay.js): {name, body, key}
// from the main frame, {name, body, frame} from a sub-frame; in place of
// the body {refused, size} for one the page refused.
void MessageRelay::receiveRelayed(JSCValue* relayed) {
  if (!jsc_value_is_object(relayed)) return;
  auto stringOf = [relayed](const char* property) {
    JSCValue* value = jsc_value_object_get_property(relayed, property);
    std::string out;
    if (value && jsc_value_is_string(value)) {
      char* s = jsc_value_to_string(value);
      out = s ? std::string(s) : std::string();
      g_free(s);
    }
    if (value) g_object_unref(value);
    return out;
  };
  const std::string name = stringOf("name");
  if (name == kFrameRelay || !registered_.count(name)) return;
  std::optional<FrameInfo> frame;  // none: the main frame
  if (stringOf("key") != relayKey_) {
    frame = FrameInfo{false, os::net::URLRequest(os::URL::parse(stringOf("frame")))};
    if (frameRefused_ && frameRefused_(frame->request.URL())) return;
  }
  const std::string refused = stringOf("refused");
  if (!refused.empty()) {
    PageJSON written;
    written.refusal = refusalOf(refused);
    JSCValue* size = jsc_value_object_get_property(relayed, "size");
    if (size && jsc_value_is_number(size)) {
      written.atLeast = countOf(jsc_value_to_double(size));
    }
    if (size) g_object_unref(size);
    os::log("web engine: message to \"%@\" dropped: %@; refused in the page", name,
            refusalText(written, jsonBounds(), "its body"));
    return;
  }
  JSCValue* body = jsc_value_object_get_property(relayed, "body");
  if (body) receive(name, body, std::move(frame));
  if (body) g_object_unref(body);
}

// frame: the sub-frame the message comes from (none: the main frame).
void MessageRelay::receive(const std::string& name, JSCValue* value,
                           std::optional<FrameInfo> frame) {
  const EngineLimits limits = engineLimits();
  os::Data json;
  if (!jsc_value_is_undefined(value)) {
    const JSONBounds bounds = jsonBounds();
    PageJSON written = pageJSON(value, bounds);
    if (written.refusal != Refusal::None) {
      os::log("web engine: message to \"%@\" dropped: %@", name,
              refusalText(written, bounds, "its body"));
      return;
    }
    json = std::move(written.json);
  }
  if (pending_.size() >= limits.maxPendingMessages ||
      pendingBytes_ + json.size() > limits.maxPendingMessageBytes) {
    if (droppedWhileFull_++ == 0) {
      os::log(
          "web engine: messages dropped: %zu (%zu bytes of JSON) wait for their handlers "
          "already",
          pending_.size(), pendingBytes_);
    }
    return;
  }
  logDroppedWhileFull();
  pendingBytes_ += json.size();
  pending_.push_back(Pending{name, std::move(json), std::move(frame)});
  scheduleDrain();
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
    if (i > 0 && bytes + pending_.front().json.size() > limits.messageBatchBytes) break;
    Pending message = std::move(pending_.front());
    pending_.pop_front();
    pendingBytes_ -= message.json.size();
    bytes += message.json.size();
    os::ErrorPtr error;
    replaceLoneSurrogates(message.json);
    os::Value body = valueFromJSON(message.json, &error);
    if (error) {
      // Text the reader refuses (nesting deeper than it reads): dropped,
      // not handed on as nil.
      os::log("web engine: message to \"%@\" dropped: %@", message.name,
              error->localizedDescription());
      continue;
    }
    message.json = os::Data();  // released before the handler runs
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

/*
 * Answers every HTTP request from replies that a test sets per path. One catch-all route leads to
 * respond, which takes a queued one-time reply first, then the path's standing responder, then the
 * default reply, and render turns the choice into a response. Script tables are keyed by the
 * normalised path and guarded by mutex_, since requests and test code may use them at the same
 * time. Faults and recorded requests are kept by the underlying server_ instead, under the path
 * with a leading slash.
 */
#include "tests/servers/ScriptedJSONServer.h"

#include "os/foundation/JSONSerialization.h"

// The content type is left unset, and render then fills in the JSON one.
ScriptedJSONServer::Reply ScriptedJSONServer::Reply::JSON(os::Value value, int status) {
  Reply r;
  r.status = status;
  r.json = std::move(value);
  return r;
}

// Leaves json nil, which is how render knows to send the body as it stands.
ScriptedJSONServer::Reply ScriptedJSONServer::Reply::raw(std::string body, int status,
                                                         std::string contentType) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

ScriptedJSONServer::Reply ScriptedJSONServer::Reply::redirect(std::string location, int status) {
  Reply r = raw("", status, "");
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

ScriptedJSONServer::ScriptedJSONServer() {
  // The handler holds this, so the server must not serve requests once the object's members are
  // gone; the destructor stops it first.
  server_.onPrefix(
      "*", "/", [this](const os::testing::HttpRequestRecord& request) { return respond(request); });
}

ScriptedJSONServer::~ScriptedJSONServer() { server_.stop(); }

bool ScriptedJSONServer::start() { return server_.start(); }

void ScriptedJSONServer::stop() { server_.stop(); }

bool ScriptedJSONServer::restart() { return server_.restart(); }

std::string ScriptedJSONServer::baseURL() const { return server_.baseURL() + "/"; }

// baseURL already ends in a slash, so one leading slash is dropped: "/a" and "a" give the same
// URL. A query is kept.
std::string ScriptedJSONServer::url(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return baseURL() + std::string(path);
}

// Makes the key shared by scripting and lookup: "/login/dologin?x=1" and "login/dologin" both
// become "login/dologin", and "/" becomes the empty string. Letter case and a trailing slash still
// count.
std::string ScriptedJSONServer::normalizedPath(std::string_view path) {
  const auto query = path.find('?');
  if (query != std::string_view::npos) path = path.substr(0, query);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(path);
}

namespace {
// The server's own path ("/" + the normalised path), appended piece by piece:
// gcc 12 sees a false overlap in "/" + text.
std::string slashedPath(std::string_view path) {
  std::string slashed(1, '/');
  slashed += ScriptedJSONServer::normalizedPath(path);
  return slashed;
}
}  // namespace

// Fragments are allowed so that a bare string or number can be a whole body. A value that cannot
// be written gives an empty string.
std::string ScriptedJSONServer::jsonText(const os::Value& value) {
  auto data = os::foundation::JSONSerialization::dataWithJSONObject(
      value, os::foundation::kJSONWritingWithoutEscapingSlashes |
                 os::foundation::kJSONWritingFragmentsAllowed);
  return data ? os::stringFromData(*data) : std::string();
}

void ScriptedJSONServer::reply(std::string_view path, os::Value json, int status) {
  Reply r = Reply::JSON(std::move(json), status);
  // Written once here and shared by the copies of the reply, so a large body is not serialised
  // again for each request.
  r.jsonWritten = std::make_shared<const std::string>(jsonText(r.json));
  replyWith(path, [r](const os::testing::HttpRequestRecord&) { return r; });
}

void ScriptedJSONServer::replyRaw(std::string_view path, std::string body, int status,
                                  std::string contentType) {
  Reply r = Reply::raw(std::move(body), status, std::move(contentType));
  replyWith(path, [r](const os::testing::HttpRequestRecord&) { return r; });
}

// Replaces the path's earlier responder but leaves its queued replies, which still go first.
void ScriptedJSONServer::replyWith(std::string_view path, Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_[normalizedPath(path)] = std::move(responder);
}

// Each queued reply serves one request, in the order added. With a 500 queued over a standing 200,
// the first request gets 500 and the next 200.
void ScriptedJSONServer::replyOnce(std::string_view path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_[normalizedPath(path)].push_back(std::move(reply));
}

void ScriptedJSONServer::fault(std::string_view path, os::testing::HttpFault fault) {
  server_.setFault(slashedPath(path), fault);
}

void ScriptedJSONServer::releaseStep(std::string_view path, std::size_t count) {
  server_.releaseStep(slashedPath(path), count);
}

void ScriptedJSONServer::resetScripts() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    scripted_.clear();
    queued_.clear();
  }
  server_.clearFaults();
}

std::vector<os::testing::HttpRequestRecord> ScriptedJSONServer::requests() const {
  return server_.requests();
}

std::vector<os::testing::HttpRequestRecord> ScriptedJSONServer::requestsTo(
    std::string_view path) const {
  return server_.requestsTo(slashedPath(path));
}

std::optional<os::testing::HttpRequestRecord> ScriptedJSONServer::lastRequestTo(
    std::string_view path) const {
  auto all = requestsTo(path);
  if (all.empty()) return std::nullopt;
  return all.back();
}

std::size_t ScriptedJSONServer::requestCount(std::string_view path) const {
  return requestsTo(path).size();
}

void ScriptedJSONServer::clearRequests() { server_.clearRequests(); }

// A path with no default gets an empty 404.
ScriptedJSONServer::Reply ScriptedJSONServer::defaultReplyFor(
    const os::testing::HttpRequestRecord& request) {
  auto reply = defaultReply(normalizedPath(request.path), request);
  return reply ? *reply : Reply::raw("", 404, "");
}

os::testing::HttpResponse ScriptedJSONServer::respond(
    const os::testing::HttpRequestRecord& request) {
  const std::string path = normalizedPath(request.path);
  std::optional<Reply> reply;
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto queued = queued_.find(path);
    // A used-up queue stays in the map, so finding the path is not enough.
    if (queued != queued_.end() && !queued->second.empty()) {
      reply = std::move(queued->second.front());
      queued->second.pop_front();
    } else if (auto it = scripted_.find(path); it != scripted_.end()) {
      // Copied so that it can run after the lock is released; a responder may then script further
      // replies without locking mutex_ twice.
      responder = it->second;
    }
  }
  if (!reply) reply = responder ? responder(request) : defaultReplyFor(request);
  return render(*reply, request);
}

os::testing::HttpResponse ScriptedJSONServer::render(const Reply& reply,
                                                     const os::testing::HttpRequestRecord&) {
  const Reply* r = &reply;
  // A nil json selects the raw body. Otherwise the text prepared by reply is used when there is
  // one, and queued JSON replies are serialised here.
  os::testing::HttpResponse response =
      r->json.isNil()
          ? os::testing::HttpResponse(r->status, r->body, r->contentType)
          : os::testing::HttpResponse(
                r->status, r->jsonWritten ? *r->jsonWritten : jsonText(r->json),
                r->contentType.empty() ? "application/json; charset=utf-8" : r->contentType);
  for (const auto& [name, value] : r->headers) response.header(name, value);
  return response;
}

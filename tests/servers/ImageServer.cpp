/*
 * Answers image requests from registered fixtures, bent by an optional script for each path. A
 * script takes effect in two places: script() turns timing, framing and body damage into a fault
 * that server_ applies while sending, whereas status, redirect and gzip stream are chosen in
 * answer(). The three maps are shared with the worker threads and guarded by lock_.
 */
#include "tests/servers/ImageServer.h"

#include <utility>

ImageServer::ImageServer() {
  server_.onPrefix("GET", "/", [this](const os::testing::HttpRequestRecord& request) {
    return answer(request);
  });
}

ImageServer::~ImageServer() { server_.stop(); }

bool ImageServer::start() { return server_.start(); }
void ImageServer::stop() { server_.stop(); }

void ImageServer::serve(const std::string& path, os::Data bytes, std::string contentType) {
  std::lock_guard<std::mutex> guard(lock_);
  fixtures_[path] = Fixture{std::move(bytes), std::move(contentType)};
}

void ImageServer::script(const std::string& path, Script script) {
  os::testing::HttpFault fault;
  fault.delay = script.delay;
  fault.dripInterval = script.dripInterval;
  fault.dripChunk = script.dripChunk;
  fault.truncateAfter = script.truncate;
  fault.garbageBody = script.garbage;
  fault.contentLength = script.contentLength;
  // chunked wins when noLength is set as well; with neither, the body is sent with a length.
  fault.framing = script.chunked    ? os::testing::HttpFault::Framing::Chunked
                  : script.noLength ? os::testing::HttpFault::Framing::Close
                                    : os::testing::HttpFault::Framing::Length;
  fault.steps = script.steps;
  fault.endlessBody = script.endless;
  // dripChunk is left out because a chunk size means nothing without a pause. A script with only a
  // status, redirect or gzip size needs no fault.
  bool needsFault = script.delay > 0 || script.dripInterval > 0 || script.truncate ||
                    script.garbage || script.contentLength || script.noLength || script.chunked ||
                    !script.steps.empty() || script.endless;
  std::string bomb;
  // Compressed before lock_ is taken, so a large size does not hold up other requests.
  if (script.gzipInflating > 0) bomb = os::testing::gzip(std::string(script.gzipInflating, '\0'));
  {
    std::lock_guard<std::mutex> guard(lock_);
    scripts_[path] = std::move(script);
    // Drops the stream of an earlier script, which answer() would otherwise go on sending.
    if (bomb.empty()) {
      bombs_.erase(path);
    } else {
      bombs_[path] = std::move(bomb);
    }
  }
  if (needsFault) server_.setFault(path, fault);
}

void ImageServer::clearScript(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  scripts_.erase(path);
  bombs_.erase(path);
  // Faults are kept per prefix by the server; an empty fault replaces it.
  server_.setFault(path, os::testing::HttpFault{});
}

// The first match wins: redirect, status, gzip stream, then fixture. A script with only a delay
// falls through to the fixture.
os::testing::HttpResponse ImageServer::answer(const os::testing::HttpRequestRecord& request) {
  std::lock_guard<std::mutex> guard(lock_);
  auto script = scripts_.find(request.path);
  if (script != scripts_.end()) {
    if (script->second.redirectTo) {
      return os::testing::HttpResponse::redirect(*script->second.redirectTo);
    }
    if (script->second.status) return os::testing::HttpResponse(*script->second.status, "", "");
    auto bomb = bombs_.find(request.path);
    if (bomb != bombs_.end()) {
      return os::testing::HttpResponse(200, bomb->second, "image/png")
          .header("Content-Encoding", "gzip");
    }
  }
  auto fixture = fixtures_.find(request.path);
  if (fixture == fixtures_.end()) return os::testing::HttpResponse(404, "", "");
  return os::testing::HttpResponse(
      200, std::string(fixture->second.bytes.begin(), fixture->second.bytes.end()),
      fixture->second.contentType);
}

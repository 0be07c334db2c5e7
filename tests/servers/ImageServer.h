// ImageServer: local stand-in of the image hosts the web-image loader reads.
//
// Wire format: GET <path> answers the fixture registered for the path with
// status 200, its bytes as the body and its Content-Type; an unknown path
// gets 404 with an empty body. Every request is recorded with its headers.
//
// Per path, a test scripts: a status instead of the fixture (404, 500, 304:
// no body), a delay, a slow drip (chunk size and pause), a truncated body
// (the full length announced, fewer bytes sent, then the connection
// closed), a Content-Length that lies (larger or smaller than the body,
// 2^40), no length (the body ends when the connection closes, or chunked),
// a stepped body (held at byte offsets until the test releases each step), a
// redirect to another path, garbage bytes instead of the fixture, the
// fixture sent over and over without end (dripped or not), a gzip bomb (a
// small gzip stream, sent with "Content-Encoding: gzip", that inflates to
// far more than any picture); and stop() for a refused connection. Handlers
// run on the server's worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/base/Data.h"
#include "os/testing/HttpServer.h"

class ImageServer {
 public:
  struct Script {
    std::optional<int> status;                   // answered instead of the fixture
    double delay = 0;                            // seconds before answering
    double dripInterval = 0;                     // > 0: body in chunks with this pause
    std::size_t dripChunk = 1;                   // bytes per chunk
    std::optional<std::size_t> truncate;         // bytes sent of the announced body
    std::optional<std::string> redirectTo;       // a path on this server (302)
    bool garbage = false;                        // bytes that are no image
    std::optional<std::uint64_t> contentLength;  // announced instead of the true length
    bool noLength = false;                       // no Content-Length: ends at close
    bool chunked = false;                        // no Content-Length: chunked
    std::vector<std::size_t> steps;              // offsets held until releaseStep
    bool endless = false;                        // the fixture again and again, no end
    std::size_t gzipInflating = 0;               // > 0: a gzip of this many zero bytes
  };

  // One-line scripts.
  static Script status(int code) {
    Script s;
    s.status = code;
    return s;
  }
  static Script delayed(double seconds) {
    Script s;
    s.delay = seconds;
    return s;
  }
  static Script drip(double interval, std::size_t chunk) {
    Script s;
    s.dripInterval = interval;
    s.dripChunk = chunk;
    return s;
  }
  static Script truncated(std::size_t bytes) {
    Script s;
    s.truncate = bytes;
    return s;
  }
  static Script redirect(std::string path) {
    Script s;
    s.redirectTo = std::move(path);
    return s;
  }
  static Script garbageBytes() {
    Script s;
    s.garbage = true;
    return s;
  }
  static Script lyingLength(std::uint64_t announced) {
    Script s;
    s.contentLength = announced;
    return s;
  }
  // Close-delimited, or chunked.
  static Script withoutLength(bool chunked = false) {
    Script s;
    s.noLength = !chunked;
    s.chunked = chunked;
    return s;
  }
  // Without end: the fixture over and over, dripped when interval > 0.
  static Script endlessBody(double interval = 0, std::size_t chunk = 1) {
    Script s = drip(interval, chunk);
    s.endless = true;
    return s;
  }
  static Script gzipBomb(std::size_t inflated) {
    Script s;
    s.gzipInflating = inflated;
    return s;
  }
  static Script stepped(std::vector<std::size_t> offsets) {
    Script s;
    s.steps = std::move(offsets);
    return s;
  }

  ImageServer();
  ~ImageServer();

  bool start();
  void stop();
  std::string url(const std::string& path) const { return server_.url(path); }

  // Serves the bytes at the path with the content type.
  void serve(const std::string& path, os::Data bytes, std::string contentType);
  void script(const std::string& path, Script script);
  void clearScript(const std::string& path);
  // Stepped bodies: lets a request for the path send up to its next step;
  // how many requests for the path wait at a step now.
  void releaseStep(const std::string& path, std::size_t count = 1) {
    server_.releaseStep(path, count);
  }
  std::size_t requestsHeldAtStep(const std::string& path) const {
    return server_.requestsHeldAtStep(path);
  }

  std::vector<os::testing::HttpRequestRecord> requestsTo(const std::string& path) const {
    return server_.requestsTo(path);
  }
  std::vector<os::testing::HttpRequestRecord> requests() const { return server_.requests(); }
  std::size_t requestCount() const { return server_.requestCount(); }
  os::testing::HttpServer& http() { return server_; }

 private:
  os::testing::HttpResponse answer(const os::testing::HttpRequestRecord& request);

  struct Fixture {
    os::Data bytes;
    std::string contentType;
  };
  mutable std::mutex lock_;
  std::map<std::string, Fixture> fixtures_;
  std::map<std::string, Script> scripts_;
  std::map<std::string, std::string> bombs_;  // the gzip stream of a gzip-bomb script
  os::testing::HttpServer server_;
};

// PlatformAPIServer: local stand-in of the platform API server. Every
// request is a POST to "/sdkapicoupon2/<path>", routed by the exact path
// (letter case kept). Two body formats:
//   scrambled  Content-Type "text/html": gzip of "x", numbers joined by "_",
//              "y"; number i is Base64 character i plus key entry (i mod 64);
//              the Base64 text (CR LF between 64-character lines) holds the
//              JSON parameters. Replies go back the same way, on one line.
//   form       any other body: form fields; replies are JSON.
// The codec here is the stand-in's own, written from the wire format; only
// the key table comes from the build. Every request is recorded with its
// method, path, headers, format and decoded parameters. A reply object
// scripted with reply()/replyOnce() is answered in the request's format;
// raw bodies, statuses and faults are scripted as on every stand-in, and a
// path can be held until released. An unscripted path answers 404.
#pragma once

#include <condition_variable>
#include <set>

#include "tests/servers/ScriptedJSONServer.h"

class PlatformAPIServer : public ScriptedJSONServer {
 public:
  static constexpr const char* kBasePath = "sdkapicoupon2/";

  enum class Format { Scrambled, Form, Undecodable };
  struct Request {
    std::string method;
    std::string path;  // the API path ("login/dologin")
    std::vector<std::pair<std::string, std::string>> headers;
    Format format = Format::Form;
    os::Value parameters;  // dictionary (form fields as texts), nil when undecodable
    std::string header(std::string_view name) const;
  };

  ~PlatformAPIServer() override;

  // "http://127.0.0.1:<port>/" ... the host address for the configuration,
  // and the API base address ".../sdkapicoupon2/".
  std::string hostURL() const;
  std::string apiBaseURL() const;
  // The stand-in's route of an API path, for the scripting calls of
  // ScriptedJSONServer ("login/dologin" -> "sdkapicoupon2/login/dologin").
  static std::string route(std::string_view apiPath);

  // Requests to the API path wait unanswered until release (or until the
  // stand-in is destroyed); release held paths before calling stop().
  void hold(std::string_view apiPath);
  void release(std::string_view apiPath);

  std::vector<Request> apiRequests() const;
  std::vector<Request> apiRequestsTo(std::string_view apiPath) const;
  std::size_t apiRequestCount(std::string_view apiPath) const;

  // --- the stand-in's own codec ------------------------------------------------
  // The scrambled body of a JSON object (Base64 on one line, gzip).
  static std::string encodeScrambled(const os::Value& object);
  // The same with the request's Base64 line breaks (CR LF every 64).
  static std::string encodeScrambledRequest(const os::Value& object);
  // The object of a scrambled body (gzip or zlib, CR LF taken); nil when it
  // is not one.
  static os::Value decodeScrambled(std::string_view body);
  static std::string gunzip(std::string_view body);  // "" on failure

 protected:
  std::optional<Reply> defaultReply(const std::string& path,
                                    const os::testing::HttpRequestRecord& request) override;
  os::testing::HttpResponse render(const Reply& reply,
                                   const os::testing::HttpRequestRecord& request) override;

 private:
  mutable std::mutex recordsMutex_;
  std::vector<Request> records_;
  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  std::set<std::string> held_;
  bool stopping_ = false;
};

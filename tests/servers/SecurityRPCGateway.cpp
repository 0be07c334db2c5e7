/*
 * Answers the client's form POSTs over a local HTTP server and keeps a record of each call for
 * tests to read back. The constructor routes the path to respond(), which runs decode(), stores
 * the result and then picks a reply: a queued one first, then the scripted responder, then
 * defaultReplyFor(). The chosen Reply is turned into bytes, with an ETag or a 304 where that
 * applies. Scripts, queues and records share mutex_, while the ETag switch and the sequence number
 * are atomics used outside it. Scripts may be changed while the server runs and count from the
 * next request that looks them up.
 */
#include "tests/servers/SecurityRPCGateway.h"

#include <zlib.h>

#include <chrono>
#include <thread>

#include "os/base/Ascii.h"
#include "os/base/Date.h"
#include "os/base/Describe.h"
#include "os/crypto/Base64.h"
#include "os/crypto/Digest.h"
#include "os/foundation/JSONSerialization.h"

namespace {

constexpr const char* kRequestDataSeparator = "&requestData=";
constexpr const char* kOperationTypePrefix = "operationType=";

// The gzip (or zlib) stream inflated; nullopt when it is not one.
std::optional<std::string> inflateGZip(std::string_view bytes) {
  z_stream stream{};
  // 15 is zlib's largest window and the added 32 makes it detect a gzip or a zlib header by
  // itself, so both kinds of stream are accepted.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[4096];
  int status = Z_OK;
  // Each round drains up to 4096 bytes, so the output may be far larger than the buffer. A
  // truncated stream uses up its input, makes no more progress and ends with Z_BUF_ERROR. As that
  // is not Z_STREAM_END, the partial text is dropped and the result is nullopt.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// "%XX" sequences decoded ("+" stays a plus: the client escapes spaces).
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A sequence counts only when two characters follow the "%" and both are hex digits: "%5B1%5D"
    // becomes "[1]", while "%", "%4" and "%zz" are copied as they stand.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = os::ascii::hexValue(text[i + 1]);
      int lo = os::ascii::hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

os::Value parseJSON(std::string_view text, bool fragments = false) {
  return os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(text.begin(), text.end()),
      fragments ? std::uint32_t{os::foundation::kJSONReadingFragmentsAllowed} : 0u);
}

// The error-log payload: web-safe Base64 (padded) of "gzip" + gzip(JSON).
os::Value decodeErrorLog(const os::Value& payload) {
  // Each step that does not fit gives nil instead of an error: a payload that is not a string, bad
  // Base64, no "gzip" marker, or a stream that does not inflate. The four marker letters are plain
  // text in front of the real gzip header, so they are cut off before inflating.
  if (!payload.isString()) return os::Value();
  os::crypto::Base64DecodeOptions options;
  options.alphabet = os::crypto::Base64Alphabet::URLSafe;
  auto bytes = os::crypto::base64Decode(payload.str(), options);
  if (!bytes.ok()) return os::Value();
  const os::Data& data = bytes.value();
  std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
  if (raw.substr(0, 4) != "gzip") return os::Value();
  auto json = inflateGZip(raw.substr(4));
  return json ? parseJSON(*json) : os::Value();
}

}  // namespace

// --- replies ---------------------------------------------------------------------

SecurityRPCGateway::Reply SecurityRPCGateway::Reply::result(os::Value result) {
  Reply r;
  // A nil result leaves the key out altogether, so the client sees {"resultStatus":1000} and not
  // "result":null.
  if (result.isNil()) {
    r.envelope = os::Value::dict({{"resultStatus", 1000}});
  } else {
    r.envelope = os::Value::dict({{"resultStatus", 1000}, {"result", std::move(result)}});
  }
  return r;
}

SecurityRPCGateway::Reply SecurityRPCGateway::Reply::failure(int resultStatus, std::string memo,
                                                             std::string tips) {
  // The entries are collected in a list first because empty texts must not appear as keys: status
  // 7 with memo "busy" and no tips gives {"resultStatus":7,"memo":"busy"}.
  std::vector<std::pair<std::string, os::Value>> entries{{"resultStatus", resultStatus}};
  if (!memo.empty()) entries.emplace_back("memo", std::move(memo));
  if (!tips.empty()) entries.emplace_back("tips", std::move(tips));
  Reply r;
  r.envelope = os::Value::dict(std::move(entries));
  return r;
}

SecurityRPCGateway::Reply SecurityRPCGateway::Reply::withEnvelope(os::Value envelope,
                                                                  int httpStatus) {
  Reply r;
  r.envelope = std::move(envelope);
  r.httpStatus = httpStatus;
  return r;
}

SecurityRPCGateway::Reply SecurityRPCGateway::Reply::raw(std::string body, int httpStatus,
                                                         std::string contentType) {
  // The envelope stays nil, which is what makes respond() send the body unchanged.
  Reply r;
  r.body = std::move(body);
  r.httpStatus = httpStatus;
  r.contentType = std::move(contentType);
  return r;
}

SecurityRPCGateway::Reply SecurityRPCGateway::Reply::gzipBomb(std::size_t inflated) {
  // The body is compressed here, once, and respond() sends it as it is. An ETag made for it is
  // therefore the MD5 of the compressed bytes.
  Reply r = raw(os::testing::gzip(std::string(inflated, '0')));
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

// --- server ------------------------------------------------------------------------

SecurityRPCGateway::SecurityRPCGateway() : SecurityRPCGateway(os::testing::HttpServer::Options()) {}

SecurityRPCGateway::SecurityRPCGateway(os::testing::HttpServer::Options options)
    : server_(options) {
  // The handler keeps a pointer to this object, so the gateway must stay at one address while the
  // server runs; copying is deleted in the class.
  server_.on("*", kPath,
             [this](const os::testing::HttpRequestRecord& http) { return respond(http); });
}

os::testing::HttpServer::Options SecurityRPCGateway::tlsOptions() {
  os::testing::HttpServer::Options options;
  options.tls = true;
  return options;
}

// server_ is declared first and so destroyed last. Without this stop it would still be running
// while the maps, records and mutex that respond() uses are already gone.
SecurityRPCGateway::~SecurityRPCGateway() { server_.stop(); }

bool SecurityRPCGateway::start() { return server_.start(); }
void SecurityRPCGateway::stop() { server_.stop(); }
std::string SecurityRPCGateway::gatewayURL() const { return server_.url(kPath); }
std::vector<std::uint8_t> SecurityRPCGateway::authorityCertificateDER() const {
  return server_.authorityCertificateDER();
}

std::string SecurityRPCGateway::jsonText(const os::Value& value) {
  // Fragments are allowed so that a bare string or number can be written as well as a list or an
  // object. A value that cannot be written gives an empty string.
  auto data = os::foundation::JSONSerialization::dataWithJSONObject(
      value, os::foundation::kJSONWritingWithoutEscapingSlashes |
                 os::foundation::kJSONWritingFragmentsAllowed);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

SecurityRPCGateway::Request SecurityRPCGateway::decode(const os::testing::HttpRequestRecord& http) {
  // Works on the record alone and touches no member, so it needs no lock. For example
  // "operationType=a&requestData=%5B1%5D" gives type "a", requestData "[1]" and a one-element
  // params list. Without the separator the whole form is the head, and requestData and params keep
  // their empty defaults.
  Request request;
  request.http = http;
  request.compressed = http.header("Content-Encoding") == "gzip";
  request.form = http.body;
  // The HTTP layer may have inflated the body already; a gzip stream left
  // as it came is inflated here.
  if (request.form.size() >= 2 && static_cast<unsigned char>(request.form[0]) == 0x1f &&
      static_cast<unsigned char>(request.form[1]) == 0x8b) {
    if (auto inflated = inflateGZip(request.form)) request.form = *inflated;
  }
  // The view points into request.form, so it is taken only after the inflated text has been stored
  // there.
  std::string_view form = request.form;
  std::size_t split = form.find(kRequestDataSeparator);
  std::string_view head = split == std::string_view::npos ? form : form.substr(0, split);
  // A head without the prefix leaves operationType empty. Such a call is still recorded and
  // answered, under the type "".
  if (head.substr(0, std::string_view(kOperationTypePrefix).size()) == kOperationTypePrefix) {
    request.operationType = std::string(head.substr(std::string_view(kOperationTypePrefix).size()));
  }
  if (split != std::string_view::npos) {
    request.requestData =
        percentDecoded(form.substr(split + std::string_view(kRequestDataSeparator).size()));
    request.params = parseJSON(request.requestData);
  }
  if (request.operationType == kErrorLogCollect)
    request.errorLog = decodeErrorLog(request.params[0]);
  return request;
}

SecurityRPCGateway::Reply SecurityRPCGateway::defaultReplyFor(const Request& request) {
  if (request.operationType == kStaticDataReport) {
    os::Value report = request.params[0];
    std::string asdid = report["asdid"].isString() ? report["asdid"].str() : std::string();
    // The number is drawn for every report, even one that brings its own asdid. It goes into the
    // token's hash, so two reports with the same asdid get different tokens. A new asdid is the
    // first 24 of the 32 hex digits.
    long n = ++sequence_;
    if (asdid.empty()) asdid = os::crypto::md5Hex("asdid" + std::to_string(n)).substr(0, 24);
    std::string token = os::crypto::md5Hex("token" + asdid + std::to_string(n));
    auto now = static_cast<std::int64_t>(os::Date::now().timeIntervalSince1970 * 1000);
    return Reply::result(os::Value::dict({
        {"success", true},
        {"resultCode", "1000"},
        {"asdid", asdid},
        {"token", token},
        {"currentTime", std::to_string(now)},
        {"version", "3"},
        {"vkeySwitch", "100"},
        {"bugTrackSwitch", "1"},
        {"appListVer", "1"},
    }));
  }
  // The constant is passed as text, so the client finds a JSON string in "result" that it has to
  // parse a second time.
  if (request.operationType == kErrorLogCollect) return Reply::result(kErrorLogDelivered);
  return Reply::result(os::Value());
}

os::testing::HttpResponse SecurityRPCGateway::respond(const os::testing::HttpRequestRecord& http) {
  Request request = decode(http);
  Reply reply;
  bool chosen = false;
  {
    // Recording and taking a queued reply happen under one lock, so two calls at once cannot get
    // the same queued reply, and queued replies go out in the order of the records. The call is
    // recorded before any delay, so a test can see it while the answer is still held back.
    std::lock_guard<std::mutex> guard(mutex_);
    records_.push_back(request);
    auto queued = queued_.find(request.operationType);
    // A used-up queue stays in the map as an empty deque, hence the second test.
    if (queued != queued_.end() && !queued->second.empty()) {
      reply = std::move(queued->second.front());
      queued->second.pop_front();
      chosen = true;
    }
  }
  if (!chosen) {
    // The responder is copied under the lock and run after it is released. It may then call
    // methods of this gateway, which would deadlock on the non-recursive mutex_, and replacing the
    // script meanwhile does not destroy the function being run.
    Responder responder;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto scripted = scripted_.find(request.operationType);
      if (scripted != scripted_.end()) responder = scripted->second;
    }
    reply = responder ? responder(request) : defaultReplyFor(request);
  }
  if (reply.delay > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(reply.delay));
  }
  std::string body = reply.envelope.isNil() ? reply.body : jsonText(reply.envelope);
  os::testing::HttpResponse response(reply.httpStatus, body, reply.contentType);
  for (const auto& [name, value] : reply.headers) response.header(name, value);
  // An etag given by the reply is sent even with ETags off; the switch governs only the computed
  // one and the 304.
  std::optional<std::string> etag = reply.etag;
  if (!etag && etags_) {
    std::string quoted(1, '"');  // not "\"" + text: gcc 12 sees a false overlap
    quoted += os::crypto::md5Hex(body);
    quoted += '"';
    etag = quoted;
  }
  if (etag) {
    // The comparison is on the exact text, quotes included. A fixed scripted reply matches on the
    // second call, while the default device report has a new token each time and so a new ETag.
    // The 304 drops the reply's own status, body and headers.
    if (etags_ && http.header("If-None-Match") == *etag) {
      os::testing::HttpResponse notModified(304, "", "");
      notModified.header("ETag", *etag);
      return notModified;
    }
    response.header("ETag", *etag);
  }
  return response;
}

// --- scripting and records -------------------------------------------------------

void SecurityRPCGateway::reply(std::string_view operationType, Reply reply) {
  replyWith(operationType, [reply](const Request&) { return reply; });
}

void SecurityRPCGateway::replyWith(std::string_view operationType, Responder responder) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A later script replaces the earlier one for the type. An empty responder counts as none, and
  // respond() falls back to the default.
  scripted_[std::string(operationType)] = std::move(responder);
}

void SecurityRPCGateway::replyOnce(std::string_view operationType, Reply reply) {
  std::lock_guard<std::mutex> guard(mutex_);
  queued_[std::string(operationType)].push_back(std::move(reply));
}

void SecurityRPCGateway::fault(os::testing::HttpFault fault) { server_.setFault(kPath, fault); }

void SecurityRPCGateway::resetScripts() {
  {
    // The lock covers only the maps. sequence_ is not reset, so numbers used for asdids and tokens
    // go on rising.
    std::lock_guard<std::mutex> guard(mutex_);
    scripted_.clear();
    queued_.clear();
  }
  etags_ = false;
  server_.clearFaults();
}

std::vector<SecurityRPCGateway::Request> SecurityRPCGateway::requests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return records_;
}

std::vector<SecurityRPCGateway::Request> SecurityRPCGateway::requestsFor(
    std::string_view operationType) const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<Request> out;
  for (const auto& r : records_) {
    if (r.operationType == operationType) out.push_back(r);
  }
  return out;
}

std::optional<SecurityRPCGateway::Request> SecurityRPCGateway::lastRequestFor(
    std::string_view operationType) const {
  // requestsFor() takes mutex_ itself, so the lock must not be held here.
  auto all = requestsFor(operationType);
  if (all.empty()) return std::nullopt;
  return all.back();
}

std::size_t SecurityRPCGateway::requestCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return records_.size();
}

void SecurityRPCGateway::clearRequests() {
  std::lock_guard<std::mutex> guard(mutex_);
  records_.clear();
}

/*
 * Plays the server end of an encrypted payment exchange: each POST is decoded into a Request,
 * recorded, matched with a scripted or default Reply, and answered under the key the request
 * itself carried. Both routes run through handle, which calls decode, picks the reply and passes
 * the two to encode. One mutex guards the key pairs, the scripts, the recorded requests and the
 * tid counter. It is not recursive, so it is held for short blocks and released before decode or
 * encode is called. Key pairs are only ever appended, so an index stored in a Request stays valid.
 */
#include "tests/servers/CashierGatewayServer.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>

#include <cstdio>
#include <cstring>

#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/foundation/JSONSerialization.h"

using os::Data;
using os::Value;
using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;

namespace {

// Width of a length field. The format in lengthField and the "00000" of Raw::ZeroLength spell the
// same width by hand, so a change here must be made there too.
constexpr std::size_t kField = 5;

// Falls back to an empty object when serialization yields nothing, so the reply parts built from
// it still hold JSON.
std::string jsonText(const Value& v) {
  auto bytes = os::foundation::JSONSerialization::dataWithJSONObject(v);
  return bytes ? os::stringFromData(*bytes) : std::string("{}");
}

// Callers check the shape of the result: decode demands a dictionary for the params of a cashier
// request but takes the proto as it comes.
Value parseJSONBytes(const Data& bytes) {
  return os::foundation::JSONSerialization::JSONObjectWithData(bytes);
}

// Turns 42 into "00042". The width is a minimum, so a part of 100000 bytes or more would get a
// sixth digit and shift everything after it; parts must stay below that.
std::string lengthField(std::size_t n) {
  char field[16];
  std::snprintf(field, sizeof field, "%05zu", n);
  return field;
}

// A five-digit field: nullopt unless all five are digits.
std::optional<std::size_t> readField(const Data& bytes, std::size_t at) {
  // Comes before any byte is read, so an offset equal to the body size gives nullopt and not a
  // read past the end.
  if (bytes.size() < at + kField) return std::nullopt;
  std::size_t n = 0;
  for (std::size_t i = at; i < at + kField; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return std::nullopt;
    // "00128" passes through 0, 0, 1 and 12 to 128. Five digits cap the result at 99999, so this
    // cannot overflow.
    n = n * 10 + (bytes[i] - '0');
  }
  return n;
}

// The RSA block opened with a private key: the key text it held.
std::optional<std::string> openRSABlock(const std::string& privateKeyPEM,
                                        const std::uint8_t* block) {
  // All three contexts are initialised before anything can fail, because the frees at the end run
  // on every path.
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;
  mbedtls_pk_context pk;
  mbedtls_entropy_init(&entropy);
  mbedtls_ctr_drbg_init(&drbg);
  mbedtls_pk_init(&pk);
  std::optional<std::string> key;
  unsigned char out[GatewayCryptoKit::kRSABlock];
  std::size_t length = 0;
  // The chain stops at the first failure and leaves key empty. The + 1 counts the terminating NUL,
  // without which mbedTLS does not accept the text as PEM.
  if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) == 0 &&
      mbedtls_pk_parse_key(&pk, reinterpret_cast<const unsigned char*>(privateKeyPEM.c_str()),
                           privateKeyPEM.size() + 1, nullptr, 0) == 0 &&
      mbedtls_pk_decrypt(&pk, block, GatewayCryptoKit::kRSABlock, out, &length, sizeof out,
                         mbedtls_ctr_drbg_random, &drbg) == 0) {
    // The explicit length keeps a NUL inside the plaintext, which decode looks for at the end of
    // the key.
    key = std::string(reinterpret_cast<char*>(out), length);
  }
  mbedtls_pk_free(&pk);
  mbedtls_ctr_drbg_free(&drbg);
  mbedtls_entropy_free(&entropy);
  return key;
}

// Compressed once, on first use, then shared. Initialising a function-local static is thread-safe,
// which matters because several workers may ask for it at the same time.
const Data& gzipBombPayload() {
  static const Data bomb = GatewayCryptoKit::gzip(Data(32u * 1024 * 1024, '0'));
  return bomb;
}

}  // namespace

CashierGatewayServer::CashierGatewayServer()
    : CashierGatewayServer([] {
        os::testing::HttpServer::Options options;
        options.tls = true;
        return options;
      }()) {}

CashierGatewayServer::CashierGatewayServer(os::testing::HttpServer::Options options)
    : http_(options) {
  // Must be in place before a request is served: decode searches this list and currentPublicKey
  // takes its last element without checking for an empty one.
  keyPairs_.push_back(GatewayCryptoKit::builtInKeyPair());
  // Both handlers hold this, so the object must stay at one address; the deleted copy operations
  // see to that.
  http_.on("POST", kCashierPath,
           [this](const HttpRequestRecord& record) { return handle(record, false); });
  http_.on("POST", kLogPath,
           [this](const HttpRequestRecord& record) { return handle(record, true); });
}

// http_ is declared first and so destroyed last. Stopping it here ends the serving while the mutex
// and the containers used by the handlers still exist.
CashierGatewayServer::~CashierGatewayServer() { http_.stop(); }

bool CashierGatewayServer::start() { return http_.start(); }
void CashierGatewayServer::stop() { http_.stop(); }
std::string CashierGatewayServer::baseURL() const { return http_.baseURL(); }
std::string CashierGatewayServer::gatewayURL() const { return http_.url(kCashierPath); }
std::string CashierGatewayServer::logGatewayURL() const { return http_.url(kLogPath); }
std::string CashierGatewayServer::cashierPageURL() const {
  return http_.url("/h5cashier/index.html");
}

std::vector<std::uint8_t> CashierGatewayServer::authorityCertificateDER() const {
  return http_.authorityCertificateDER();
}

// --- scripting ---------------------------------------------------------------------------

void CashierGatewayServer::enqueueReply(Reply reply) {
  // The queue serves both paths: the next request takes the front reply, whether it is a cashier
  // call or a log post.
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(reply));
}

// Stays in force until overwritten or cleared, unlike a queued reply. The log gateway's reply is
// set under kLogPath, since a log has no action.
void CashierGatewayServer::setReplyForAction(const std::string& action, Reply reply) {
  std::lock_guard lock(mutex_);
  byAction_[action] = std::move(reply);
}

void CashierGatewayServer::clearReplies() {
  std::lock_guard lock(mutex_);
  queued_.clear();
  byAction_.clear();
}

CashierGatewayServer::Reply CashierGatewayServer::replyWith(Value object, Encoding encoding) {
  Reply reply;
  reply.object = std::move(object);
  reply.encoding = encoding;
  return reply;
}

// For Raw::Text the caller still has to fill rawText on the result; it is empty here.
CashierGatewayServer::Reply CashierGatewayServer::rawReply(Raw raw) {
  Reply reply;
  reply.raw = raw;
  return reply;
}

// Only marks the reply. The pair is made in encode each time the reply is served, so one set for
// an action rotates the key on every matching request.
CashierGatewayServer::Reply CashierGatewayServer::keyUpdateReply(Encoding encoding) {
  Reply reply;
  reply.keyUpdate = true;
  reply.encoding = encoding;
  return reply;
}

CashierGatewayServer::Reply CashierGatewayServer::keyUpdateReplyWith(Value object,
                                                                     Encoding encoding) {
  Reply reply = keyUpdateReply(encoding);
  reply.object = std::move(object);
  return reply;
}

CashierGatewayServer::Reply CashierGatewayServer::statusReply(int status) {
  Reply reply;
  reply.status = status;
  return reply;
}

namespace {

Value openWebRoute(const std::string& command) {
  return Value::dict(
      {{"end_code", Value("0")},
       {"form", Value::dict({{"onload", Value::dict({{"name", Value(command)}})}})}});
}

}  // namespace

Value CashierGatewayServer::defaultRouteReply() const {
  return openWebRoute("loc:openweb('" + cashierPageURL() + "','收银台')");
}

Value CashierGatewayServer::h5CashierRouteReply(const std::string& page,
                                                const std::vector<std::string>& hosts) {
  std::vector<Value> list;
  for (const auto& host : hosts) list.emplace_back(host);
  // Base64 text contains neither quotes nor commas, so the JSON can sit inside a quoted argument
  // of the command without ending it. The page is inserted unescaped and must not hold a single
  // quote.
  const std::string options = os::crypto::base64Encode(
      os::dataFromString(jsonText(Value::dict({{"hosts", Value::array(std::move(list))}}))));
  return openWebRoute("loc:openweb('" + page + "','收银台','" + options + "')");
}

Value CashierGatewayServer::defaultTidReply(std::size_t serial) {
  // Serial 1 gives tid "TID00000001" and client_key "ckTID00000001". The longest 64-bit number
  // needs 3 + 20 + 1 = 24 bytes, so 32 are enough.
  char tid[32];
  std::snprintf(tid, sizeof tid, "TID%08zu", serial);
  return Value::dict({{"tid", Value(tid)}, {"client_key", Value("ck" + std::string(tid))}});
}

Value CashierGatewayServer::defaultConfig() {
  return Value::dict(
      {{"tbreturl", Value("https://127.0.0.1/success?%@")},
       {"configQueryInterval", Value(30)},
       {"launchAppSwitch", Value::array({Value::dict({{"scheme", Value("vedizewallet")}}),
                                         Value::dict({{"scheme", Value("vedizewallethk")}})})}});
}

std::vector<GatewayCryptoKit::KeyPair> CashierGatewayServer::keyPairs() const {
  std::lock_guard lock(mutex_);
  return keyPairs_;
}

// Changes as soon as encode has made a pair, before the reply announcing it is sent.
std::string CashierGatewayServer::currentPublicKey() const {
  std::lock_guard lock(mutex_);
  return keyPairs_.back().publicKeyBase64;
}

std::vector<CashierGatewayServer::Request> CashierGatewayServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// A request that failed to decode or had no parameters has an empty action, so it turns up only
// when "" is asked for.
std::vector<CashierGatewayServer::Request> CashierGatewayServer::requestsWithAction(
    const std::string& action) const {
  std::vector<Request> out;
  // requests() locks mutex_ itself, so this method must not hold it. The loop runs over a copy and
  // is undisturbed by new arrivals.
  for (auto& request : requests()) {
    if (!request.isLog && request.action == action) out.push_back(request);
  }
  return out;
}

std::vector<CashierGatewayServer::Request> CashierGatewayServer::logRequests() const {
  std::vector<Request> out;
  for (auto& request : requests()) {
    if (request.isLog) out.push_back(request);
  }
  return out;
}

std::size_t CashierGatewayServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void CashierGatewayServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

// --- reading a request ------------------------------------------------------------------

CashierGatewayServer::Request CashierGatewayServer::decode(const HttpRequestRecord& record,
                                                           bool isLog) const {
  // Walks the body front to back, with at marking the next unread field. An early failure leaves
  // decoded false but keeps what was read so far, which shows how far the frame got.
  Request request;
  request.record = record;
  request.isLog = isLog;
  request.gzipped = os::lowercaseASCII(record.header("Vzp-Gzip")) == "true";
  const Data body(record.body.begin(), record.body.end());

  auto protoLength = readField(body, 0);
  // A length larger than the body would send the slice below past the end. For "00002{}" the proto
  // is bytes 5 and 6 and at becomes 7, the body size, so the frame has no parameters.
  if (!protoLength || body.size() < kField + *protoLength) {
    request.failure = "proto length";
    return request;
  }
  request.proto = parseJSONBytes(Data(body.begin() + kField, body.begin() + kField + *protoLength));
  std::size_t at = kField + *protoLength;
  if (at == body.size()) {
    request.decoded = true;  // a frame without parameters
    return request;
  }
  // Set before the checks: it says that bytes followed the proto, not that they form a valid
  // envelope.
  request.hasEnvelope = true;
  auto rsaLength = readField(body, at);
  if (!rsaLength || *rsaLength != GatewayCryptoKit::kRSABlock ||
      body.size() < at + kField + GatewayCryptoKit::kRSABlock) {
    request.failure = "RSA block length";
    return request;
  }
  const std::uint8_t* block = body.data() + at + kField;
  at += kField + GatewayCryptoKit::kRSABlock;
  auto cipherLength = readField(body, at);
  // An exact match, where the earlier checks only ask for enough bytes: the ciphertext must end
  // with the body, so surplus bytes are refused too.
  if (!cipherLength || body.size() != at + kField + *cipherLength) {
    request.failure = "ciphertext length";
    return request;
  }
  const Data cipher(body.begin() + at + kField, body.end());

  // Copied so that the slow RSA work runs without the lock, and a key update on another worker
  // cannot reallocate the vector under the loop.
  std::vector<GatewayCryptoKit::KeyPair> pairs;
  {
    std::lock_guard lock(mutex_);
    pairs = keyPairs_;
  }
  std::optional<std::string> key;
  // Tries the newest pair first and stops at the first that opens the block. The test precedes the
  // decrement, so two pairs are tried as 1, then 0, and the unsigned index never wraps inside the
  // body.
  for (std::size_t i = pairs.size(); i-- > 0 && !key;) {
    key = openRSABlock(pairs[i].privateKeyPEM, block);
    if (key) request.keyPairIndex = i;
  }
  if (!key) {
    request.failure = "RSA block";
    return request;
  }
  if (key->size() == GatewayCryptoKit::kKeyLength + 1 && key->back() == '\0') {
    key->pop_back();
    request.keyHadTrailingNul = true;
  }
  if (key->size() != GatewayCryptoKit::kKeyLength) {
    request.failure = "request key length";
    return request;
  }
  // Stored before the payload is opened, so a scripted reply can still be enciphered for a request
  // that fails in a later step.
  request.requestKey = *key;
  auto payload = GatewayCryptoKit::tripleDESDecrypt(*key, cipher);
  if (!payload) {
    request.failure = "3DES";
    return request;
  }
  request.sealedParams = *payload;
  if (request.gzipped) {
    payload = GatewayCryptoKit::gunzip(*payload);
    if (!payload) {
      request.failure = "gunzip";
      return request;
    }
  }
  request.params = *payload;
  request.paramsJSON = parseJSONBytes(request.params);
  // A log counts as decoded once its bytes are opened, whether or not they parse as a dictionary.
  if (!isLog) {
    if (!request.paramsJSON.isDict()) {
      request.failure = "params JSON";
      return request;
    }
    request.action = request.paramsJSON["action"]["method"].str();
  }
  request.decoded = true;
  return request;
}

// --- answering ---------------------------------------------------------------------------

Data CashierGatewayServer::framedReply(const Value& proto, const Value& object,
                                       const std::string& requestKey, bool gzipped) {
  return GatewayCryptoKit::replyFrame(jsonText(proto), jsonText(object), requestKey, gzipped);
}

HttpResponse CashierGatewayServer::handle(const HttpRequestRecord& record, bool isLog) {
  Request request = decode(record, isLog);
  Reply reply;
  bool scripted = false;
  {
    // One lock covers both recording and choosing, so with concurrent requests the order in
    // requests_ is the order in which queued replies were handed out. Undecodable requests are
    // recorded as well.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!queued_.empty()) {
      reply = std::move(queued_.front());
      queued_.pop_front();
      scripted = true;
    } else if (auto it = byAction_.find(isLog ? std::string(kLogPath) : request.action);
               it != byAction_.end()) {
      // Copied, not moved, so the entry can answer later requests.
      reply = it->second;
      scripted = true;
    }
  }
  if (!scripted) {
    // Reached only without a script: a scripted reply goes out even for an undecodable request.
    if (!request.decoded) return HttpResponse(400, "undecodable request", "text/plain");
    if (isLog) {
      reply.object = Value::dict({{"result", Value("ok")}});
    } else if (request.action == "main") {
      reply.object = defaultRouteReply();
    } else if (request.action == "gentid") {
      std::size_t serial;
      {
        std::lock_guard lock(mutex_);
        // Taken under the lock so that two workers never share a serial; the first is 1.
        serial = ++tidSerial_;
      }
      reply.object = defaultTidReply(serial);
    } else if (request.action == "obtain") {
      reply.object = Value::dict({{"st_sdk_config", defaultConfig()}});
    } else {
      // A frame without parameters also ends here, as it decodes with an empty action.
      return HttpResponse(404, "unknown action", "text/plain");
    }
  }
  return encode(reply, request);
}

// A key update takes precedence over a raw body, and a raw body over the encoding. A key update
// therefore ignores raw, proto, protoText and trailingBytes, but keeps the status and header name.
HttpResponse CashierGatewayServer::encode(const Reply& reply, const Request& request) {
  HttpResponse response(reply.status, "", "application/octet-stream");
  const std::string& key = request.requestKey;
  const Value emptyProto = Value::dict({{"data", Value::dict()}});
  auto gzipHeader = [&](bool gzipped) {
    response.header(reply.headerName, gzipped ? "true" : "false");
  };

  if (reply.keyUpdate) {
    // Generated outside the lock because making an RSA pair is slow. On failure the list is
    // unchanged and the answer is 500, whatever status the reply asked for.
    std::optional<GatewayCryptoKit::KeyPair> pair = GatewayCryptoKit::generateKeyPair();
    if (!pair) return HttpResponse(500, "no key pair", "text/plain");
    {
      std::lock_guard lock(mutex_);
      // Must happen before the reply leaves, since the client may use the new key at once. Older
      // pairs stay, so requests already under way can still be opened.
      keyPairs_.push_back(*pair);
    }
    const Value keyOnly = Value::dict({{"public_key", Value(pair->publicKeyBase64)}});
    const Value keyHolder = Value::dict({{"data", Value::dict({{"params", keyOnly}})}});
    // An object that is not a dictionary counts as none; a framed reply is then just the length
    // field and the proto, with no ciphertext.
    const bool withObject = reply.object.isDict();
    if (reply.encoding == Encoding::PlainJSON) {
      Value params = keyOnly;
      if (withObject) {
        std::vector<std::pair<std::string, Value>> members;
        for (const auto& [name, value] : reply.object.entries()) members.emplace_back(name, value);
        members.emplace_back("public_key", Value(pair->publicKeyBase64));
        params = Value::dict(std::move(members));
      }
      response.body = jsonText(Value::dict({{"data", Value::dict({{"params", params}})}}));
    } else {
      const bool gzipped = reply.encoding == Encoding::FramedGzip;
      const std::string proto = jsonText(keyHolder);
      response.body = withObject ? os::stringFromData(GatewayCryptoKit::replyFrame(
                                       proto, jsonText(reply.object), key, gzipped))
                                 : lengthField(proto.size()) + proto;
      gzipHeader(gzipped);
    }
    return response;
  }

  switch (reply.raw) {
    case Raw::None:
      break;
    case Raw::Text:
      response.body = reply.rawText;
      gzipHeader(true);
      return response;
    case Raw::Short:
      // One character short of a length field.
      response.body = "1234";
      gzipHeader(true);
      return response;
    case Raw::ZeroLength:
      // The length claims an empty proto, so a reader that follows it meets JSON text where the
      // next length field belongs.
      response.body = "00000" + jsonText(emptyProto);
      gzipHeader(true);
      return response;
    case Raw::ProtoOnly: {
      const std::string proto = jsonText(reply.proto);
      response.body = lengthField(proto.size()) + proto + reply.trailingBytes;
      gzipHeader(true);
      return response;
    }
    case Raw::BadPadding: {
      // 16 bytes whose last byte is no padding value: the PKCS#7 block the
      // cipher adds is cut off.
      Data cipher =
          GatewayCryptoKit::tripleDESEncrypt(key, os::dataFromString("{\"a\":\"bcdefghij\"}"));
      // The text has 17 bytes and is padded to 24. Cutting to 16 leaves two whole cipher blocks
      // whose plaintext ends in the quote before the brace, code 34, far above 8, the largest
      // padding value.
      cipher.resize(16);
      const std::string proto = jsonText(emptyProto);
      response.body = lengthField(proto.size()) + proto + lengthField(cipher.size()) +
                      os::stringFromData(cipher);
      gzipHeader(false);
      return response;
    }
    case Raw::WrongKey: {
      // This key has 24 characters like a real one, so the frame is well formed and only the key's
      // value is wrong.
      const Data frame =
          framedReply(emptyProto, defaultRouteReply(), "zyxwvutsrqponmlkjihgfedc", true);
      response.body = os::stringFromData(frame);
      gzipHeader(true);
      return response;
    }
    case Raw::EncodedBomb:
      // No frame at all: the compression is declared at HTTP level, where a client library may
      // undo it before the application sees a byte.
      response.body = os::stringFromData(gzipBombPayload());
      response.header("Content-Encoding", "gzip");
      gzipHeader(true);
      return response;
    case Raw::GzipBomb: {
      // Frame and cipher are valid here; the size shows only when the decrypted part is inflated.
      const Data cipher = GatewayCryptoKit::tripleDESEncrypt(key, gzipBombPayload());
      const std::string proto = jsonText(emptyProto);
      response.body = lengthField(proto.size()) + proto + lengthField(cipher.size()) +
                      os::stringFromData(cipher);
      gzipHeader(true);
      return response;
    }
  }

  switch (reply.encoding) {
    case Encoding::PlainJSON:
      // Uses no request key, so this form also works for a request that could not be decoded.
      // protoText and trailingBytes have no effect on it.
      response.body = jsonText(Value::dict({{"data", Value::dict({{"params", reply.object}})}}));
      break;
    case Encoding::FramedGzip:
    case Encoding::FramedPlain: {
      // One flag drives both the frame and the header, so the two agree.
      const bool gzipped = reply.encoding == Encoding::FramedGzip;
      const std::string proto = reply.protoText.empty() ? jsonText(reply.proto) : reply.protoText;
      response.body = os::stringFromData(GatewayCryptoKit::replyFrame(proto, jsonText(reply.object),
                                                                      key, gzipped)) +
                      reply.trailingBytes;
      gzipHeader(gzipped);
      break;
    }
  }
  return response;
}

#include "paysdk/APayProcessor.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "ZURAVLib/ZURAVDevice.h"
#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/crypto/Base64.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/UserDefaults.h"
#include "paysdk/APSecurityRoutines.h"
#include "paysdk/APayGatewayConfig.h"
#include "paysdk/APayLoadViewInterface.h"
#include "paysdk/APayRouteName.h"
#include "paysdk/APaySecurity.h"
#include "paysdk/MMPTools.h"
#include "paysdk/NSString+APEX.h"
#include "paysdk/UIDevice+APEX.h"
#include "paysdk/VZPTrackManagerInterface.h"
#include "paysdk/net/APayNetwork.h"

using os::Data;
using os::MutableDict;
using os::Value;

namespace {

constexpr const char* kAppKey = "1181444698315112";
constexpr const char* kApiVersion = "4.9.0";
constexpr const char* kNewApiVersion = "5.0.0";
constexpr const char* kAuthSuffix =
    "view=wap&scope=kuaijie&login_goal=auth&prod_code=WAP_FAST_LOGIN";
constexpr const char* kZuravKey = "mpzurav";
constexpr const char* kEndCodeKey = "zid_endcode";
constexpr const char* kWalletAppStorePath = "/cn/app/zhi-fu-bao-qian-bao-qiang/id333206289?mt=8";
constexpr std::size_t kGzipStep = 16384;
// A gzip member's header and trailer with no content.
constexpr std::size_t kGzipFrameLength = 18;
constexpr std::size_t kMaxLengthField = 99999;
constexpr int kMaxResends = 1;

std::shared_ptr<os::foundation::UserDefaults> defaults() {
  return os::foundation::UserDefaults::standardUserDefaults();
}

struct Addresses {
  std::mutex mutex;
  std::string logGateway = APayProcessor::kUnconfiguredLogGatewayURL;
  std::string appStoreHost = APayProcessor::kUnconfiguredAppStoreHost;
};

Addresses& addresses() {
  static os::NoDestructor<Addresses> a;
  return *a;
}

void appendLength(Data& out, std::size_t length) {
  char field[8];
  std::snprintf(field, sizeof field, "%05zu", length);
  out.insert(out.end(), field, field + 5);
}

// A five-digit field read as a decimal number from its leading digits.
// A five-digit length field; nullopt when the body has no such field there.
std::optional<std::size_t> readLength(const Data& body, std::size_t at) {
  if (body.size() < at + 5) return std::nullopt;
  std::size_t value = 0;
  for (std::size_t i = at; i < at + 5; ++i) {
    if (body[i] < '0' || body[i] > '9') return std::nullopt;
    value = value * 10 + (body[i] - '0');
  }
  return value;
}

Value jsonValue(const Data& bytes) {
  return os::foundation::JSONSerialization::JSONObjectWithData(
      bytes, os::foundation::kJSONReadingMutableContainers);
}

Value publicKeyOf(const Value& json) { return json["data"]["params"]["public_key"]; }

bool isNonEmptyText(const Value& v) { return v.isString() && !v.str().empty(); }

// Reports reach tracking on the main thread; one made while a reply is
// read on a worker is queued there, ahead of the reply's answer.
void track(bool net, const std::string& name, const std::string& message) {
  if (!os::dispatch::isMainThread()) {
    os::dispatch::mainQueue()->async([net, name, message] { track(net, name, message); });
    return;
  }
  auto tracker = VZPTrackManagerInterface::shared();
  if (!tracker) return;
  if (net) {
    tracker->onTrackNetError(name, message);
  } else {
    tracker->onTrackBizError(name, message);
  }
}

Value errorResult(const os::ErrorPtr& error) {
  return Value::dict({{"error", error ? Value(error) : Value("")}});
}

}  // namespace

// --- a request in flight -----------------------------------------------------------------

struct APayProcessor::Request {
  std::string type;  // "pay", "auth", "tid", "info"; "" for a log upload
  std::optional<std::string> externalInfo;
  Value logDict;
  ResultBlock callback;
  int resends = 0;
  bool isLog() const { return type.empty(); }
  bool showsLoading() const { return type != "tid" && type != "info" && !isLog(); }
};

std::shared_ptr<APayProcessor> APayProcessor::make() { return std::make_shared<APayProcessor>(); }

const std::vector<std::string>& APayProcessor::requestTypes() {
  static const std::vector<std::string> kTypes = {"pay", "auth", "tid", "info", ""};
  return kTypes;
}

APayNetwork::Sending APayProcessor::sendingFor(std::string_view type) {
  return type == "info" ? APayNetwork::Sending::Read : APayNetwork::Sending::AtMostOnce;
}

void APayProcessor::processOrder(const std::string& orderStr, ResultBlock callback) {
  procBizReqInfo(orderStr, "pay", std::move(callback));
}

void APayProcessor::processAuthInfo(const std::string& wapDescription, ResultBlock callback) {
  procBizReqInfo(wapDescription + "&" + kAuthSuffix, "auth", std::move(callback));
}

void APayProcessor::processGenTid(ResultBlock callback) {
  procBizReqInfo(std::nullopt, "tid", std::move(callback));
}

void APayProcessor::processGetConfigInfo(ResultBlock callback) {
  procBizReqInfo(std::nullopt, "info", std::move(callback));
}

void APayProcessor::processLog(const Value& logDict, ResultBlock callback) {
  auto request = std::make_shared<Request>();
  request->logDict = logDict;
  request->callback = std::move(callback);
  sendLog(request);
}

void APayProcessor::procBizReqInfo(const std::optional<std::string>& externalInfo,
                                   const std::string& reqType, ResultBlock callback) {
  auto request = std::make_shared<Request>();
  request->type = reqType == "auth" || reqType == "tid" || reqType == "info" ? reqType : "pay";
  request->externalInfo = externalInfo;
  request->callback = std::move(callback);
  send(request);
}

// --- request parts ---------------------------------------------------------------------

Value APayProcessor::mainActionDic() {
  return Value::dict(
      {{"action", Value::dict({{"type", Value("cashier")}, {"method", Value("main")}})}});
}

Value APayProcessor::gentidActionDic() {
  return Value::dict(
      {{"action", Value::dict({{"type", Value("cashier")}, {"method", Value("gentid")}})}});
}

Value APayProcessor::infoActionDic() {
  return Value::dict(
      {{"action", Value::dict({{"type", Value("sdkConfig")}, {"method", Value("obtain")}})}});
}

Value APayProcessor::netUtilDic(bool newApiVer) {
  return Value::dict({{"namespace", Value("com.vedize.mobilecashier")},
                      {"api_name", Value("com.vedize.mcpay")},
                      {"api_version", Value(newApiVer ? kNewApiVersion : kApiVersion)}});
}

APayProcessor::RequestParts APayProcessor::reqDataWithBizDict(const Value& bizDict,
                                                              const Value& actDict,
                                                              bool newApiVer) {
  RequestParts parts;
  const Value proto = Value::dict({{"data", netUtilDic(newApiVer)}});
  parts.proto = os::foundation::JSONSerialization::dataWithJSONObject(proto).value_or(Data());
  MutableDict params;
  params.addEntries(actDict);
  params.addEntries(bizDict);
  setDeviceInfo(params);
  parts.params =
      os::foundation::JSONSerialization::dataWithJSONObject(params.value()).value_or(Data());
  return parts;
}

void APayProcessor::setDeviceInfo(MutableDict& params) {
  params.set("user_agent", Value(UIDeviceAPEX::userAgent()));
  if (auto tid = UIDeviceAPEX::tid(); tid && !tid->empty()) params.set("tid", Value(*tid));
  params.set("app_key", Value(kAppKey));
  params.set("new_client_key", Value(NSStringAPEX::randomNumWithCount(10)));
  if (auto device = zurav()) params.set("zurav", Value(*device));
  params.set("pa", Value(appInfo()));
}

APayProcessor::Frame APayProcessor::reqDataWithProto(const Data& proto,
                                                     const std::optional<Data>& params,
                                                     const APTaskInfoData& info) {
  Frame frame;
  if (proto.size() > kMaxLengthField) {
    frame.error = os::Error::withDescription(kAPProcessorErrorDomain, kAPRequestTooLargeErrorCode,
                                             "request proto too large");
    return frame;
  }
  appendLength(frame.body, proto.size());
  frame.body.insert(frame.body.end(), proto.begin(), proto.end());
  if (!params) return frame;

  std::optional<Data> zipped = gzipCompressWithData(*params);
  frame.zipType = zipped ? kAPZipTypeGzip : kAPZipTypePlain;
  const Data& payload = zipped ? *zipped : *params;
  // 3DES with PKCS#7 always adds 1 to 8 bytes.
  if ((payload.size() / 8 + 1) * 8 >= kAPMaxCiphertextLength) {
    frame.error = os::Error::withDescription(kAPProcessorErrorDomain, kAPRequestTooLargeErrorCode,
                                             "request parameters too large");
    return frame;
  }
  // A stored key that does not parse gives no envelope: the proto-only
  // frame goes out (the gateway may answer it with a key update).
  if (auto envelope = APaySecurity::sharedSecurity().encryptData(payload, info)) {
    frame.body.insert(frame.body.end(), envelope->begin(), envelope->end());
  }
  return frame;
}

std::optional<Data> APayProcessor::gzipCompressWithData(const Data& data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  Data out(kGzipStep);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  do {
    if (stream.total_out >= out.size()) out.resize(out.size() + kGzipStep);
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    rc = deflate(&stream, Z_FINISH);
  } while (rc == Z_OK || (rc == Z_BUF_ERROR && stream.avail_out == 0));
  const std::size_t produced = stream.total_out;
  deflateEnd(&stream);
  if (rc != Z_STREAM_END || produced == 0) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<Data> APayProcessor::gzipDecompressWithData(const Data& data) {
  if (data.empty()) return std::nullopt;
  z_stream stream{};
  if (inflateInit2(&stream, 47) != Z_OK) return std::nullopt;
  // The buffer starts at one and a half times the input and grows by half
  // the input, at least 16 KiB a step (half of a short input can be 0),
  // never beyond kAPMaxInflatedLength. A gzip stream's trailer states its
  // content's length (modulo 2^32): the buffer starts there instead, which
  // spares the copies of growing it for a reply that inflates several times
  // over. The statement is only a hint, capped by what deflate can expand to
  // (about 1032 to 1); the stream's own check still decides.
  const std::size_t step = std::max(data.size() / 2, kGzipStep);
  std::size_t first = data.size() + data.size() / 2;
  if (data.size() >= kGzipFrameLength && data[0] == 0x1f && data[1] == 0x8b) {
    const std::uint8_t* trailer = data.data() + data.size() - 4;
    const std::size_t stated =
        static_cast<std::size_t>(trailer[0]) | static_cast<std::size_t>(trailer[1]) << 8 |
        static_cast<std::size_t>(trailer[2]) << 16 | static_cast<std::size_t>(trailer[3]) << 24;
    first = std::min(stated, data.size() * 1032) + 1;  // + 1: the end fits the first call
  }
  Data out(std::min(first, kAPMaxInflatedLength));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  bool ok = false;
  for (;;) {
    if (stream.total_out >= out.size()) {
      if (out.size() >= kAPMaxInflatedLength) break;
      out.resize(std::min(out.size() + step, kAPMaxInflatedLength));
    }
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    const uLong before = stream.total_out;
    const uInt inBefore = stream.avail_in;
    rc = inflate(&stream, Z_SYNC_FLUSH);
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    // No progress with room left: the input ended before the stream did.
    if (stream.total_out == before && stream.avail_in == inBefore && stream.avail_out > 0) break;
  }
  const std::size_t produced = stream.total_out;
  inflateEnd(&stream);
  if (!ok) return std::nullopt;
  out.resize(produced);
  return out;
}

std::string APayProcessor::appInfo() {
  const Value& info = os::foundation::Bundle::mainBundle()->infoDictionary();
  const Value identifier = info["CFBundleIdentifier"];
  const Value version = info["CFBundleVersion"];
  return "(" + (identifier.isString() ? identifier.str() : std::string()) + ";" +
         (version.isString() ? version.str() : std::string()) + ")";
}

std::string APayProcessor::appId() {
  const Value identifier =
      os::foundation::Bundle::mainBundle()->infoDictionary()["CFBundleIdentifier"];
  if (!identifier.isString()) return "VEDIZESDK";
  const std::string& text = identifier.str();
  const std::size_t dot = text.rfind('.');
  const std::string last = dot == std::string::npos ? text : text.substr(dot + 1);
  return last.empty() ? "VEDIZESDK" : os::uppercaseString(last);
}

std::optional<std::string> APayProcessor::zurav() {
  const Value stored = defaults()->stringForKey(kZuravKey);
  if (isNonEmptyText(stored)) return stored.str();
  const std::string device = ZURAVDevice::zurav();
  defaults()->setObject(Value(device), kZuravKey);
  return device;
}

// --- sending ---------------------------------------------------------------------------

void APayProcessor::send(const std::shared_ptr<Request>& request) {
  APTaskInfoData info;
  makeRequestKey(&info);

  Value action = request->type == "tid"    ? gentidActionDic()
                 : request->type == "info" ? infoActionDic()
                                           : mainActionDic();
  const Value biz =
      Value::dict({{"external_info", Value(request->externalInfo.value_or(std::string()))}});
  RequestParts parts = reqDataWithBizDict(biz, action, request->type == "info");
  Frame frame = reqDataWithProto(parts.proto, parts.params, info);
  if (frame.error) {
    if (request->callback) request->callback(errorResult(frame.error));
    return;
  }

  Value headers =
      Value::dict({{"Vzp-Param", Value("")},
                   {"Operation-Type", Value("vedize.vzp.cashier.dispatch.bytes")},
                   {"Vzp-Gzip", Value(frame.zipType == kAPZipTypeGzip ? "true" : "false")},
                   {"AppId", Value(appId())},
                   {"Version", Value("2.0")}});
  const bool loading = request->showsLoading();
  if (loading) APayLoadViewInterface::showLoadingOnShared();
  auto self = shared_from_this();
  APayNetwork::defaultClient().postWithUrl(
      std::nullopt, headers, frame.body,
      [self, request, info, loading](const Value& body, const Value& replyHeaders) {
        readReply(body, replyHeaders, info, false, [self, request, loading](const Value& reply) {
          const std::optional<Value> result = takeReply(*request, reply);
          if (!result) {
            if (loading) APayLoadViewInterface::dismissLoadingOnShared();
            self->send(request);
            return;
          }
          if (request->callback) request->callback(*result);
          if (loading) APayLoadViewInterface::dismissLoadingOnShared();
        });
      },
      [request, loading](const os::ErrorPtr& error) {
        reportNetError(error);
        if (request->callback) request->callback(errorResult(error));
        if (loading) APayLoadViewInterface::dismissLoadingOnShared();
      },
      sendingFor(request->type));
}

void APayProcessor::sendLog(const std::shared_ptr<Request>& request) {
  APTaskInfoData info;
  makeRequestKey(&info);
  const Value proto = request->logDict["proto_data"];
  const Value param = request->logDict["param_data"];
  std::optional<Data> params;
  if (param.isData()) params = param.data();
  Frame frame = reqDataWithProto(proto.isData() ? proto.data() : Data(), params, info);
  if (frame.error) {
    if (request->callback) request->callback(errorResult(frame.error));
    return;
  }
  Value headers = Value::dict();
  if (frame.zipType != kAPZipTypeNotStated) {
    headers =
        Value::dict({{"Vzp-Gzip", Value(frame.zipType == kAPZipTypeGzip ? "true" : "false")}});
  }
  auto self = shared_from_this();
  APayNetwork::defaultClient().postWithUrl(
      logGatewayURL(), headers, frame.body,
      [self, request, info](const Value& body, const Value& replyHeaders) {
        readReply(body, replyHeaders, info, true, [self, request](const Value& reply) {
          const std::optional<Value> result = takeReply(*request, reply);
          if (!result) {
            self->sendLog(request);
            return;
          }
          if (request->callback) request->callback(*result);
        });
      },
      [request](const os::ErrorPtr& error) {
        if (request->callback) request->callback(errorResult(error));
      });
}

void APayProcessor::readReply(const Value& body, const Value& headers, const APTaskInfoData& info,
                              bool isLogReq, std::function<void(const Value& reply)> take) {
  const std::int64_t zipType = getZipTypeFromHeader(headers);
  os::dispatch::globalQueue()->async([body, zipType, info, isLogReq, take]() {
    Value reply = processRepData(body, zipType, info, isLogReq);
    os::dispatch::mainQueue()->async([reply, take]() mutable {
      take(reply);
      // Released on a worker too: a reply of many members takes a while.
      os::dispatch::globalQueue()->async([released = std::move(reply)] {});
    });
  });
}

std::optional<Value> APayProcessor::takeReply(Request& request, const Value& reply) {
  DeviceWrites writes;
  parseResponseDict(reply, writes);
  writes.carriesKey = reply.contains("public_key");
  if (writes.carriesKey) {
    const Value key = reply["public_key"];
    if (key.isString()) writes.publicKey = key.str();
  }
  Value result;
  if (request.isLog()) {
    // A log's result is its reply object, less the key.
    MutableDict rest;
    if (writes.carriesKey) rest.addEntries(reply);
    rest.remove("public_key");
    result = !writes.carriesKey ? reply : rest.count() > 0 ? rest.value() : Value();
  } else if (request.type == "info") {
    result = reply["st_sdk_config"];
  } else {
    result = processDataWithJson(reply, writes);
  }
  writes.write();
  if (!result.isNil()) return result;
  // Only a reply that hands over a new key and says nothing else asks for
  // the request again.
  const bool keyAlone = writes.carriesKey && reply.count() == 1;
  if (keyAlone && request.resends < kMaxResends) {
    ++request.resends;
    return std::nullopt;
  }
  // A log's block hears a reply without a result as nil.
  if (request.isLog() && !writes.carriesKey) return Value();
  return errorResult(systemBusyError());
}

void APayProcessor::DeviceWrites::write() const {
  if (carriesKey) APaySecurity::sharedSecurity().savePublicKey(publicKey);
  if (endCode) defaults()->setObject(Value(*endCode), kEndCodeKey);
  if (tid || clientKey) UIDeviceAPEX::saveTid(tid, clientKey);
}

void APayProcessor::reportNetError(const os::ErrorPtr& error) {
  if (!error) {
    track(true, "net(http err)", "");
    return;
  }
  const std::string name = "net(http err(" + std::to_string(error->code()) + "))";
  std::string message = error->localizedDescription();
  if (error->domain() == os::kURLErrorDomain) {
    message = os::format("(%@|%@)", Value(message),
                         error->userInfo()[os::kURLErrorFailingURLStringErrorKey]);
  }
  track(true, name, message);
}

// --- reply -----------------------------------------------------------------------------

std::int64_t APayProcessor::getZipTypeFromHeader(const Value& headers) {
  for (const auto& [name, value] : headers.entries()) {
    if (os::lowercaseASCII(name) != "vzp-gzip") continue;
    const std::string text = value.isString() ? value.str() : std::string();
    if (text.empty()) return kAPZipTypeNotStated;
    const char c = text[0];
    const bool yes = c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    return yes ? kAPZipTypeGzip : kAPZipTypePlain;
  }
  return kAPZipTypeNotStated;
}

// The reply object a frame holds after its proto part: the decrypted
// reply JSON, the proto object itself when no ciphertext follows (unless
// it carries a key), nil for a damaged frame or a ciphertext that does not
// open.
Value APayProcessor::frameReplyObject(const Data& bytes, std::size_t protoLength,
                                      const Value& proto, std::int64_t zipType,
                                      const APTaskInfoData& info, bool isLogReq) {
  // After the proto part: nothing, or a length field and at most that many
  // bytes. Anything else after the declared lengths is a damaged frame.
  const std::optional<std::size_t> declared = readLength(bytes, protoLength + 5);
  const std::size_t frameEnd = protoLength + (declared ? 10 + *declared : 5);
  if (bytes.size() > frameEnd) return Value();
  const std::size_t cipherLength = declared.value_or(0);
  if (cipherLength < 1 || bytes.size() < protoLength + 10 + cipherLength) {
    // A proto part that carries a key is that key's carrier, not a result.
    return publicKeyOf(proto).isNil() ? proto : Value();
  }
  const Data cipher(bytes.begin() + protoLength + 10,
                    bytes.begin() + protoLength + 10 + cipherLength);
  std::optional<Data> plain = APaySecurity::sharedSecurity().decryptData(cipher, info);
  if (!isLogReq && (!plain || plain->empty())) track(false, "deCryptGzip(decrypt err)", "");
  if (zipType == kAPZipTypeGzip && plain) {
    plain = gzipDecompressWithData(*plain);
    if (!isLogReq && (!plain || plain->empty())) track(false, "deCryptGzip(unzip err)", "");
  }
  return plain ? jsonValue(*plain) : Value();
}

Value APayProcessor::processRepData(const Value& body, std::int64_t zipType,
                                    const APTaskInfoData& info, bool isLogReq) {
  if (!body.isData() || body.data().empty()) return Value();
  const Data& bytes = body.data();
  if (zipType != kAPZipTypePlain && zipType != kAPZipTypeGzip) {
    // A key travels in data.params, beside the reply's other members.
    return jsonValue(bytes)["data"]["params"];
  }
  const std::size_t protoLength = readLength(bytes, 0).value_or(0);
  if (protoLength < 1 || bytes.size() < protoLength + 5) return Value();
  const Value proto = jsonValue(Data(bytes.begin() + 5, bytes.begin() + 5 + protoLength));
  // A proto part that is no JSON is a damaged frame, whatever follows it.
  if (proto.isNil()) return Value();
  // A key in the proto part: the rest of the frame is read all the same (a
  // reply may carry a key and a result) and the key joins its reply object.
  Value reply = frameReplyObject(bytes, protoLength, proto, zipType, info, isLogReq);
  const Value key = publicKeyOf(proto);
  if (key.isNil()) return reply;
  MutableDict joined;
  if (reply.isDict()) joined.addEntries(reply);
  joined.set("public_key", key);
  return joined.value();
}

Value APayProcessor::parseResponseDict(const Value& reply, DeviceWrites& writes) {
  const Value tid = reply["tid"];
  const Value clientKey = reply["client_key"];
  if (isNonEmptyText(tid) && isNonEmptyText(clientKey)) {
    writes.tid = tid.str();
    writes.clientKey = clientKey.str();
  }
  return reply;
}

Value APayProcessor::processDataWithJson(const Value& json, DeviceWrites& writes) {
  const Value endCode = json["end_code"];
  if (isNonEmptyText(endCode)) writes.endCode = endCode.str();
  const Value name = json["form"]["onload"]["name"];
  if (!name.isString()) return Value();
  return analyseJSCommand(name.str(), writes);
}

namespace {

// The dictionary of one command the route name's grammar took.
Value dictionaryOf(const APayRouteCommand& command) {
  using Kind = APayRouteCommand::Kind;
  const auto& args = command.arguments;
  auto text = [&](std::size_t i) { return Value(args[i]); };
  switch (command.kind) {
    case Kind::Update:
      return Value::dict(
          {{"command", Value("update_tid")}, {"tid", text(1)}, {"client_key", text(2)}});
    case Kind::Wappay:
      if (args.size() == 2) {
        return Value::dict({{"command", Value("wappay")}, {"url", text(0)}, {"params", text(1)}});
      }
      return Value::dict({{"command", Value("wappay")}, {"url", text(0)}});
    case Kind::Confirm:
      return Value::dict({{"command", Value("confirm")},
                          {"confirm_param", Value::dict({{"title", text(0)},
                                                         {"message", text(1)},
                                                         {"ok", text(2)},
                                                         {"cancel", text(3)},
                                                         {"ok_action", text(4)},
                                                         {"cancel_action", text(5)}})}});
    case Kind::Exit:
      return Value::dict({{"command", Value("exit")}});
    case Kind::Download:
      return Value::dict(
          {{"command", Value("download")},
           {"url", args.empty() ? Value(APayProcessor::walletDownloadURL()) : text(0)}});
    case Kind::OpenWeb: {
      MutableDict result;
      result.set("command", Value("h5pay"));
      result.set("url", text(0));
      if (args.size() >= 2) {
        MutableDict params;
        params.set("title", text(1));
        if (args.size() >= 3) {
          if (auto decoded = os::crypto::base64Decode(args[2])) {
            const Value options = MMPTools::dictFromData(Value(*decoded));
            if (options.isDict()) params.set("ap_h5_options", options);
          }
        }
        result.set("params", params.value());
      }
      return result.value();
    }
  }
  return Value();
}

}  // namespace

Value APayProcessor::analyseJSCommand(std::string_view command, DeviceWrites& writes) {
  // The whole name is read by its grammar first: a name that is not whole
  // and well-formed gives nothing, and none of its commands is carried out.
  const std::optional<APayRouteName> route = APayRouteName::parse(command);
  if (!route) return Value();
  Value result;
  for (const auto& piece : route->pieces) {
    if (!piece) continue;
    const Value parsed = dictionaryOf(*piece);
    const std::string name = parsed["command"].str();
    if (name == "update_tid") {
      // As saveTid keeps them: an empty text leaves the value before it.
      if (!parsed["tid"].str().empty()) writes.tid = parsed["tid"].str();
      if (!parsed["client_key"].str().empty()) writes.clientKey = parsed["client_key"].str();
    } else if (name == "wappay" || name == "h5pay") {
      MutableDict copy;
      copy.addEntries(parsed);
      result = copy.value();
    } else if (name == "confirm") {
      MutableDict param;
      param.addEntries(parsed["confirm_param"]);
      for (const char* action : {"ok_action", "cancel_action"}) {
        const Value text = param[action];
        if (!text.isString()) continue;
        const Value sub = processJSCommand(text.str());
        if (!sub.isNil()) param.set(action, sub);
      }
      result = Value::dict({{"command", Value("confirm")}, {"confirm_param", param.value()}});
    }
  }
  return result;
}

Value APayProcessor::processJSCommand(std::string_view command) {
  const std::optional<APayRouteCommand> parsed = APayRouteCommand::parse(command);
  return parsed ? dictionaryOf(*parsed) : Value();
}

os::ErrorPtr APayProcessor::systemBusyError() {
  return os::Error::withDescription(kAPSystemBusyErrorDomain, kAPSystemBusyErrorCode,
                                    kAPSystemBusyErrorDomain);
}

// --- configuration -------------------------------------------------------------------

std::string APayProcessor::logGatewayURL() {
  std::lock_guard lock(addresses().mutex);
  return addresses().logGateway;
}

void APayProcessor::setLogGatewayURL(std::string_view url) {
  auto address = APayGatewayConfig::gatewayAddress(url, APayGatewayConfig::kLogGatewayPath);
  if (!address) return;
  std::lock_guard lock(addresses().mutex);
  addresses().logGateway = std::move(*address);
}

std::string APayProcessor::appStoreHost() {
  std::lock_guard lock(addresses().mutex);
  return addresses().appStoreHost;
}

void APayProcessor::setAppStoreHost(std::string host) {
  std::lock_guard lock(addresses().mutex);
  addresses().appStoreHost = std::move(host);
}

std::string APayProcessor::walletDownloadURL() {
  return "https://" + appStoreHost() + kWalletAppStorePath;
}

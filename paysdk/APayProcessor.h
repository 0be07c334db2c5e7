// APayProcessor: the payment SDK's one client of the payment service's
// gateways. It frames a cashier request (pay, auth, tid, info) or a log
// upload, enciphers its parameters (APaySecurity), posts it (APayNetwork) and
// turns the reply into one dictionary for the request's own block.
//
// REQUEST (procBizReqInfo / procLogReqInfo)
//   key      a fresh 24-character request key in a zeroed APTaskInfoData,
//            new for every request and every resend
//   params   action + "external_info" + device members (setDeviceInfo)
//   gzip     deflate in gzip format (window bits 31, 16 KiB steps): zip
//            type 2, else the plain JSON with zip type 1
//   frame    "%05d" proto length, proto JSON, the envelope (Part of
//            APaySecurity); a proto part or ciphertext of 100000 bytes or
//            more is not sent (local error); a key that does not parse
//            leaves the proto-only frame
//   post     five headers (cashier) or "Vzp-Gzip" only (log); the loading
//            badge around pay and auth requests
// REPLY (read on a worker, taken on the main queue)
//   read     the frame is deciphered, inflated and parsed on a worker
//            (readReply): the largest reply the bounds let through (a
//            ciphertext of 99,999 bytes inflating to 16 MiB) would hold the
//            main thread for a good part of a second; the main thread only
//            takes the answer (route name, writes, block), and the reply is
//            released on a worker
//   zip      from the first header whose lower-cased name is "vzp-gzip"
//   parse    plain JSON (zip 0) or the reply frame (zip 1, 2), every length
//            checked (five digits each); a frame with bytes after its
//            declared lengths or a proto part that is no JSON is damaged: no
//            reply object; 3DES under the request's own key, then inflate
//            (window bits 47, at most 16 MiB)
//   keys     "public_key" (it joins the reply object, the frame is still
//            read); a reply that carries a key and nothing else resends the
//            request once with a new key, a second one ends as system busy;
//            a reply that carries anything beside the key (a route name,
//            taken or refused, an end code, a tid) is this request's answer
//            and is never sent again: its writes have been made (takeReply)
//   result   "st_sdk_config" (info) or the route command
//            (processDataWithJson; the route name is read by its grammar,
//            APayRouteName, and one that is not whole and well-formed, or
//            carries more than a reply has to say, is none as a whole),
//            else the system-busy error
//   writes   the key, the end code, the tid and the client key a reply
//            carries are gathered while it is read and written once when it
//            has been read (DeviceWrites): one keychain or defaults write
//            for each value a reply carries, whatever its route name holds
//
// Each request carries its key, external information, type and block with
// its own handlers, so overlapping requests never mix keys and each reply
// reaches the block given with its own request (also across its resend).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "paysdk/APTaskInfoData.h"
#include "paysdk/APayProcessorInterface.h"
#include "paysdk/net/APayNetwork.h"

// Zip types of a frame's encrypted part.
inline constexpr std::int64_t kAPZipTypeNotStated = 0;
inline constexpr std::int64_t kAPZipTypePlain = 1;
inline constexpr std::int64_t kAPZipTypeGzip = 2;

// The system-busy error: its domain (and localised description) is this
// text, its code kAPSystemBusyErrorCode.
inline constexpr const char* kAPSystemBusyErrorDomain = "系统繁忙，请稍后再试";
inline constexpr std::int64_t kAPSystemBusyErrorCode = 1000;
// A request that cannot be framed (a part too long for its five-digit
// length field) fails locally with this domain and code.
inline constexpr const char* kAPProcessorErrorDomain = "APayProcessorErrorDomain";
inline constexpr std::int64_t kAPRequestTooLargeErrorCode = -1;

// The largest reply an inflate may produce.
inline constexpr std::size_t kAPMaxInflatedLength = 16u * 1024 * 1024;

class APayProcessor : public APayProcessorInterface,
                      public std::enable_shared_from_this<APayProcessor> {
 public:
  using ResultBlock = APayProcessorInterface::ResultBlock;

  static std::shared_ptr<APayProcessor> make();

  // --- entry points -----------------------------------------------------------
  void processOrder(const std::string& orderStr, ResultBlock callback) override;
  // An "auth" request with "<wapDescription>&view=wap&scope=...".
  void processAuthInfo(const std::string& wapDescription, ResultBlock callback);
  void processGenTid(ResultBlock callback) override;
  void processGetConfigInfo(ResultBlock callback) override;
  // A log upload: {"proto_data": data, "param_data": data}. The block gets
  // the reply object (possibly nil), or {"error": error} ({"error": ""}
  // without an error object).
  void processLog(const os::Value& logDict, ResultBlock callback) override;
  // The common builder behind the first four (type "pay", "auth", "tid",
  // "info"; any other type is sent like "pay").

  // The types of the requests sent to the gateway: "pay", "auth", "tid",
  // "info", and "" for a log upload. How each goes out: the configuration
  // question ("info") is a read, which the transport may send once more on
  // a fresh connection; every other one hands something over to the
  // gateway (an order, an authorisation, a new device token, a log) and is
  // sent at most once.
  static const std::vector<std::string>& requestTypes();
  static APayNetwork::Sending sendingFor(std::string_view type);
  void procBizReqInfo(const std::optional<std::string>& externalInfo, const std::string& reqType,
                      ResultBlock callback);

  // --- request parts --------------------------------------------------------------
  // {"action": {"type", "method"}}: the members the params start from.
  static os::Value mainActionDic();
  static os::Value gentidActionDic();
  static os::Value infoActionDic();
  // The proto JSON's "data" object ("api_version" "5.0.0" for the new API).
  static os::Value netUtilDic(bool newApiVer);
  // Proto JSON and params JSON bytes of a cashier request.
  struct RequestParts {
    os::Data proto;
    os::Data params;
  };
  static RequestParts reqDataWithBizDict(const os::Value& bizDict, const os::Value& actDict,
                                         bool newApiVer);
  // Adds "user_agent", "tid", "app_key", "new_client_key", "zurav", "pa".
  static void setDeviceInfo(os::MutableDict& params);

  // The frame of a request, or why it could not be made.
  struct Frame {
    os::Data body;
    // Zip type of the encrypted part (kAPZipTypeNotStated: no parameters).
    std::int64_t zipType = kAPZipTypeNotStated;
    os::ErrorPtr error;  // set when the request is not to be sent
  };
  static Frame reqDataWithProto(const os::Data& proto, const std::optional<os::Data>& params,
                                const APTaskInfoData& info);

  // deflate in gzip format; nil when it fails or yields nothing.
  static std::optional<os::Data> gzipCompressWithData(const os::Data& data);
  // inflate (gzip or zlib header); nil unless the stream ends cleanly within
  // kAPMaxInflatedLength bytes.
  static std::optional<os::Data> gzipDecompressWithData(const os::Data& data);

  // "(<CFBundleIdentifier>;<CFBundleVersion>)".
  static std::string appInfo();
  // The "AppId" header: the identifier's last "." component upper-cased, or
  // "VEDIZESDK".
  static std::string appId();
  // "mpzurav" of the standard defaults, else ZURAVDevice::zurav() (stored).
  static std::optional<std::string> zurav();

  // --- reply ------------------------------------------------------------------------
  // What one reply asks this device to keep: the gateway's new public key,
  // the end code, and the tid and client key (the reply's own members, then
  // its route name's update). Gathered while the reply is read, written by
  // write() once it has been read.
  struct DeviceWrites {
    bool carriesKey = false;
    std::optional<std::string> publicKey;  // a key that is no text is not kept
    std::optional<std::string> endCode;
    std::optional<std::string> tid;
    std::optional<std::string> clientKey;
    // The key (APaySecurity), "zid_endcode" (standard defaults), the tid and
    // client key (UIDeviceAPEX::saveTid): each once, only those carried.
    void write() const;
  };

  static std::int64_t getZipTypeFromHeader(const os::Value& headers);
  // The reply object of a body (nil when there is none); reports decryption
  // failures to tracking unless isLogReq. Writes nothing.
  static os::Value processRepData(const os::Value& body, std::int64_t zipType,
                                  const APTaskInfoData& info, bool isLogReq);
  // Notes the reply's "tid" and "client_key" when both are non-empty texts.
  static os::Value parseResponseDict(const os::Value& reply, DeviceWrites& writes);
  // The route command of a reply object (notes "end_code"), or nil.
  static os::Value processDataWithJson(const os::Value& json, DeviceWrites& writes);
  // The route command of a route name (notes its tid update), or nil.
  static os::Value analyseJSCommand(std::string_view command, DeviceWrites& writes);
  static os::Value processJSCommand(std::string_view command);
  static os::ErrorPtr systemBusyError();

  // --- configuration (addresses) ---------------------------------------------------
  // The log gateway: "https://<host[:port]>/sdklog.do" of the configured
  // address (its scheme and path are always these).
  static std::string logGatewayURL();
  static void setLogGatewayURL(std::string_view url);
  static constexpr const char* kUnconfiguredLogGatewayURL =
      "https://pay-log-gateway.invalid/sdklog.do";
  // The wallet's App Store page, the download address of a download command
  // without one: "https://<host>/cn/app/zhi-fu-bao-qian-bao-qiang/id333206289?mt=8".
  static std::string walletDownloadURL();
  static std::string appStoreHost();
  static void setAppStoreHost(std::string host);
  static constexpr const char* kUnconfiguredAppStoreHost = "app-store.invalid";

 private:
  struct Request;
  void send(const std::shared_ptr<Request>& request);
  // What a reply object gives its request's block, after the reply's
  // writes were made: its result when it has one (the type's value:
  // "st_sdk_config" for info, the route command for pay, auth and tid, the
  // reply less the key for a log), whether or not it also carries a new
  // public key. nullopt: the reply carries a key and nothing else, and the
  // request is to be sent again (once). Any other reply is the answer: the
  // gateway may have done the work, and sending again could have it done
  // twice; without a result it is the system-busy error (a log: nil, or the
  // system-busy error after a second key).
  static std::optional<os::Value> takeReply(Request& request, const os::Value& reply);
  // Reads the reply on a worker (processRepData; tracking reports queued to
  // the main thread), hands it to `take` on the main queue, and releases it
  // on a worker.
  static void readReply(const os::Value& body, const os::Value& headers, const APTaskInfoData& info,
                        bool isLogReq, std::function<void(const os::Value& reply)> take);
  static os::Value frameReplyObject(const os::Data& bytes, std::size_t protoLength,
                                    const os::Value& proto, std::int64_t zipType,
                                    const APTaskInfoData& info, bool isLogReq);
  void sendLog(const std::shared_ptr<Request>& request);
  static void reportNetError(const os::ErrorPtr& error);
};

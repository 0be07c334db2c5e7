// AidRequester: one request to the aid service and the reading of its reply.
//
// Request: POST <service>/<application name>/get_aid/?auth[token]=<token>
// &type=zurav&id=<device identifier>&aid=<old aid>, body "type=focus-c",
// every value percent-encoded (unreserved characters go out as they are; the
// brackets of "auth[token]" too, which a URL may not carry in its query).
// The service's base address is configuration (setServiceURL).
//
// Reply: text read by aidFromJson's scan, not a JSON parser; with its double
// quotes removed a reply looks like
//   {isError:false,status:200,data:{aid:ABC,action:new}}
//
// The blocking call waits up to 5 s. The delegate call runs its connection
// on the calling thread's run loop (30 s time-out), which must keep running:
// 1000 or 1003 are reported during the call; when loading finishes the whole
// reply is read once, stored and reported (1001), a failure or an unreadable
// reply is reported as 1002 and stores nothing. A failure is logged by the
// error's domain and code alone ("didFailWithError: <domain> <code>"), never
// with the request's address, which holds the token and the device id. The connection holds the
// requester, and the requester the caller's delegate, until it ends.
//
// Bounds: each call's time-out (5 s blocking, 30 s delegate) holds both
// without progress and for the whole exchange, so a reply that trickles or
// streams without end fails there; a reply body over kMaximumReplyLength
// bytes, counted after content decoding (a compressed bomb stops there too),
// fails at once. Either ends the call as a failure does (the blocking call
// reads no answer; the delegate hears 1002), and the next call starts
// afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ZURAVLib/AidProtocolDelegate.h"
#include "os/net/URLConnection.h"
#include "os/net/URLConnectionDelegate.h"

class AidRequester : public os::net::URLConnectionDelegate,
                     public std::enable_shared_from_this<AidRequester> {
 public:
  static constexpr double kBlockingTimeout = 5;
  static constexpr double kDelegateTimeout = 30;
  // A reply is a line of JSON; this leaves it room many times over.
  static constexpr std::int64_t kMaximumReplyLength = 64 * 1024;

  // Test hook: the time-outs of calls started after it (kBlockingTimeout
  // and kDelegateTimeout unless changed; a value <= 0 restores its default).
  static void setTimeouts(double blocking, double delegate);

  // The aid service's base address ("" until configured; a "/" is added
  // when missing). Thread-safe.
  static void setServiceURL(const std::string& url);
  static std::string serviceURL();

  // Sends and waits: the aid read from the reply, stored; nullopt for a
  // reply the scan cannot take apart (nothing stored).
  std::optional<std::string> postRest(const std::string& appName, const std::string& token,
                                      const std::string& zurav, const std::string& oldAid);
  void postRestAsync(const std::string& appName, const std::string& token, const std::string& zurav,
                     const std::string& oldAid, const AidProtocolDelegatePtr& delegate);

  static std::string postUrl(const std::string& appName, const std::string& token,
                             const std::string& zurav, const std::string& oldAid);
  static bool isContainStr(const std::optional<std::string>& text,
                           const std::optional<std::string>& part);
  // The aid a reply gives: old aid unless an error reply with status 401 or
  // 404 (""), or a success whose action says "new" or "changed" with a
  // non-empty aid. nullopt: the reply lacks a marker the scan needs.
  static std::optional<std::string> aidFromJson(const std::string& reply,
                                                const std::string& oldAid);

  // --- URLConnectionDelegate ---
  void connection_didReceiveData(const os::net::URLConnectionPtr& connection,
                                 const os::Data& data) override;
  void connection_didFailWithError(const os::net::URLConnectionPtr& connection,
                                   const os::ErrorPtr& error) override;
  void connectionDidFinishLoading(const os::net::URLConnectionPtr& connection) override;

 private:
  static os::net::URLRequest makeRequest(const std::string& appName, const std::string& token,
                                         const std::string& zurav, const std::string& oldAid,
                                         double timeout);
  void report(std::int64_t event, const std::string& aid);

  AidProtocolDelegatePtr mAidDelegate_;
  std::string mOldAid_;
  std::string mAppName_;
  os::Data received_;
};

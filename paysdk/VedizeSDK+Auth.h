// VedizeSDK(Auth): the authorisation entries of the payment facade.
//
//   version 2      auth_V2WithInfo: a server-signed authorisation string
//                  through the pay flow with the request type "auth", behind
//                  its own 2 s gate ("重复唤起" / "4000" to a given block);
//                  processAuth_V2Result reads the wallet's return only while
//                  the stored request type is "auth"
//   quick login    authWithInfo: the wallet's authorisation portal, else the
//                  gateway's answer to the page order and the route's H5
//                  authorisation page; processAuthResult turns the return
//                  query's "key=value" parts into the result dictionary
#pragma once

#include <memory>
#include <string>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "paysdk/APayAuthInfo.h"
#include "paysdk/VedizeSDK.h"

inline constexpr const char* kVedizeAuthPortalStart = "vedizeauth://platformapi/startapp?";
inline constexpr const char* kVedizeAuthPortalQuery =
    "appId=20000122&approveType=005&scope=kuaijie&prodcutId=WAP_FAST_LOGIN";
inline constexpr const char* kVedizeAuthPageQuery =
    "view=wap&scope=kuaijie&login_goal=auth&prod_code=WAP_FAST_LOGIN";
inline constexpr const char* kVedizeAuthRepeatedMemo = "重复唤起";

struct VedizeSDKAuth {
  // "%@%@&%@" of the portal start, the portal query and the portal form.
  static std::string portalURL(const APayAuthInfo& info);
  // "%@&%@" of the page form and the page query.
  static std::string pageOrder(const APayAuthInfo& info);
  // The pairs of a return query: every "&" part that splits at "=" into
  // exactly two pieces (percent escapes kept; a later key replaces).
  static os::Value dictionaryFromAuthQuery(const std::string& query);

  static void auth_V2WithInfo(VedizeSDK& sdk, const std::string& info, const std::string& scheme,
                              VedizeSDK::CompletionBlock callback);
  static void processAuth_V2Result(VedizeSDK& sdk, const os::URLPtr& url,
                                   VedizeSDK::CompletionBlock callback);
  static void authWithInfo(const std::shared_ptr<VedizeSDK>& sdk, const APayAuthInfo& info,
                           VedizeSDK::CompletionBlock callback);
  static void processAuthResult(VedizeSDK& sdk, const os::URLPtr& url,
                                VedizeSDK::CompletionBlock callback);
};

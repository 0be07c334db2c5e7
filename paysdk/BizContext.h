// BizContext: the "bizcontext" field the payment SDK adds to every order, a
// JSON object describing the SDK and the host application, and the rules by
// which it is added to an order or merged into the order's own field.
//
// Order layouts: quoted (every value in double quotes, so the order holds a
// double quote followed by "&") or plain (bare values joined by "&").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/base/Value.h"

// The payment SDK's application key and its bizcontext version.
inline constexpr const char* kVedizeSDKAppKey = "1181444698315112";
inline constexpr const char* kBizContextSDKVersion = "3.5.7";

class BizContext {
 public:
  // A new mutable dictionary of the default members: "appkey", "ty"
  // ("ios_lite"), "sv" ("h.a.3.5.7"), "sc" ("h5tonative", only while the
  // stored request type "zid_type" is "urlpay"), "an" and "av" (the host's
  // bundle identifier and bundle version when present; both "" when the host
  // has no information dictionary).
  os::Value getBizContextDict() const;
  // The default members as compact JSON.
  std::string description() const;
  // The defaults merged with the first "{...}" object (up to the first "}")
  // of the text, the text's members winning; nil for an empty text, no such
  // object, or one that is not a JSON object (a nested object is cut at its
  // first "}" and so never parses).
  std::optional<std::string> getBizContextWithExBizContext(std::string_view text) const;

  // The compact JSON of a new BizContext.
  static std::string getBizContext();
  // The order with the default bizcontext appended, or with its own
  // bizcontext field cut out and appended again merged with the defaults;
  // the order unchanged when its field cannot be found as a field of its
  // own; without the field when the merge gives nothing.
  static std::string appendBizContextIntoOrderStr(const std::string& orderStr);
};

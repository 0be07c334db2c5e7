/*
 * Builds the JSON object that describes the SDK and the host, and puts it into an order string.
 * getBizContextDict() reads the user defaults and the main bundle on each call, and both
 * description() and the merge start from it. appendBizContextIntoOrderStr() first settles the
 * order's layout, then either adds the defaults or cuts out the order's own field, merges it and
 * adds the result at the end. An empty bizcontext text means that no field is written.
 */
#include "paysdk/BizContext.h"

#include <vector>

#include "os/base/Strings.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/RegularExpression.h"
#include "os/foundation/UserDefaults.h"
#include "paysdk/NSString+APEX.h"

namespace {

using os::foundation::JSONSerialization;

std::string compactJSON(const os::Value& object) {
  auto data = JSONSerialization::dataWithJSONObject(object);
  if (!data) return std::string();
  return std::string(data->begin(), data->end());
}

// An order with a single quoted value, such as a="1", has no quote followed by "&" and therefore
// counts as plain.
bool isQuotedLayout(std::string_view order) { return os::containsString(order, "\"&"); }

// RFC 3986 unreserved and reserved characters: what stays unescaped when a
// plain-layout bizcontext is escaped again.
const os::CharacterSet& urlLegalCharacters() {
  static const os::CharacterSet set = os::CharacterSet::fromCharacters(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"
      ":/?#[]@!$&'()*+,;=");
  return set;
}

}  // namespace

os::Value BizContext::getBizContextDict() const {
  os::MutableDict dict;
  dict.set("appkey", os::Value(kVedizeSDKAppKey));
  dict.set("ty", os::Value("ios_lite"));
  dict.set("sv", os::Value(std::string("h.a.") + kBizContextSDKVersion));
  os::Value type = os::foundation::UserDefaults::standardUserDefaults()->objectForKey("zid_type");
  if (type.isString() && type.str() == "urlpay") dict.set("sc", os::Value("h5tonative"));
  const os::Value& info = os::foundation::Bundle::mainBundle()->infoDictionary();
  if (!info.isDict() || info.count() == 0) {
    dict.set("an", os::Value(""));
    dict.set("av", os::Value(""));
  } else {
    os::Value identifier = info[os::foundation::kCFBundleIdentifierKey];
    os::Value version = info[os::foundation::kCFBundleVersionKey];
    // With an information dictionary present, a missing entry leaves its member out instead of
    // making it empty.
    if (!identifier.isNil()) dict.set("an", identifier);
    if (!version.isNil()) dict.set("av", version);
  }
  return dict.value();
}

std::string BizContext::description() const { return compactJSON(getBizContextDict()); }

std::optional<std::string> BizContext::getBizContextWithExBizContext(std::string_view text) const {
  os::MutableDict merged = os::MutableDict::from(getBizContextDict());
  if (text.empty()) return std::nullopt;
  // The match is the shortest one, so {"a":{"b":1}} yields {"a":{"b":1} without its last brace.
  // The static keeps one compiled pattern for all calls.
  static const auto objectPattern =
      os::foundation::RegularExpression::regularExpressionWithPattern("\\{.*?\\}");
  auto match = objectPattern ? objectPattern->firstMatchInString(text) : std::nullopt;
  if (!match) return std::nullopt;
  os::Value own =
      NSStringAPEX::objectWithString(os::Value(os::substringWithRange(text, match->range())));
  if (!own.isDict()) return std::nullopt;
  merged.addEntries(own);
  return compactJSON(merged.value());
}

std::string BizContext::getBizContext() { return BizContext().description(); }

std::string BizContext::appendBizContextIntoOrderStr(const std::string& orderStr) {
  const bool quoted = isQuotedLayout(orderStr);
  BizContext context;
  std::string base;
  std::string bizContext;
  if (!os::containsString(orderStr, "bizcontext=")) {
    bizContext = context.description();
    base = orderStr;
  } else {
    // Splitting a quoted order at "& takes the closing quote off every part but the last; the cut
    // below has to put it back.
    std::vector<std::string> parts =
        os::componentsSeparatedByString(orderStr, quoted ? "\"&" : "&");
    // One part means the field is the whole order, which is returned as it came.
    if (parts.size() < 2) return orderStr;
    const std::string* found = nullptr;
    for (const std::string& part : parts) {
      if (os::containsString(part, "bizcontext=")) {
        found = &part;
        break;
      }
    }
    if (!found) return orderStr;
    const std::string& field = *found;

    // Cut the field (with its separator and closing quote) out of the order.
    std::string cut = field;
    // A field at the start has no "&" before it. In a="1"&bizcontext="{}"&c="3" the part is
    // bizcontext="{} and the text to cut becomes &bizcontext="{}", which leaves a="1"&c="3".
    if (!os::hasPrefix(orderStr, field)) cut = "&" + cut;
    if (quoted && !os::hasSuffix(cut, "\"")) cut += "\"";
    base = os::stringByReplacingOccurrencesOfString(orderStr, cut, "");
    // Cutting the first field leaves the separator that followed it, as in &a=1.
    if (os::hasPrefix(base, "&")) base.erase(0, 1);
    if (os::hasSuffix(base, "&")) base.pop_back();

    // Merge it with the defaults.
    std::optional<std::string> merged;
    if (quoted || os::hasPrefix(field, "{")) {
      merged = context.getBizContextWithExBizContext(field);
    } else if (auto unescaped = os::stringByRemovingPercentEncoding(field)) {
      // A plain field of raw JSON comes this way too, since its part begins with the field name
      // and not with "{". Unescaping leaves such text unchanged, but the merged result is escaped
      // either way: braces and quotes become %7B, %7D and %22, while ":" and "," stay.
      merged = context.getBizContextWithExBizContext(*unescaped);
      if (merged) {
        merged =
            os::stringByAddingPercentEncodingWithAllowedCharacters(*merged, urlLegalCharacters());
      }
    }
    // A failed merge drops the field; the defaults are not put in its place.
    bizContext = merged.value_or("");
  }
  if (bizContext.empty()) return base;
  return quoted ? base + "&bizcontext=\"" + bizContext + "\"" : base + "&bizcontext=" + bizContext;
}

// RPC replies: arbitrary bytes as the body of a gateway's answer, read
// through the reply envelope (ZRRpcReply) and decoded into a model with
// scalar, text, list, map and nested properties, and into "B", NSString and
// NSArray; a decoded model is written back by the encoder. No crash, no
// hang; a failure is an error value, never an exception. Under every reading
// option, the platform reader's quick path answers nothing or exactly the
// value of its full reader, and a body it leaves is the full reader's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "os/base/Value.h"
#include "os/foundation/JSONFastReader.h"
#include "os/foundation/JSONFullReader.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "os/runtime/ClassBuilder.h"
#include "rpc/ZRJsonEncoder.h"
#include "rpc/ZRRpcReply.h"

namespace {

using os::Value;

class FuzzRpcChild : public os::Object {
 public:
  Value name;  // @"NSString"
  std::int16_t small = 0;
  std::shared_ptr<FuzzRpcChild> next;
};

class FuzzRpcModel : public os::Object {
 public:
  bool success = false;
  std::int32_t count = 0;
  std::uint64_t big = 0;
  float ratio = 0;
  double exact = 0;
  Value token;     // @"NSString"
  Value when;      // @"NSDate"
  Value items;     // @"NSArray" of FuzzRpcChild
  Value switches;  // @"NSDictionary" of NSString
  Value any;       // "@"
  std::shared_ptr<FuzzRpcChild> child;
};

OS_RUNTIME_REGISTER(FuzzRpcModels) {
  using os::runtime::ClassBuilder;
  ClassBuilder<FuzzRpcChild>("FuzzRpcChild")
      .property("name", &FuzzRpcChild::name, "NSString")
      .property("small", &FuzzRpcChild::small)
      .property("next", &FuzzRpcChild::next);
  ClassBuilder<FuzzRpcModel>("FuzzRpcModel")
      .property("success", &FuzzRpcModel::success)
      .property("count", &FuzzRpcModel::count)
      .property("big", &FuzzRpcModel::big)
      .property("ratio", &FuzzRpcModel::ratio)
      .property("exact", &FuzzRpcModel::exact)
      .property("token", &FuzzRpcModel::token, "NSString")
      .property("when", &FuzzRpcModel::when, "NSDate")
      .property("items", &FuzzRpcModel::items, "NSArray")
      .property("switches", &FuzzRpcModel::switches, "NSDictionary")
      .property("any", &FuzzRpcModel::any)
      .property("child", &FuzzRpcModel::child)
      .classHook("itemsElementClass",
                 [] { return os::runtime::Class::named("FuzzRpcChild")->value(); })
      .classHook("switchesElementClass",
                 [] { return os::runtime::Class::named("NSString")->value(); });
}

// The same kinds all the way down (integers and doubles apart), the same
// keys in the same order, the same mutability, equal leaves.
bool identical(const Value& a, const Value& b) {
  if (a.kind() != b.kind() || a.isMutableContainer() != b.isMutableContainer()) return false;
  if (a.isArray()) {
    auto x = a.items(), y = b.items();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!identical(x[i], y[i])) return false;
    }
    return true;
  }
  if (a.isDict()) {
    auto x = a.entries(), y = b.entries();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].first != y[i].first || !identical(x[i].second, y[i].second)) return false;
    }
    return true;
  }
  return a.isEqual(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  os::Data body(data, data + size);
  auto response = os::net::HTTPURLResponse::make(os::URL::parse("http://127.0.0.1/mgw.htm"), 200,
                                                 os::net::HTTPHeaderFields());
  std::optional<std::string> text = std::string(body.begin(), body.end());
  for (std::uint32_t options : {0u, std::uint32_t{os::foundation::kJSONReadingMutableContainers},
                                std::uint32_t{os::foundation::kJSONReadingFragmentsAllowed},
                                std::uint32_t{os::foundation::kJSONReadingMutableContainers |
                                              os::foundation::kJSONReadingFragmentsAllowed}}) {
    const Value full = os::foundation::JSONFullReader::read(body, options, nullptr);
    if (std::optional<Value> quick =
            os::foundation::JSONFastReader::read(body.data(), body.size(), options)) {
      FUZZ_CHECK(identical(*quick, full));
    }
    FUZZ_CHECK(
        identical(os::foundation::JSONSerialization::JSONObjectWithData(body, options), full));
  }
  os::ErrorPtr error;
  Value envelope = ZRRpcReply::parseEnvelope(response, text, body, &error);
  if (envelope.isNil()) {
    FUZZ_CHECK(error != nullptr);
    return 0;
  }
  Value result = ZRRpcReply::resultOfEnvelope(envelope, &error);
  if (error || result.isNil()) return 0;
  struct {
    const char* returnType;
    const char* element;
  } targets[] = {{"@\"FuzzRpcModel\"", nullptr},
                 {"B", nullptr},
                 {"@\"NSString\"", nullptr},
                 {"NSArray", "FuzzRpcModel"},
                 {"NSDictionary", "FuzzRpcChild"}};
  for (const auto& t : targets) {
    os::ErrorPtr failure;
    Value decoded = ZRRpcReply::decodeResult(
        result, t.returnType, t.element ? os::runtime::Class::named(t.element) : nullptr, text,
        &failure);
    if (failure) {
      FUZZ_CHECK(failure->code() == 2);
      FUZZ_CHECK(decoded.isNil());
      continue;
    }
    if (decoded.isObject() || decoded.isArray()) ZRJsonEncoder().encodeObject(decoded);
  }
  return 0;
}

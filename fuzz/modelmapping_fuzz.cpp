// Model mapping: arbitrary bytes, read as JSON, made into a nested model and
// a model array (NSObject_MVKeyValue), then back through mk_keyValues and
// mk_JSONString. No crash, no hang, memory bounded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/foundation/JSONSerialization.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/net/NSObject+MVKeyValue.h"

namespace {

using os::Value;

class FuzzChild : public os::Object {
 public:
  std::string name;
  // JSON numbers reach past this type's -128 to 127, 300 for one, so mapping has to cope with
  // values that don't fit.
  std::int8_t flag = 0;
  Value when;  // NSDecimalNumber
};

class FuzzModel : public os::Object {
 public:
  std::int64_t gid = 0;
  std::string title;
  bool on = false;
  double ratio = 0;
  std::uint32_t count = 0;
  Value link;   // NSURL
  Value links;  // NSArray of NSURL
  Value note;   // NSMutableString
  Value bag;    // NSMutableDictionary
  Value any;    // id
  std::shared_ptr<FuzzChild> child;
  // The model holds its own type, so nesting such as {"next":{"next":{}}} lets the input decide
  // how deep the mapping recurses.
  std::shared_ptr<FuzzModel> next;
  Value children;    // NSArray of FuzzChild
  std::string deep;  // "a.b[1].c"
};

// The static's initializer runs on the first call only, so both classes are registered once
// however many inputs the process handles.
void registerClasses() {
  static const bool registered = [] {
    os::runtime::ClassBuilder<FuzzChild>("FuzzChild")
        .property("name", &FuzzChild::name)
        .property("flag", &FuzzChild::flag)
        .property("when", &FuzzChild::when, "NSDecimalNumber");
    // A Value member doesn't reveal which class it should hold, so those properties pass a class
    // name as well; "any" passes none and stays open.
    os::runtime::ClassBuilder<FuzzModel>("FuzzModel")
        .property("gid", &FuzzModel::gid)
        .property("title", &FuzzModel::title)
        .property("on", &FuzzModel::on)
        .property("ratio", &FuzzModel::ratio)
        .property("count", &FuzzModel::count)
        .property("link", &FuzzModel::link, "NSURL")
        .property("links", &FuzzModel::links, "NSArray")
        .property("note", &FuzzModel::note, "NSMutableString")
        .property("bag", &FuzzModel::bag, "NSMutableDictionary")
        .property("any", &FuzzModel::any)
        .property("child", &FuzzModel::child)
        .property("next", &FuzzModel::next)
        .property("children", &FuzzModel::children, "NSArray")
        .property("deep", &FuzzModel::deep)
        .classHook("mk_replacedKeyFromPropertyName",
                   [] {
                     // Keys here are property names and values are where to look in the JSON: gid
                     // is read from "id", and title lists two places, one of them nested.
                     return Value::dict({{"gid", "id"},
                                         {"title", Value::array({"t", "data.title"})},
                                         {"deep", "a.b[1].c"}});
                   })
        .classHook("mk_objectClassInArray", [] {
          // An array property says nothing about its elements, so this names their class;
          // "FuzzChild" must match the name registered above.
          return Value::dict({{"links", "NSURL"}, {"children", "FuzzChild"}});
        });
    return true;
  }();
  (void)registered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  registerClasses();
  // The result is dereferenced unchecked, so registration has to come first.
  const os::runtime::Class& model = *os::runtime::Class::named("FuzzModel");
  os::Data bytes(data, data + size);
  Value json = os::foundation::JSONSerialization::JSONObjectWithData(bytes);

  // This call gets the raw bytes, still unparsed, while the array call below gets the parsed
  // value, which may be nil.
  Value one = NSObject_MVKeyValue::mk_objectWithKeyValues(model, Value(bytes));
  if (!one.isNil()) {
    Value back = NSObject_MVKeyValue::mk_keyValues(one);
    (void)NSObject_MVKeyValue::mk_JSONString(back);
    (void)NSObject_MVKeyValue::mk_JSONString(one);
  }
  Value many = NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(model, json);
  if (many.isArray()) {
    Value back = NSObject_MVKeyValue::mk_keyValuesArrayWithObjectArray(model, many);
    (void)NSObject_MVKeyValue::mk_JSONString(back);
  }
  return 0;
}

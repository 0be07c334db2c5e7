// Model mapping: reply dictionaries into a reply model (twelve fields: texts,
// numbers given as numbers and as texts, a boolean, a URL, a replaced key, a
// nested model and an array of three nested models) through
// NSObject_MVKeyValue, side by side with a hand-written field-by-field
// mapping of the same os::Value dictionaries into the same classes (the
// floor), in two forms: numbers given as texts read through the POSIX
// number formatter, as the mapping reads them, and read with std::from_chars,
// as a hand-written mapping most often would. The first conversion of a class (metadata building)
// is measured apart. Targets (scripts/bench_pairs.txt): the mapping within 2x of the hand-written
// time with std::from_chars for a list, within 3x for one model and against the formatter. Before
// timing, every side's result is checked field by field against the replies it was
// made from.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/URL.h"
#include "os/foundation/NumberFormatter.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/NSObject+Property.h"

namespace {

using os::Value;

class BenchOwner : public os::Object {
 public:
  std::string name;
  int level = 0;
};

class BenchUnrelated : public os::Object {};

class BenchReply : public os::Object {
 public:
  std::int64_t gid = 0;  // "id"
  std::string title;     // text
  std::string desc;      // text
  int count = 0;         // number
  int stock = 0;         // number as text
  double price = 0;      // number as text
  double rate = 0;       // number
  bool isHot = false;    // boolean
  Value icon;            // NSURL
  std::string tag;       // text
  std::shared_ptr<BenchOwner> owner;
  Value items;  // NSArray of BenchOwner
};

OS_RUNTIME_REGISTER(BenchReplyClasses) {
  os::runtime::ClassBuilder<BenchOwner>("BenchOwner")
      .property("name", &BenchOwner::name)
      .property("level", &BenchOwner::level);
  os::runtime::ClassBuilder<BenchReply>("BenchReply")
      .property("gid", &BenchReply::gid)
      .property("title", &BenchReply::title)
      .property("desc", &BenchReply::desc)
      .property("count", &BenchReply::count)
      .property("stock", &BenchReply::stock)
      .property("price", &BenchReply::price)
      .property("rate", &BenchReply::rate)
      .property("isHot", &BenchReply::isHot)
      .property("icon", &BenchReply::icon, "NSURL")
      .property("tag", &BenchReply::tag)
      .property("owner", &BenchReply::owner)
      .property("items", &BenchReply::items, "NSArray")
      .classHook("mk_replacedKeyFromPropertyName",
                 [] {
                   return Value::dict({{"gid", "id"}});
                 })
      .classHook("mk_objectClassInArray", [] {
        return Value::dict({{"items", "BenchOwner"}});
      });
  os::runtime::ClassBuilder<BenchUnrelated>("BenchUnrelated");
}

Value owner(int i) { return Value::dict({{"name", "owner " + std::to_string(i)}, {"level", i}}); }

Value replies(int n) {
  std::vector<Value> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(Value::dict({
        {"id", i},
        {"title", "礼包 " + std::to_string(i)},
        {"desc", "a gift pack for the first recharge"},
        {"count", i % 50},
        {"stock", std::to_string(i % 7)},
        {"price", "12.5"},
        {"rate", 0.25},
        {"isHot", i % 2 == 0},
        {"icon", "http://img.example.com/icons/" + std::to_string(i) + ".png"},
        {"tag", "hot"},
        {"owner", owner(i)},
        {"items", Value::array({owner(1), owner(2), owner(3)})},
    }));
  }
  return Value::array(std::move(out));
}

// The floor: what a developer writes by hand for this one class.
std::shared_ptr<BenchOwner> ownerByHand(const Value& d) {
  if (!d.isDict()) return nullptr;
  auto o = std::make_shared<BenchOwner>();
  if (Value v = d["name"]; v.isString()) o->name = v.str();
  if (Value v = d["level"]; v.isNumber()) o->level = v.intValue();
  return o;
}

const os::foundation::NumberFormatter& posixFormatter() {
  static os::foundation::NumberFormatter* f = [] {
    auto* made = new os::foundation::NumberFormatter();
    made->setLocaleIdentifier("en_US_POSIX");
    return made;
  }();
  return *f;
}

// How the floor reads a number given as a text.
enum class Numbers { formatter, fromChars };

// A whole text read as a number of type T, or nullopt.
template <typename T>
std::optional<T> parseWhole(const Value& text) {
  if (!text.isString()) return std::nullopt;
  const std::string& s = text.str();
  T n{};
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

template <Numbers kNumbers>
std::shared_ptr<BenchReply> replyByHand(const Value& d) {
  if (!d.isDict()) return nullptr;
  auto r = std::make_shared<BenchReply>();
  if (Value v = d["id"]; v.isNumber()) r->gid = v.integerValue();
  if (Value v = d["title"]; v.isString()) r->title = v.str();
  if (Value v = d["desc"]; v.isString()) r->desc = v.str();
  if (Value v = d["count"]; v.isNumber()) r->count = v.intValue();
  if constexpr (kNumbers == Numbers::formatter) {
    if (Value v = posixFormatter().numberFromString(d["stock"].str()); v.isNumber()) {
      r->stock = v.intValue();
    }
    if (Value v = posixFormatter().numberFromString(d["price"].str()); v.isNumber()) {
      r->price = v.doubleValue();
    }
  } else {
    if (auto n = parseWhole<int>(d["stock"])) r->stock = *n;
    if (auto n = parseWhole<double>(d["price"])) r->price = *n;
  }
  if (Value v = d["rate"]; v.isNumber()) r->rate = v.doubleValue();
  if (Value v = d["isHot"]; v.isNumber()) r->isHot = v.boolValue();
  if (Value v = d["icon"]; v.isString()) {
    if (auto url = os::URL::parse(v.str())) r->icon = Value(url);
  }
  if (Value v = d["tag"]; v.isString()) r->tag = v.str();
  r->owner = ownerByHand(d["owner"]);
  os::MutableArray items;
  for (const Value& item : d["items"].items()) {
    if (auto o = ownerByHand(item)) items.add(Value(o));
  }
  r->items = items.value();
  return r;
}

template <Numbers kNumbers>
Value byHand(const Value& list) {
  os::MutableArray out;
  for (const Value& d : list.items()) {
    if (auto r = replyByHand<kNumbers>(d)) out.add(Value(r));
  }
  return out.value();
}

// --- the check before timing ----------------------------------------------------------

bool sameOwner(const Value& model, int i) {
  auto o = std::dynamic_pointer_cast<BenchOwner>(model.object());
  return o && o->name == "owner " + std::to_string(i) && o->level == i;
}

// True when `model` holds reply i of replies(): every field as given.
bool isReply(const Value& model, int i) {
  auto r = std::dynamic_pointer_cast<BenchReply>(model.object());
  if (!r || r->gid != i || r->title != "礼包 " + std::to_string(i) ||
      r->desc != "a gift pack for the first recharge" || r->count != i % 50 || r->stock != i % 7 ||
      r->price != 12.5 || r->rate != 0.25 || r->isHot != (i % 2 == 0) || r->tag != "hot" ||
      !r->icon.isURL() ||
      r->icon.url()->absoluteString() !=
          "http://img.example.com/icons/" + std::to_string(i) + ".png" ||
      !r->owner || !sameOwner(Value(r->owner), i) || r->items.count() != 3) {
    return false;
  }
  for (int k = 0; k < 3; ++k) {
    if (!sameOwner(r->items[k], k + 1)) return false;
  }
  return true;
}

bool isReplyList(const Value& list, int n) {
  if (!list.isArray() || list.count() != static_cast<std::size_t>(n)) return false;
  for (int i = 0; i < n; ++i) {
    if (!isReply(list[i], i)) return false;
  }
  return true;
}

template <Numbers kNumbers>
void handWritten(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Value list = replies(n);
  if (!isReplyList(byHand<kNumbers>(list), n)) return state.SkipWithError("wrong models");
  for (auto _ : state) benchmark::DoNotOptimize(byHand<kNumbers>(list));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_HandWritten(benchmark::State& state) { handWritten<Numbers::formatter>(state); }
void BM_HandWrittenFromChars(benchmark::State& state) { handWritten<Numbers::fromChars>(state); }

void BM_ModelMapping(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Value list = replies(n);
  const os::runtime::Class& cls = *os::runtime::Class::named("BenchReply");
  // Builds the metadata, and checks the result.
  if (!isReplyList(NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(cls, list), n)) {
    return state.SkipWithError("wrong models");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(cls, list));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One conversion right after every property list was emptied: the cost of
// building a class's metadata (both classes here) plus one model. It has no
// peer: hand-written mapping code has no metadata to build, and no library
// of this kind exists for these classes outside the project.
void BM_FirstConversion(benchmark::State& state) {
  Value one = replies(1)[0];
  const os::runtime::Class& cls = *os::runtime::Class::named("BenchReply");
  const os::runtime::Class& unrelated = *os::runtime::Class::named("BenchUnrelated");
  NSObject_Property::mk_setupObjectClassInArray(unrelated, [] { return Value(); });
  if (!isReply(NSObject_MVKeyValue::mk_objectWithKeyValues(cls, one), 0)) {
    return state.SkipWithError("wrong model");
  }
  for (auto _ : state) {
    NSObject_Property::mk_setupObjectClassInArray(unrelated, [] { return Value(); });
    benchmark::DoNotOptimize(NSObject_MVKeyValue::mk_objectWithKeyValues(cls, one));
  }
}

void BM_SteadyConversion(benchmark::State& state) {
  Value one = replies(1)[0];
  const os::runtime::Class& cls = *os::runtime::Class::named("BenchReply");
  if (!isReply(NSObject_MVKeyValue::mk_objectWithKeyValues(cls, one), 0)) {
    return state.SkipWithError("wrong model");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(NSObject_MVKeyValue::mk_objectWithKeyValues(cls, one));
  }
}

// The floor of one conversion: the same dictionary mapped by hand.
template <Numbers kNumbers>
void handWrittenOne(benchmark::State& state) {
  Value one = replies(1)[0];
  if (!isReply(Value(replyByHand<kNumbers>(one)), 0)) return state.SkipWithError("wrong model");
  for (auto _ : state) benchmark::DoNotOptimize(replyByHand<kNumbers>(one));
}
void BM_HandWrittenOne(benchmark::State& state) { handWrittenOne<Numbers::formatter>(state); }
void BM_HandWrittenOneFromChars(benchmark::State& state) {
  handWrittenOne<Numbers::fromChars>(state);
}

}  // namespace

BENCHMARK(BM_HandWritten)->Arg(100)->Arg(10000);
BENCHMARK(BM_HandWrittenFromChars)->Arg(100)->Arg(10000);
BENCHMARK(BM_ModelMapping)->Arg(100)->Arg(10000);
BENCHMARK(BM_FirstConversion);
BENCHMARK(BM_SteadyConversion);
BENCHMARK(BM_HandWrittenOne);
BENCHMARK(BM_HandWrittenOneFromChars);

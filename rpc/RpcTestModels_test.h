// Model classes of the RPC tests: scalars of every width, texts, a date, a
// nested model, a list and a map with their element classes, and a derived
// model (inherited properties first).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/runtime/ClassBuilder.h"
#include "rpc/ZRInteger.h"

namespace rpctest {

class Point : public os::Object {
 public:
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// One property per scalar width and signedness, so decoding meets the different narrowing cases of
// numberFromText.
class Scalars : public os::Object {
 public:
  std::int8_t c = 0;
  std::uint8_t uc = 0;
  std::int16_t s = 0;
  std::uint16_t us = 0;
  std::int32_t i = 0;
  std::uint32_t ui = 0;
  std::int64_t q = 0;
  std::uint64_t uq = 0;
  float f = 0;
  double d = 0;
  bool b = false;
  // Registered with no class name, so setProperty returns early and a JSON member leaves it as it
  // was.
  os::Value any;  // "@"
};

// Covers the routes for object properties: text, date, nested model, containers with and without
// an element class, a ZRNumber, and a class name that resolves to nothing.
class Record : public os::Object {
 public:
  os::Value name;  // @"NSString"
  os::Value when;  // @"NSDate"
  std::shared_ptr<Point> origin;
  os::Value points;  // @"NSArray" of Point
  os::Value tags;    // @"NSDictionary" of NSString
  os::Value counts;  // @"NSArray" of ZRInteger
  // No looseElementClass hook is registered for it, so setProperty finds no element class and
  // leaves it unset.
  os::Value loose;   // @"NSArray" without an element class
  std::shared_ptr<ZRInteger> level;
  // The decoder looks this name up again for each object and, finding no class, writes nothing.
  os::Value unknown;  // @"NoSuchRpcClass"
};

class Base : public os::Object {
 public:
  os::Value first;  // @"NSString"
  std::int32_t count = 0;
};

// Its fill plan runs first, count, second, because the superclass's properties come before its
// own.
class Derived : public Base {
 public:
  os::Value second;  // @"NSString"
};

// Refers to itself through child, so JSON can nest it deeply enough to reach the decoder's
// kMaxDepth.
class Tree : public os::Object {
 public:
  os::Value title;
  std::shared_ptr<Tree> child;
};

// The shape of the security SDK's report result.
class ReportResult : public os::Object {
 public:
  bool success = false;
  os::Value resultCode;
  os::Value asdid;
  os::Value token;
  os::Value currentTime;
  os::Value vkeySwitch;
  os::Value bugTrackSwitch;
};

// The strings given here are the names matched against JSON members, so they must change together
// with the expected keys; the C++ member names play no part in the matching.
OS_RUNTIME_REGISTER(RpcTestModels) {
  using os::runtime::ClassBuilder;
  ClassBuilder<Point>("RTPoint").property("x", &Point::x).property("y", &Point::y);
  ClassBuilder<Scalars>("RTScalars")
      .property("c", &Scalars::c)
      .property("uc", &Scalars::uc)
      .property("s", &Scalars::s)
      .property("us", &Scalars::us)
      .property("i", &Scalars::i)
      .property("ui", &Scalars::ui)
      .property("q", &Scalars::q)
      .property("uq", &Scalars::uq)
      .property("f", &Scalars::f)
      .property("d", &Scalars::d)
      .property("b", &Scalars::b)
      .property("any", &Scalars::any);
  // Each hook is named after its property plus ElementClass and answers the class of that
  // container's members, for example pointsElementClass for points.
  ClassBuilder<Record>("RTRecord")
      .property("name", &Record::name, "NSString")
      .property("when", &Record::when, "NSDate")
      .property("origin", &Record::origin)
      .property("points", &Record::points, "NSArray")
      .property("tags", &Record::tags, "NSDictionary")
      .property("counts", &Record::counts, "NSArray")
      .property("loose", &Record::loose, "NSArray")
      .property("level", &Record::level)
      .property("unknown", &Record::unknown, "NoSuchRpcClass")
      .classHook("pointsElementClass", [] { return os::runtime::Class::named("RTPoint")->value(); })
      .classHook("tagsElementClass", [] { return os::runtime::Class::named("NSString")->value(); })
      .classHook("countsElementClass",
                 [] { return os::runtime::Class::named("ZRInteger")->value(); });
  ClassBuilder<Base>("RTBase")
      .property("first", &Base::first, "NSString")
      .property("count", &Base::count);
  ClassBuilder<Derived>("RTDerived", "RTBase").property("second", &Derived::second, "NSString");
  ClassBuilder<Tree>("RTTree")
      .property("title", &Tree::title, "NSString")
      .property("child", &Tree::child);
  // The flag is a scalar and the other six are texts, so a JSON number 200 for resultCode is
  // stored as the text 200.
  ClassBuilder<ReportResult>("RTReportResult")
      .property("success", &ReportResult::success)
      .property("resultCode", &ReportResult::resultCode, "NSString")
      .property("asdid", &ReportResult::asdid, "NSString")
      .property("token", &ReportResult::token, "NSString")
      .property("currentTime", &ReportResult::currentTime, "NSString")
      .property("vkeySwitch", &ReportResult::vkeySwitch, "NSString")
      .property("bugTrackSwitch", &ReportResult::bugTrackSwitch, "NSString");
}

}  // namespace rpctest

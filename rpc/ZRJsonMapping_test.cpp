// The RPC JSON mapping: the encoder's text, the decoder's dispatcher and
// property filling, and the typed numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "os/base/Describe.h"
#include "os/foundation/KeyedArchiver.h"
#include "rpc/RpcTestModels_test.h"
#include "rpc/ZRBoolean.h"
#include "rpc/ZRByte.h"
#include "rpc/ZRCharacter.h"
#include "rpc/ZRDouble.h"
#include "rpc/ZRFloat.h"
#include "rpc/ZRInteger.h"
#include "rpc/ZRJsonDecoder.h"
#include "rpc/ZRJsonEncoder.h"
#include "rpc/ZRJsonHelper.h"
#include "rpc/ZRLong.h"
#include "rpc/ZRShort.h"

namespace {

using os::Value;
using os::runtime::Class;

// The encoder is a temporary and encodeObject answers a reference into it. Returning a std::string
// by value copies the text before the encoder goes away.
std::string encode(const Value& v) { return ZRJsonEncoder().encodeObject(v); }

// The pointer is empty when the value does not hold a T, so a truth test on the result also checks
// the class of what was decoded.
template <typename T>
std::shared_ptr<T> as(const Value& v) {
  return v.objectAs<T>();
}

// --- encoder ---------------------------------------------------------------------

TEST(ZRJsonEncoderTest, WritesValuesTheClientsWay) {
  // The expected texts below put first and count before second, because the encoder writes the
  // superclass's properties before the class's own.
  auto derived = std::make_shared<rpctest::Derived>();
  derived->first = "a";
  derived->count = 2;
  derived->second = "b";
  auto empty = std::make_shared<rpctest::Record>();
  auto withNull = std::make_shared<rpctest::Record>();
  // One record covers both null rules: the null object held directly by name is left out, while
  // the one inside the loose list is written.
  withNull->name = Value::null();
  withNull->loose = Value::array({Value::null()});

  // Dates appear in two rows on purpose. Inside a list appendElement formats them, but at the top
  // level encodeObject skips them, so the same kind of value gives digits in one row and an empty
  // text in the other.
  struct Case {
    const char* what;
    Value value;
    std::string text;
  } cases[] = {
      {"list of 1, null, [] and {k:true}",
       Value::array({1, Value::null(), Value::array(), Value::dict({{"k", true}})}),
       "[1,null,[],{\"k\":1}]"},
      {"empty list", Value::array(), "[]"},
      {"empty map", Value::dict(), "{}"},
      {"tab and U+0001", Value::array({"a\tb\x01"}), "[\"a\\tb\\u0001\"]"},
      {"every short escape", Value::array({"\b\f\n\r\"\\"}), "[\"\\b\\f\\n\\r\\\"\\\\\"]"},
      {"slash, non-ASCII and U+007F unchanged", Value::array({"a/b 中\x7f"}), "[\"a/b 中\x7f\"]"},
      {"map key unescaped", Value::dict({{"a\"b", 1}}), "{\"a\"b\":1}"},
      {"Booleans as 1 and 0", Value::array({true, false}), "[1,0]"},
      {"unsigned and negative", Value::array({std::uint64_t(18446744073709551615u), -5}),
       "[18446744073709551615,-5]"},
      {"double", Value::array({1.5}), "[1.5]"},
      {"non-finite numbers as null",
       Value::array({std::numeric_limits<double>::infinity(), std::nan("")}), "[null,null]"},
      {"date as milliseconds", Value::array({Value(os::Date{1500000000.25})}), "[1500000000250]"},
      {"date at the top level", Value(os::Date{1}), ""},
      {"nil", Value(), ""},
      {"ZRNumbers",
       Value::array({Value(ZRNumber::initWithFloat(0.1f)), Value(ZRNumber::initWithBool(true)),
                     Value(ZRNumber::initWithLongLong(-7))}),
       "[0.1,1,-7]"},
      {"inherited properties first, one brace pair", Value(derived),
       "{\"first\":\"a\",\"count\":2,\"second\":\"b\"}"},
      {"model without readable values", Value(empty), "{}"},
      {"null property left out, null element written", Value(withNull), "{\"loose\":[null]}"},
      {"model in a list", Value::array({Value(derived)}),
       "[{\"first\":\"a\",\"count\":2,\"second\":\"b\"}]"},
  };
  // encode makes a new encoder for each row; with a shared one every text would begin with those
  // of the rows before.
  for (const auto& c : cases) EXPECT_EQ(encode(c.value), c.text) << c.what;
}

// Sends one property through each of several branches of appendElement: a text with an escape, a
// date, a nested model, a map and a ZRNumber. The commas between them show that each branch ends
// its member the same way.
TEST(ZRJsonEncoderTest, ModelPropertiesOfEveryKind) {
  auto record = std::make_shared<rpctest::Record>();
  record->name = "n\n";
  // 2 seconds become 2000, without a decimal point, because whole milliseconds are written as an
  // integer.
  record->when = Value(os::Date{2});
  record->origin = std::make_shared<rpctest::Point>();
  // Only x is set, yet y shows up as 0 in the expected text: a scalar property has a value even
  // when nobody assigned one, so it is not left out as nil would be.
  record->origin->x = 3;
  record->tags = Value::dict({{"k", "v"}});
  // A ZRInteger is an object, but it must come out as a bare 9 and not as a nested pair of braces.
  record->level = ZRInteger::integerWithObject(Value(9));
  EXPECT_EQ(encode(Value(record)),
            "{\"name\":\"n\\n\",\"when\":2000,\"origin\":{\"x\":3,\"y\":0},\"tags\":{\"k\":\"v\"},"
            "\"level\":9}");
}

TEST(ZRJsonEncoderTest, QuotedFormAndPropertyNames) {
  // The trailing comma belongs to the result, so a caller can put the pieces one after another.
  EXPECT_EQ(ZRJsonEncoder::jsonValueFrom("plain"), "\"plain\",");
  // The explicit length of 3 keeps the zero byte and the b after it; built from the literal alone,
  // the string would end after the a.
  EXPECT_EQ(ZRJsonEncoder::jsonValueFrom(std::string("a\0b", 3)), "\"a\\u0000b\",");
  // Only "is" followed by a capital letter is shortened. "isA" is the shortest name that changes;
  // "is" has no third character, and "isopen" and "iss" have a small letter there.
  struct {
    const char* in;
    const char* out;
  } names[] = {{"isOpen", "open"},   {"isA", "a"},   {"is", "is"},
               {"isopen", "isopen"}, {"iss", "iss"}, {"name", "name"}};
  for (const auto& n : names) EXPECT_EQ(ZRJsonEncoder::normalizePropertyName(n.in), n.out) << n.in;
}

TEST(ZRJsonEncoderTest, AccumulatesIntoOneText) {
  ZRJsonEncoder encoder;
  encoder.encodeObject(Value::array({1}));
  // The second answer still holds the first list. Nothing separates the two, since a top-level
  // value ends with its bracket and not with a comma.
  EXPECT_EQ(encoder.encodeObject(Value::array({2})), "[1][2]");
}

// --- decoder -----------------------------------------------------------------------

TEST(ZRJsonDecoderTest, ScalarPropertiesFromNumbersAndTexts) {
  ZRJsonDecoder decoder;
  const Class* cls = Class::named("RTScalars");
  // The values are given as texts so that the reading of text is tried for each scalar type code,
  // including what is cut off when the number does not fit the property.
  Value json = Value::dict({
      {"c", "300"},     // 32-bit reading truncated to 8 bits: 44
      {"uc", "-1"},     // low 8 bits: 255
      {"s", "70000"},   // 4464
      {"us", "-1"},     // 65535
      {"i", " 12abc"},  // leading number
      {"ui", "-1"},     // 4294967295
      {"q", "  -9007199254740993x"},
      {"uq", "-1"},
      {"f", "1.5e2xyz"},
      {"d", "-2.25"},
      {"b", "true"},    // a text for a Boolean stays unset
      {"any", "text"},  // a text for "@" stays unset
  });
  auto s = as<rpctest::Scalars>(decoder.decodeWithClass_fromJSONObject(cls, nullptr, json));
  ASSERT_TRUE(s);
  // 300 is 256 + 44, and only the low 8 bits are kept.
  EXPECT_EQ(s->c, 44);
  EXPECT_EQ(s->uc, 255);
  // 70000 - 65536 = 4464, the low 16 bits, which still fit a signed short.
  EXPECT_EQ(s->s, 4464);
  EXPECT_EQ(s->us, 65535);
  EXPECT_EQ(s->i, 12);
  EXPECT_EQ(s->ui, 4294967295u);
  // This is 2^53 + 1 with a minus sign, a number a double cannot hold. A reading that went through
  // floating point would end in 2 and fail here.
  EXPECT_EQ(s->q, -9007199254740993LL);
  EXPECT_EQ(s->uq, 18446744073709551615ull);
  // Reading stops at the first character that cannot belong to the number, so "1.5e2xyz" gives
  // 1.5e2, which is 150.
  EXPECT_FLOAT_EQ(s->f, 150.0f);
  EXPECT_DOUBLE_EQ(s->d, -2.25);
  EXPECT_FALSE(s->b);
  EXPECT_TRUE(s->any.isNil());
  // Texts that do not suit a property are passed over; they do not put the decoder in its failed
  // state.
  EXPECT_FALSE(decoder.failed());

  // Each row states all three fields, so it also checks that properties missing from the map, or
  // given something unusable, are left at 0 or false.
  struct Case {
    const char* what;
    Value json;
    std::int32_t i;
    bool b;
    double d;
  } cases[] = {
      {"text 12", Value::dict({{"i", "12"}}), 12, false, 0},
      {"number 12", Value::dict({{"i", 12}}), 12, false, 0},
      {"number 1 for a Boolean", Value::dict({{"b", 1}}), 0, true, 0},
      {"text without a number", Value::dict({{"i", "x"}, {"d", "inf"}}), 0, false, 0},
      {"hexadecimal text reads its leading 0", Value::dict({{"d", "0x1p3"}}), 0, false, 0},
      {"list for a scalar", Value::dict({{"i", Value::array({1})}}), 0, false, 0},
      {"null member", Value::dict({{"i", Value::null()}}), 0, false, 0},
  };
  for (const auto& c : cases) {
    // A fresh decoder per row keeps the rows independent, since a decoder that has failed answers
    // nil afterwards.
    auto r =
        as<rpctest::Scalars>(ZRJsonDecoder().decodeWithClass_fromJSONObject(cls, nullptr, c.json));
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->i, c.i) << c.what;
    EXPECT_EQ(r->b, c.b) << c.what;
    EXPECT_EQ(r->d, c.d) << c.what;
  }
}

TEST(ZRJsonDecoderTest, ObjectListMapAndDateProperties) {
  // Mixes fitting and unfitting JSON in one map, to show that a member without a usable value does
  // not stop the others from being filled.
  Value json = Value::dict({
      {"name", 42},  // a number into a text property: its decimal text
      {"when", 1.5e12},
      {"origin", Value::dict({{"x", 1}, {"y", "2"}})},
      {"points", Value::array({Value::dict({{"x", 5}}), 7, Value::null(), Value::dict()})},
      {"tags", Value::dict({{"a", "1"}, {"b", Value::null()}})},
      {"counts", Value::array({"3", 4, Value::array()})},
      {"loose", Value::array({1, 2})},
      {"level", "17"},
      {"unknown", "x"},
  });
  ZRJsonDecoder decoder;
  auto r = as<rpctest::Record>(
      decoder.decodeWithClass_fromJSONObject(Class::named("RTRecord"), nullptr, json));
  ASSERT_TRUE(r);
  EXPECT_FALSE(decoder.failed());
  EXPECT_EQ(r->name, Value("42"));
  ASSERT_TRUE(r->when.isDate());
  // JSON dates are in milliseconds: 1.5e12 / 1000 = 1500000000 seconds.
  EXPECT_DOUBLE_EQ(r->when.date().timeIntervalSince1970, 1500000000.0);  // 2017-07-14 02:40 UTC
  ASSERT_TRUE(r->origin);
  EXPECT_EQ(r->origin->x, 1);
  // The nested point is filled by the same rules as the outer record, so the text "2" is read as a
  // number here too.
  EXPECT_EQ(r->origin->y, 2);
  // Every element makes a point: a number or the null object fills none of
  // its properties (scalars refuse the null object).
  ASSERT_EQ(r->points.count(), 4u);
  EXPECT_EQ(as<rpctest::Point>(r->points[0])->x, 5);
  EXPECT_EQ(as<rpctest::Point>(r->points[2])->x, 0);
  // The map keeps its null object under "b"; it is neither dropped nor turned into nil.
  EXPECT_EQ(r->tags, Value::dict({{"a", "1"}, {"b", Value::null()}}));
  // "3" and 4 each make a ZRInteger, but the inner list has no integer reading, so two of the
  // three elements remain.
  ASSERT_EQ(r->counts.count(), 2u) << "an element that decodes to nothing is dropped";
  EXPECT_EQ(as<ZRInteger>(r->counts[0])->intValue(), 3);
  EXPECT_EQ(as<ZRInteger>(r->counts[1])->intValue(), 4);
  EXPECT_TRUE(r->loose.isNil()) << "a list without an element class stays unset";
  ASSERT_TRUE(r->level);
  EXPECT_EQ(r->level->intValue(), 17);
  EXPECT_TRUE(r->unknown.isNil());
}

TEST(ZRJsonDecoderTest, InheritedPropertiesAndTheNullObject) {
  auto d = as<rpctest::Derived>(ZRJsonDecoder().decodeWithClass_fromJSONObject(
      Class::named("RTDerived"), nullptr,
      Value::dict({{"first", "f"}, {"count", 3}, {"second", "s"}})));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->first, Value("f"));
  EXPECT_EQ(d->count, 3);
  EXPECT_EQ(d->second, Value("s"));

  // The null object as the whole value: "@" properties take it, scalars keep theirs.
  auto s = as<rpctest::Scalars>(ZRJsonDecoder().decodeWithClass_fromJSONObject(
      Class::named("RTScalars"), nullptr, Value::null()));
  ASSERT_TRUE(s);
  // isNull and isNil are different states: the null object was stored here, whereas a property
  // that is left unset reads as nil.
  EXPECT_TRUE(s->any.isNull());
  EXPECT_EQ(s->i, 0);
}

TEST(ZRJsonDecoderTest, ReturnTypeNamesAndTheDispatcher) {
  // The return type may be a bare class name, the quoted form with @, or a scalar code such as B.
  // Several rows check narrowing: 257 keeps its low 8 bits and gives 1, -1 as an unsigned 16-bit
  // unit gives 65535, and "40000" as a signed short gives 40000 - 65536 = -25536.
  struct Case {
    const char* what;
    const char* returnType;
    const Class* element;
    Value json;
    std::string described;  // "%@" of the outcome
  } cases[] = {
      {"B from 1", "B", nullptr, Value(1), "1"},
      {"B from a text", "B", nullptr, Value("YES"), "1"},
      {"B from a list", "B", nullptr, Value::array(), "(null)"},
      {"@\"NSString\" passes any value", "@\"NSString\"", nullptr, Value("{\"success\":true}"),
       "{\"success\":true}"},
      {"bare NSString", "NSString", nullptr, Value(5), "5"},
      {"NSArray without element class", "NSArray", nullptr, Value::array({1, 2}), "(\n)"},
      {"NSArray of ZRLong", "NSArray", Class::named("ZRLong"), Value::array({"9", 10}),
       "(\n    9,\n    10\n)"},
      {"NSArray given a map", "NSArray", Class::named("ZRLong"), Value::dict(), "(null)"},
      {"NSDictionary without element class", "NSDictionary", nullptr, Value::dict({{"a", 1}}),
       "{\n    a = 1;\n}"},
      {"NSDate from ms", "NSDate", nullptr, Value(1000), "1970-01-01 00:00:01 +0000"},
      {"NSDate from a text", "NSDate", nullptr, Value("1000"), "(null)"},
      {"unknown class", "NoSuchClassAtAll", nullptr, Value(1), "(null)"},
      {"ZRByte", "ZRByte", nullptr, Value(257), "1"},
      {"ZRCharacter", "ZRCharacter", nullptr, Value(-1), "65535"},
      {"ZRShort", "ZRShort", nullptr, Value("40000"), "-25536"},
      {"ZRInteger", "@\"ZRInteger\"", nullptr, Value(1.9), "1"},
      {"ZRLong", "ZRLong", nullptr, Value("-12x"), "-12"},
      {"ZRFloat", "ZRFloat", nullptr, Value(0.1), "0.1"},
      {"ZRDouble", "ZRDouble", nullptr, Value("2.5"), "2.5"},
      {"NSNumber keeps a number", "NSNumber", nullptr, Value(3), "3"},
  };
  for (const auto& c : cases) {
    ZRJsonDecoder decoder;
    Value out = decoder.decodeWithClassName(c.returnType, c.element, c.json);
    // Rows that expect "(null)" must pass this as well: a value that does not suit the type, or an
    // unknown class, gives nil without counting as a failure.
    EXPECT_FALSE(decoder.failed()) << c.what;
    EXPECT_EQ(os::describe(out), c.described) << c.what;
  }
  Value b = ZRJsonDecoder().decodeWithClassName("B", nullptr, Value(1));
  // The table compares descriptions only, and a plain number 1 would print the same, so the class
  // is checked separately.
  EXPECT_TRUE(as<ZRBoolean>(b)) << "a ZRBoolean, not a plain number";
  EXPECT_TRUE(as<ZRBoolean>(b)->boolValue());
}

TEST(ZRJsonDecoderTest, FailuresAreReportedNotThrown) {
  // Each row is a function that borrows the decoder, because the failure is read from the decoder
  // after the call has answered nil.
  struct Case {
    const char* what;
    std::function<Value(ZRJsonDecoder&)> run;
    const char* name;
    std::string reason;
  } cases[] = {
      {"not JSON text",
       [](ZRJsonDecoder& d) {
         return d.decodeWithClass_fromJSONString(Class::named("RTPoint"), nullptr, "{x");
       },
       "NSGenericException", "The specified string is not a valid JSON string"},
      {"map expected",
       [](ZRJsonDecoder& d) {
         return d.decodeWithClassName("NSDictionary", Class::named("NSString"), Value::array());
       },
       "NSClassCastExpcetion", "The parameter 'object' MUST be a subclass of NSDictionary."},
      {"map property given a list",
       [](ZRJsonDecoder& d) {
         // The wrong kind sits in one property, yet the whole call answers nil; the caller does
         // not get a partly filled record.
         return d.decodeWithClassName("RTRecord", nullptr, Value::dict({{"tags", Value::array()}}));
       },
       "NSClassCastExpcetion", "The parameter 'object' MUST be a subclass of NSDictionary."},
      {"a class that cannot be made",
       [](ZRJsonDecoder& d) { return d.decodeWithClassName("NSNumber", nullptr, Value("1")); },
       "NSMallocException", "The class \"NSNumber\" cannot be initialized."},
      {"typed setter",
       [](ZRJsonDecoder& d) {
         // The setter works on a target object and yields no Value, so this row returns nil itself
         // to fit the table. What it really tests is the recorded failure.
         rpctest::Scalars s;
         d.setStringValue(Value(1), "any", s);
         return Value();
       },
       "NSGenericException", "Property type not matched."},
  };
  for (const auto& c : cases) {
    ZRJsonDecoder decoder;
    EXPECT_TRUE(c.run(decoder).isNil()) << c.what;
    // Must stop the test when it does not hold, because the next lines dereference failure().
    ASSERT_TRUE(decoder.failed()) << c.what;
    EXPECT_EQ(decoder.failure()->name, c.name) << c.what;
    EXPECT_EQ(decoder.failure()->reason, c.reason) << c.what;
    // A failed decoder answers nil from then on.
    EXPECT_TRUE(decoder.decodeWithClassName("B", nullptr, Value(1)).isNil()) << c.what;
  }
}

TEST(ZRJsonDecoderTest, JSONTextAndTypedSetters) {
  auto p = as<rpctest::Point>(ZRJsonDecoder().decodeWithClass_fromJSONString(
      Class::named("RTPoint"), nullptr, "{\"x\":4,\"y\":\"5\"}"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 4);
  EXPECT_EQ(p->y, 5);
  EXPECT_TRUE(
      ZRJsonDecoder().decodeWithClass_fromJSONString(Class::named("RTPoint"), nullptr, "").isNil());

  rpctest::Record r;
  rpctest::Scalars s;
  ZRJsonDecoder decoder;
  // The typed setter reads the text "12" as a number, just as filling from JSON does.
  EXPECT_TRUE(decoder.setNumberValue(Value("12"), "i", s));
  EXPECT_EQ(s.i, 12);
  EXPECT_TRUE(decoder.setDateValue(Value(10), "when", r));
  // The setter takes 10 as it stands, while a date decoded from JSON is divided by 1000; mixing up
  // the two routes would shift dates by that factor.
  EXPECT_DOUBLE_EQ(r.when.date().timeIntervalSince1970, 10.0) << "seconds, not milliseconds";
  EXPECT_TRUE(decoder.setStringValue(Value("t"), "name", r));
  EXPECT_EQ(r.name, Value("t"));
  EXPECT_FALSE(decoder.failed());
}

TEST(ZRJsonDecoderTest, DeepSelfNestingStopsFilling) {
  // A reply nested far deeper than any model: decoding ends without
  // exhausting the stack; the levels beyond the bound stay unfilled.
  Value json = Value::dict({{"title", "leaf"}});
  // Built from the inside out: the leaf comes first and each pass wraps it in one more map, which
  // gives 5001 levels in the end.
  for (int i = 0; i < 5000; ++i) json = Value::dict({{"title", "n"}, {"child", json}});
  ZRJsonDecoder decoder;
  auto tree = as<rpctest::Tree>(decoder.decodeWithClassName("RTTree", nullptr, json));
  ASSERT_TRUE(tree);
  int depth = 0;
  for (auto t = tree; t; t = t->child) ++depth;
  // The count includes the root, hence one more than the depth bound.
  EXPECT_LE(depth, ZRJsonDecoder::kMaxDepth + 1);
  // Without a lower limit, a decoder that filled only the root would pass too.
  EXPECT_GT(depth, 10);
}

// What filling needs of a class is worked out once; a class whose
// superclass is registered after it is seen afresh once that happens.
class LateParent : public os::Object {
 public:
  Value inherited;
};
// In C++ the child derives from its parent from the start; only the runtime registration of the
// parent comes late, and that is what the test varies.
class LateChild : public LateParent {
 public:
  Value own;
  std::int32_t count = 0;
};

TEST(ZRJsonDecoderTest, ASuperclassRegisteredLaterIsFilledFromThenOn) {
  using os::runtime::ClassBuilder;
  // Names a superclass that is not registered yet. The decode that follows must run before the
  // parent's registration below, or the early state would not be seen.
  ClassBuilder<LateChild>("RTLateChild", "RTLateParent")
      .property("own", &LateChild::own, "NSString")
      .property("count", &LateChild::count)
      .commit();
  const Value json = Value::dict({{"own", "o"}, {"inherited", "i"}, {"count", 2}});
  // Until its superclass is known the class is taken for a root, which
  // declares nothing to fill.
  auto before = as<LateChild>(ZRJsonDecoder().decodeWithClassName("RTLateChild", nullptr, json));
  ASSERT_TRUE(before);
  // Even the child's own property is unset at this stage, although the map has a value for it.
  EXPECT_TRUE(before->own.isNil());

  ClassBuilder<LateParent>("RTLateParent")
      .property("inherited", &LateParent::inherited, "NSString")
      .commit();
  for (int i = 0; i < 2; ++i) {  // the second time from what the first worked out
    auto after = as<LateChild>(ZRJsonDecoder().decodeWithClassName("RTLateChild", nullptr, json));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->inherited, Value("i"));
    EXPECT_EQ(after->own, Value("o"));
    // Checking own and count next to inherited shows that both levels are filled after the late
    // registration, not just the new one.
    EXPECT_EQ(after->count, 2);
  }
  // The null object as the whole value, through the same work: scalars keep
  // their value.
  auto null =
      as<LateChild>(ZRJsonDecoder().decodeWithClassName("RTLateChild", nullptr, Value::null()));
  ASSERT_TRUE(null);
  EXPECT_EQ(null->count, 0);
}

TEST(ZRJsonHelperTest, TypeCodesAndElementClasses) {
  const Class* scalars = Class::named("RTScalars");
  // Signed integers have small letters and their unsigned partners the capital. A property typed
  // as plain "@" names no class, unlike the two record properties checked further down.
  struct {
    const char* property;
    const char* code;
  } codes[] = {{"c", "c"}, {"uc", "C"}, {"s", "s"}, {"us", "S"}, {"i", "i"}, {"ui", "I"},
               {"q", "q"}, {"uq", "Q"}, {"f", "f"}, {"d", "d"},  {"b", "B"}, {"any", "@"}};
  for (const auto& c : codes) {
    EXPECT_EQ(ZRJsonHelper::typeStringForProperty(*scalars->property(c.property)), c.code)
        << c.property;
  }
  const Class* record = Class::named("RTRecord");
  EXPECT_EQ(ZRJsonHelper::typeStringForProperty(*record->property("points")), "@\"NSArray\"");
  EXPECT_EQ(ZRJsonHelper::typeStringForProperty(*record->property("origin")), "@\"RTPoint\"");
  rpctest::Record r;
  // The type code of points says only that it is a list; which class its elements have must come
  // from the model's own hook.
  EXPECT_EQ(ZRJsonHelper::elementClassForContainer("points", r), Class::named("RTPoint"));
  // With no element class to build from, the decoder leaves this list unset, as the record test
  // above expects.
  EXPECT_EQ(ZRJsonHelper::elementClassForContainer("loose", r), nullptr);
}

// --- numbers ----------------------------------------------------------------------

TEST(ZRNumberTest, FactoriesReadingsAndEquality) {
  EXPECT_EQ(ZRInteger::integerWithObject(Value::array()), nullptr);
  EXPECT_EQ(ZRBoolean::booleanWithObject(Value()), nullptr);
  EXPECT_EQ(ZRFloat::floatWithObject(Value::dict()), nullptr);
  // A text is accepted even when it contains no number and then reads as 0; nullptr is kept for
  // values that are neither number nor text, like those just above.
  EXPECT_EQ(ZRInteger::integerWithObject(Value("x"))->intValue(), 0);

  auto n = ZRNumber::initWithInt(-1);
  // -1 has all its bits set, so its low 8 bits read as 255 and its low 16 bits as 65535.
  EXPECT_EQ(n->unsignedCharValue(), 255);
  EXPECT_EQ(n->unsignedShortValue(), 65535);
  EXPECT_EQ(n->stringValue(), "-1");
  EXPECT_TRUE(n->isEqual(Value(-1)));
  EXPECT_FALSE(n->isEqual(Value(ZRNumber::initWithInt(-1)))) << "not another ZRNumber";
  // Unlike isEqual, this comparison takes another ZRNumber, and it goes by numeric value: the
  // integer -1 equals the double -1.0.
  EXPECT_TRUE(n->isEqualToNumber(*ZRNumber::initWithDouble(-1.0)));
  // Signed and unsigned must be compared by value. Converted to unsigned, -1 would become the
  // largest number and the order would turn round.
  EXPECT_EQ(n->compare(*ZRNumber::initWithUnsignedLongLong(1)), -1);
  // The opposite trap: read as signed 64-bit, this number would be -1 and sort below 1.
  EXPECT_EQ(ZRNumber::initWithUnsignedLongLong(18446744073709551615ull)
                ->compare(*ZRNumber::initWithLongLong(1)),
            1);
  EXPECT_EQ(ZRNumber::initWithBool(false)->stringValue(), "0");

  // 123456789012 needs more than 32 bits, so a round trip that narrowed the number would be
  // noticed.
  auto archived = os::foundation::KeyedArchiver::archivedDataWithRootObject(
      Value(ZRLong::longWithObject(Value("123456789012"))));
  ASSERT_TRUE(archived);
  auto back = os::foundation::KeyedUnarchiver::unarchiveObjectWithData(*archived);
  // The archive has to bring back the class as well as the number.
  ASSERT_TRUE(as<ZRLong>(back));
  EXPECT_EQ(as<ZRLong>(back)->longLongValue(), 123456789012LL);
}

}  // namespace

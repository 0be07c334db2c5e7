/*
 * Exercises property list writing and reading through the public calls, mostly by writing a value,
 * reading it back and comparing. Input that the writer will not produce, such as deep or cyclic
 * nesting, strings with a NUL and odd dates, is built by hand in byte and XML helpers and given to
 * the reader alone. Refusals are checked on both sides: a bad read must give nil, a bad write an
 * empty optional, and where an error is asked for it must be set. The tests share only these
 * helper functions and no state, so they can run in any order.
 */
#include "os/foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "os/base/Describe.h"
#include "os/base/URL.h"

namespace os::foundation {
namespace {

// The integers sit on the edges where a signed or unsigned mix-up would show: uintAboveInt64 is
// 2^63, or 9223372036854775808, the first value that no longer fits a signed 64-bit integer. Each
// entry must stay writable in both forms, because the malformed-input test also uses this value as
// the source of its binary list.
Value everyKind() {
  // Holds a zero byte and 0xFF, so data handled as a C string or as UTF-8 text would not come back
  // equal.
  os::Data bytes{0x00, 0xFF, 0x10, 0x80, 0x7F};
  return Value::dict({
      {"string", Value("héllo 中文 \"<&>\" \n tab\t")},
      {"empty", Value("")},
      {"true", Value(true)},
      {"false", Value(false)},
      {"zero", Value(0)},
      {"negative", Value(static_cast<std::int64_t>(-42))},
      {"int64min", Value(std::numeric_limits<std::int64_t>::min())},
      {"int64max", Value(std::numeric_limits<std::int64_t>::max())},
      {"uint64max", Value(std::numeric_limits<std::uint64_t>::max())},
      {"uintAboveInt64",
       Value(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)},
      {"real", Value(3.25)},
      {"negativeReal", Value(-0.5)},
      {"date", Value(os::Date{1767225600.0})},
      {"oldDate", Value(os::Date{0.0})},
      {"data", Value(bytes)},
      {"emptyData", Value(os::Data{})},
      {"array", Value::array({Value(1), Value("two"), Value::array({}), Value::dict({})})},
      {"nested", Value::dict({{"inner", Value::dict({{"deep", Value::array({Value(true)})}})}})},
  });
}

// Carries only the format parameter; each TEST_P body runs once for XML and once for binary.
class PropertyListRoundTrip : public ::testing::TestWithParam<PropertyListFormat> {};

TEST_P(PropertyListRoundTrip, EveryKindComesBackEqualAndOfTheSameKind) {
  Value original = everyKind();
  ErrorPtr error;
  auto data = PropertyListSerialization::dataWithPropertyList(original, GetParam(), &error);
  ASSERT_TRUE(data) << (error ? error->description() : "");
  // Starts as 0, which is no enumerator, so the format check below can pass only if the reader
  // really fills it in.
  PropertyListFormat format{};
  Value read = PropertyListSerialization::propertyListWithData(
      *data, PropertyListMutability::Immutable, &format, &error);
  ASSERT_TRUE(read.isDict()) << (error ? error->description() : "");
  EXPECT_EQ(format, GetParam());
  EXPECT_EQ(read.keys(), original.keys()) << "key order is kept";
  for (const auto& [key, value] : original.entries()) {
    SCOPED_TRACE(key);
    // Kind is compared apart from equality, so a value that came back equal but under another kind
    // would still fail.
    EXPECT_EQ(read[key].kind(), value.kind());
    EXPECT_TRUE(read[key].isEqual(value)) << describe(read[key]) << " vs " << describe(value);
  }
  // The extremes are read again through the typed accessors. 2^64 - 1 has no exact double, so a
  // detour through floating point would change it.
  EXPECT_EQ(read["int64min"].asInt(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(read["uint64max"].asUInt(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read["negative"].asInt(), -42);
}

// A list need not have a dictionary on top; a bare string, number or Boolean must survive as the
// root too.
TEST_P(PropertyListRoundTrip, ScalarRootsAndArrayRoots) {
  for (const Value& root :
       {Value("just text"), Value(7), Value(false), Value::array({Value(1.5)})}) {
    auto data = PropertyListSerialization::dataWithPropertyList(root, GetParam());
    ASSERT_TRUE(data);
    EXPECT_TRUE(PropertyListSerialization::propertyListWithData(*data).isEqual(root))
        << describe(root);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip,
                         ::testing::Values(PropertyListFormat::XML, PropertyListFormat::Binary),
                         [](const auto& info) {
                           // gtest needs a distinct name of letters, digits and underscores for
                           // each parameter. A third format would also fall into the "Binary"
                           // branch and clash, so extend this choice along with the list of
                           // values.
                           return info.param == PropertyListFormat::XML ? "XML" : "Binary";
                         });

TEST(PropertyListSerialization, DatesKeepFractionsInBinaryAndWholeSecondsInXML) {
  // A quarter second is exact in a double and is also a whole 250000 microseconds, so the binary
  // form can give it back unchanged.
  Value date(os::Date{1767225600.25});
  auto binary = PropertyListSerialization::dataWithPropertyList(Value::array({date}),
                                                                PropertyListFormat::Binary);
  ASSERT_TRUE(binary);
  EXPECT_DOUBLE_EQ(
      PropertyListSerialization::propertyListWithData(*binary)[0].date().timeIntervalSince1970,
      1767225600.25);
  auto xml = PropertyListSerialization::dataWithPropertyList(Value::array({date}),
                                                             PropertyListFormat::XML);
  ASSERT_TRUE(xml);
  std::string text(xml->begin(), xml->end());
  // Searches the written text itself rather than reading it back, which shows that the fraction is
  // dropped on writing and not by the reader.
  EXPECT_NE(text.find("<date>2026-01-01T00:00:00Z</date>"), std::string::npos) << text;
}

TEST(PropertyListSerialization, DatesBeyondTheRangeAreRefusedAndHaveANearestWritableDate) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();  // 2069-01-19 03:14:07
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();  // 1932-12-13 20:45:52
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double sinceReferenceDate;
    bool writable;
    double nearest;
  };
  // Both ends of the range are inclusive: 2147483647 is writable, while 2147483648 is refused and
  // moves back to 2147483647. The value half a second below the top is in range, so it must come
  // back with its fraction and not be rounded.
  const Case cases[] = {
      {kMax, true, kMax},      {kMin, true, kMin},      {kMax - 0.5, true, kMax - 0.5},
      {kMax + 1, false, kMax}, {kMin - 1, false, kMin}, {2.6e11, false, kMax},
      {kInf, false, kMax},     {-kInf, false, kMin},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sinceReferenceDate);
    Value list = Value::array({Value(os::Date::fromReferenceDate(k.sinceReferenceDate))});
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
      // The validity check and the actual write must agree for each date and each format, so
      // callers can rely on the first to predict the second.
      EXPECT_EQ(PropertyListSerialization::propertyList_isValidForFormat(list, format), k.writable);
      EXPECT_EQ(PropertyListSerialization::dataWithPropertyList(list, format).has_value(),
                k.writable);
    }
    os::Date nearest = PropertyListSerialization::nearestWritableDate(
        os::Date::fromReferenceDate(k.sinceReferenceDate));
    EXPECT_EQ(nearest.timeIntervalSinceReferenceDate(), k.nearest);
    // The moved date has to be writable in turn. Binary is used because the case ending in .5
    // would lose its half second in XML.
    auto data = PropertyListSerialization::dataWithPropertyList(Value::array({Value(nearest)}),
                                                                PropertyListFormat::Binary);
    ASSERT_TRUE(data);
    EXPECT_EQ(PropertyListSerialization::propertyListWithData(*data)[0].date(), nearest);
  }
  // NaN has no nearest date and stays unwritable.
  os::Date nan = os::Date::fromReferenceDate(std::numeric_limits<double>::quiet_NaN());
  // NaN is unequal even to itself, so an equality check could not show that it came back
  // unchanged.
  EXPECT_TRUE(
      std::isnan(PropertyListSerialization::nearestWritableDate(nan).timeIntervalSince1970));
  EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(Value::array({Value(nan)}),
                                                               PropertyListFormat::Binary));
}

TEST(PropertyListSerialization, ReadsPlatformStyleXML) {
  // Fixed text, not output of the writer under test, so an error made alike in writing and reading
  // cannot hide here. The indentation between elements must not turn into values.
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.example.game</string>
  <key>Count</key><integer>-3</integer>
  <key>Scale</key><real>2.5</real>
  <key>Enabled</key><true/>
  <key>Blob</key><data>aGVsbG8=</data>
  <key>When</key><date>2001-01-01T00:00:00Z</date>
  <key>Orientations</key><array><string>UIInterfaceOrientationLandscapeLeft</string></array>
</dict>
</plist>)";
  Value v = PropertyListSerialization::propertyListWithData(os::Data(xml.begin(), xml.end()));
  ASSERT_TRUE(v.isDict());
  EXPECT_EQ(v["CFBundleIdentifier"].str(), "com.example.game");
  EXPECT_EQ(v["Count"].asInt(), -3);
  EXPECT_DOUBLE_EQ(v["Scale"].asDouble(), 2.5);
  EXPECT_TRUE(v["Enabled"].isBool());
  EXPECT_TRUE(v["Enabled"].asBool());
  EXPECT_EQ(os::stringFromData(v["Blob"].data()), "hello");
  // 2001-01-01 is the reference date itself, hence exactly 0 seconds.
  EXPECT_DOUBLE_EQ(v["When"].date().timeIntervalSinceReferenceDate(), 0.0);
  EXPECT_EQ(v["Orientations"][0].str(), "UIInterfaceOrientationLandscapeLeft");
}

TEST(PropertyListSerialization, MutabilityOptionGivesMutableContainers) {
  auto data = PropertyListSerialization::dataWithPropertyList(
      Value::dict({{"a", Value::array({Value(1)})}}), PropertyListFormat::Binary);
  ASSERT_TRUE(data);
  // Without an option the reader defaults to Immutable, so the same bytes give a container that
  // cannot be changed.
  EXPECT_FALSE(PropertyListSerialization::propertyListWithData(*data).isMutableContainer());
  Value m = PropertyListSerialization::propertyListWithData(
      *data, PropertyListMutability::MutableContainers);
  EXPECT_TRUE(m.isMutableContainer());
  // The option has to reach nested containers, not just the root.
  EXPECT_TRUE(m["a"].isMutableContainer());
}

TEST(PropertyListSerialization, MalformedInputIsRefusedWithAnError) {
  // Dereferenced without a check, so this relies on everyKind() being writable in binary.
  auto binary =
      *PropertyListSerialization::dataWithPropertyList(everyKind(), PropertyListFormat::Binary);
  struct Case {
    const char* name;
    os::Data data;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"plain text", os::dataFromString("hello world")},
      {"json", os::dataFromString("{\"a\": 1}")},
      {"binary header only", os::dataFromString("bplist00")},
      {"truncated binary",
       os::Data(binary.begin(), binary.begin() + static_cast<long>(binary.size() / 2))},
      {"binary with a broken trailer",
       [&] {
         os::Data d = binary;
         // The trailer is the last 32 bytes. Overwriting 20 of them leaves its first 12, including
         // the two size bytes at 6 and 7, but spoils the low half of the object count and all of
         // the top object number and table offset. The list still looks well formed up to that
         // point.
         for (std::size_t i = d.size() - 20; i < d.size(); ++i) d[i] = 0xFF;
         return d;
       }()},
      {"random bytes",
       os::Data{0x62, 0x70, 0x6C, 0x69, 0x73, 0x74, 0x30, 0x30, 0xDE, 0xAD, 0xBE, 0xEF}},
      {"unterminated xml",
       os::dataFromString("<?xml version=\"1.0\"?><plist><dict><key>a</key><string>b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorPtr error;
    Value v = PropertyListSerialization::propertyListWithData(
        c.data, PropertyListMutability::Immutable, nullptr, &error);
    EXPECT_TRUE(v.isNil());
    // Asserted rather than expected, because the next lines dereference the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kCocoaErrorDomain);
    EXPECT_EQ(error->code(), kPropertyListReadCorruptError);
  }
}

// A binary property list of `count` one-element arrays, each holding the
// next (the last one empty), or, with cyclic, the first holding itself.
os::Data nestedBinaryPlist(std::uint32_t count, bool cyclic) {
  // The header takes 8 bytes, so object 0 starts at offset 8. Each non-empty array takes 5 bytes,
  // a marker and a four-byte reference: with count 2 the objects start at 8, 13 and 18, and the
  // offset table at 19.
  os::Data out = os::dataFromString("bplist00");
  std::vector<std::uint32_t> offsets;
  // Multi-byte numbers in this format are big-endian, so the highest byte goes out first:
  // 0x01020304 becomes 01 02 03 04.
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  auto put64 = [&](std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  // The extra object is the empty array that ends the chain. A cyclic list has a single object,
  // and count is then ignored.
  std::uint32_t objects = cyclic ? 1 : count + 1;
  for (std::uint32_t i = 0; i < objects; ++i) {
    // Taken before the object's own bytes are appended, so it points at the marker.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    if (cyclic) {
      out.push_back(0xA1);
      // Reference 0 names the object being written, which makes the array its own element.
      put32(0);
    } else if (i < count) {
      out.push_back(0xA1);
      put32(i + 1);
    } else {
      out.push_back(0xA0);
    }
  }
  // Must be read before the offsets are appended, since the trailer has to point at the start of
  // the table.
  auto table = static_cast<std::uint32_t>(out.size());
  for (std::uint32_t o : offsets) put32(o);
  // The trailer must be exactly 32 bytes: six zeros, two size bytes and three 64-bit numbers.
  for (int i = 0; i < 6; ++i) out.push_back(0);
  // Offsets and references are both four bytes wide, matching put32 above. One or two bytes could
  // not number the 100001 objects of the deepest list.
  out.push_back(4);
  out.push_back(4);
  // Object count, then the number of the top object, then the table offset; the reader expects
  // this order.
  put64(objects);
  put64(0);
  put64(table);
  return out;
}

// Opens and closes the same number of arrays, so the nesting is well formed at any depth and a
// refusal can only come from the depth itself.
std::string nestedXML(int depth) {
  std::string xml = "<?xml version=\"1.0\"?><plist>";
  for (int i = 0; i < depth; ++i) xml += "<array>";
  for (int i = 0; i < depth; ++i) xml += "</array>";
  return xml + "</plist>";
}

TEST(PropertyListSerialization, DeepOrCyclicNestingIsRefusedNotCrashedOn) {
  // Moderate nesting from the same builders must still read. That shows the refusals below are due
  // to depth or the cycle and not to a mistake in the hand-made bytes.
  EXPECT_TRUE(
      PropertyListSerialization::propertyListWithData(nestedBinaryPlist(100, false)).isArray());
  EXPECT_TRUE(PropertyListSerialization::propertyListWithData(os::dataFromString(nestedXML(100)))
                  .isArray());
  for (const os::Data& data : {nestedBinaryPlist(100000, false), nestedBinaryPlist(1, true),
                               os::dataFromString(nestedXML(100000))}) {
    ErrorPtr error;
    EXPECT_TRUE(PropertyListSerialization::propertyListWithData(
                    data, PropertyListMutability::Immutable, nullptr, &error)
                    .isNil());
    EXPECT_TRUE(error);
  }
}

// A binary property list of already encoded objects: object 0 on top,
// references one byte wide.
os::Data binaryPlist(const std::vector<os::Data>& objects) {
  os::Data out = os::dataFromString("bplist00");
  std::vector<std::uint8_t> offsets;
  for (const auto& object : objects) {
    // Offsets are stored in one byte, so the header and objects together must stay within 255
    // bytes; longer input would wrap and point elsewhere.
    offsets.push_back(static_cast<std::uint8_t>(out.size()));
    out.insert(out.end(), object.begin(), object.end());
  }
  auto table = static_cast<std::uint8_t>(out.size());
  out.insert(out.end(), offsets.begin(), offsets.end());
  // Bytes left at zero matter too: the top object number stays 0, which makes the first entry the
  // root.
  os::Data trailer(32, 0);
  trailer[6] = 1;  // offset size
  trailer[7] = 1;  // reference size
  // The count and the table offset are 64-bit big-endian fields, so a small value goes into the
  // last byte of each, at 15 and 31.
  trailer[15] = static_cast<std::uint8_t>(objects.size());
  trailer[31] = table;
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// The low four bits of the marker hold the length, and 15 there announces a separate length field,
// so text may have at most 14 characters. "ab" becomes 52 61 62.
os::Data asciiObject(const std::string& text) {
  os::Data out(text.size() + 1);
  out[0] = static_cast<std::uint8_t>(0x50 | text.size());
  std::copy(text.begin(), text.end(), out.begin() + 1);
  return out;
}

// Encodes a date as its marker and the eight bytes of the double, highest first: 1.0 gives 33 3F
// F0 and six zeros. Dates the writer refuses, NaN among them, can be put in a list this way.
os::Data dateObject(double secondsSinceReferenceDate) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &secondsSinceReferenceDate, 8);
  os::Data out{0x33};
  for (int shift = 56; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(bits >> shift));
  return out;
}

TEST(PropertyListSerialization, BinaryStringsWithANULCharacterAreRefusedNotCrashedOn) {
  // A clean string in the same layout must read, so the refusals below come from the NUL. D1 1 2
  // is a dictionary with one pair, whose key is object 1 and value object 2. The cases pass
  // explicit lengths to std::string, which would otherwise stop at the NUL.
  EXPECT_EQ(PropertyListSerialization::propertyListWithData(
                binaryPlist({{0xD1, 1, 2}, asciiObject("k"), asciiObject("ab")}))["k"]
                .str(),
            "ab");
  // libplist cannot hand such a string out whole (as a key it stopped the
  // process): in a key, in a value, in UTF-16.
  const os::Data cases[] = {
      binaryPlist({{0xD1, 1, 2}, asciiObject("k"), asciiObject(std::string("ab\0", 3))}),
      binaryPlist({{0xD1, 1, 2}, asciiObject(std::string("k\0", 2)), asciiObject("v")}),
      binaryPlist({{0xA1, 1}, {0x62, 0x00, 0x61, 0x00, 0x00}}),
  };
  for (const auto& data : cases) {
    ErrorPtr error;
    EXPECT_TRUE(PropertyListSerialization::propertyListWithData(
                    data, PropertyListMutability::Immutable, nullptr, &error)
                    .isNil());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kPropertyListReadCorruptError);
  }
}

TEST(PropertyListSerialization, DatesOfAnyYearRead) {
  struct Case {
    const char* xml;
    double since1970;
  };
  const Case cases[] = {
      {"4001-01-01T00:00:00Z", 64092211200.0},   // the distant future
      {"0001-01-01T00:00:00Z", -62135596800.0},  // the distant past
      {"1800-01-01T00:00:00Z", -5364662400.0},
      {"2069-01-19T03:14:08Z", 3125790848.0},   // one second past what a list can be given
      {"1932-12-13T20:45:52Z", -1169176448.0},  // the first second it can
      {"2026-01-01T00:00:00Z", 1767225600.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.xml);
    std::string xml =
        std::string("<?xml version=\"1.0\"?><plist><date>") + k.xml + "</date></plist>";
    Value v = PropertyListSerialization::propertyListWithData(os::dataFromString(xml));
    ASSERT_TRUE(v.isDate()) << describe(v);
    // Whole seconds of this size are exact in a double, so plain equality is right here.
    EXPECT_EQ(v.date().timeIntervalSince1970, k.since1970);

    // The binary form counts from 2001, not 1970. For 2069-01-19T03:14:08Z this gives 3125790848 -
    // 978307200 = 2147483648, one more than a signed 32-bit integer holds.
    double sinceReference = k.since1970 - kTimeIntervalSince1970To2001;
    v = PropertyListSerialization::propertyListWithData(binaryPlist({dateObject(sinceReference)}));
    ASSERT_TRUE(v.isDate()) << describe(v);
    EXPECT_EQ(v.date().timeIntervalSince1970, k.since1970);
  }
  // The binary form keeps fractions, on either side of 2001 (libplist gives
  // -0.25 out as 0 seconds and 250000 microseconds), and beyond the range.
  for (double seconds : {-0.25, 0.25, -1.5, 2147483647.75, 1e11 + 0.5}) {
    Value v = PropertyListSerialization::propertyListWithData(binaryPlist({dateObject(seconds)}));
    // Each fraction is a multiple of a quarter and so exact in binary, which allows an exact
    // comparison even after moving between the two epochs.
    EXPECT_EQ(v.date().timeIntervalSinceReferenceDate(), seconds);
  }
  // A date that is not a number is refused.
  EXPECT_TRUE(PropertyListSerialization::propertyListWithData(
                  binaryPlist({dateObject(std::numeric_limits<double>::quiet_NaN())}))
                  .isNil());
}

TEST(PropertyListSerialization, ValuesAPropertyListCannotHoldAreRefused) {
  // Covers bad values at the root, as elements and as a dictionary key, since a writer that
  // checked only the root would let the nested ones through.
  std::vector<std::pair<const char*, Value>> cases = {
      {"nil", Value()},
      {"null object", Value::null()},
      {"url", Value(os::URL::parse("https://example.com/"))},
      {"null inside a dictionary", Value::dict({{"a", Value::null()}})},
      {"nil inside an array", Value::array({Value(1), Value()})},
      {"set", Value::set({Value(1)})},
      {"object", Value(std::make_shared<os::Object>())},
      {"string with a NUL", Value::array({Value(std::string("x\0y", 3))})},
      {"invalid UTF-8", Value::array({Value(std::string("\xff"))})},
      {"key with a NUL", Value::dict({{std::string("k\0", 2), Value(1)}})},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(
        PropertyListSerialization::propertyList_isValidForFormat(value, PropertyListFormat::XML));
    // Both forms must refuse, although binary could physically store some of these, so that a
    // value's validity does not depend on the format chosen.
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
      ErrorPtr error;
      EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(value, format, &error));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), kPropertyListWriteInvalidError);
    }
  }
  // The integer 1 is writable in the other two forms, so this refusal is due to the format alone.
  EXPECT_FALSE(
      PropertyListSerialization::dataWithPropertyList(Value(1), PropertyListFormat::OpenStep));
}

}  // namespace
}  // namespace os::foundation

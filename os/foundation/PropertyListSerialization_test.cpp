#include "os/foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "os/base/Describe.h"
#include "os/base/URL.h"

namespace os::foundation {
namespace {

Value everyKind() {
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

class PropertyListRoundTrip : public ::testing::TestWithParam<PropertyListFormat> {};

TEST_P(PropertyListRoundTrip, EveryKindComesBackEqualAndOfTheSameKind) {
  Value original = everyKind();
  ErrorPtr error;
  auto data = PropertyListSerialization::dataWithPropertyList(original, GetParam(), &error);
  ASSERT_TRUE(data) << (error ? error->description() : "");
  PropertyListFormat format{};
  Value read = PropertyListSerialization::propertyListWithData(
      *data, PropertyListMutability::Immutable, &format, &error);
  ASSERT_TRUE(read.isDict()) << (error ? error->description() : "");
  EXPECT_EQ(format, GetParam());
  EXPECT_EQ(read.keys(), original.keys()) << "key order is kept";
  for (const auto& [key, value] : original.entries()) {
    SCOPED_TRACE(key);
    EXPECT_EQ(read[key].kind(), value.kind());
    EXPECT_TRUE(read[key].isEqual(value)) << describe(read[key]) << " vs " << describe(value);
  }
  EXPECT_EQ(read["int64min"].asInt(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(read["uint64max"].asUInt(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read["negative"].asInt(), -42);
}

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
                           return info.param == PropertyListFormat::XML ? "XML" : "Binary";
                         });

TEST(PropertyListSerialization, DatesKeepFractionsInBinaryAndWholeSecondsInXML) {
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
  EXPECT_NE(text.find("<date>2026-01-01T00:00:00Z</date>"), std::string::npos) << text;
}

TEST(PropertyListSerialization, ReadsPlatformStyleXML) {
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
  EXPECT_DOUBLE_EQ(v["When"].date().timeIntervalSinceReferenceDate(), 0.0);
  EXPECT_EQ(v["Orientations"][0].str(), "UIInterfaceOrientationLandscapeLeft");
}

TEST(PropertyListSerialization, MutabilityOptionGivesMutableContainers) {
  auto data = PropertyListSerialization::dataWithPropertyList(
      Value::dict({{"a", Value::array({Value(1)})}}), PropertyListFormat::Binary);
  ASSERT_TRUE(data);
  EXPECT_FALSE(PropertyListSerialization::propertyListWithData(*data).isMutableContainer());
  Value m = PropertyListSerialization::propertyListWithData(
      *data, PropertyListMutability::MutableContainers);
  EXPECT_TRUE(m.isMutableContainer());
  EXPECT_TRUE(m["a"].isMutableContainer());
}

TEST(PropertyListSerialization, MalformedInputIsRefusedWithAnError) {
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
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kCocoaErrorDomain);
    EXPECT_EQ(error->code(), kPropertyListReadCorruptError);
  }
}

// A binary property list of `count` one-element arrays, each holding the
// next (the last one empty), or, with cyclic, the first holding itself.
os::Data nestedBinaryPlist(std::uint32_t count, bool cyclic) {
  os::Data out = os::dataFromString("bplist00");
  std::vector<std::uint32_t> offsets;
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  auto put64 = [&](std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  std::uint32_t objects = cyclic ? 1 : count + 1;
  for (std::uint32_t i = 0; i < objects; ++i) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    if (cyclic) {
      out.push_back(0xA1);
      put32(0);
    } else if (i < count) {
      out.push_back(0xA1);
      put32(i + 1);
    } else {
      out.push_back(0xA0);
    }
  }
  auto table = static_cast<std::uint32_t>(out.size());
  for (std::uint32_t o : offsets) put32(o);
  for (int i = 0; i < 6; ++i) out.push_back(0);
  out.push_back(4);
  out.push_back(4);
  put64(objects);
  put64(0);
  put64(table);
  return out;
}

std::string nestedXML(int depth) {
  std::string xml = "<?xml version=\"1.0\"?><plist>";
  for (int i = 0; i < depth; ++i) xml += "<array>";
  for (int i = 0; i < depth; ++i) xml += "</array>";
  return xml + "</plist>";
}

TEST(PropertyListSerialization, DeepOrCyclicNestingIsRefusedNotCrashedOn) {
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

TEST(PropertyListSerialization, ValuesAPropertyListCannotHoldAreRefused) {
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
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
      ErrorPtr error;
      EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(value, format, &error));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), kPropertyListWriteInvalidError);
    }
  }
  EXPECT_FALSE(
      PropertyListSerialization::dataWithPropertyList(Value(1), PropertyListFormat::OpenStep));
}

}  // namespace
}  // namespace os::foundation

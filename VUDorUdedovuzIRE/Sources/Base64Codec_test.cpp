/*
 * Checks the Base64 rules through the public entry points, running each test body once per codec
 * name. Encoding is compared with fixed texts, decoding with a table that gives a standard and a
 * URL-safe expectation for the same input, and a last test feeds encoded output back into the
 * decoders. Absent results are compared as std::nullopt, so an empty but present result would
 * fail.
 */
#include "VUDorUdedovuzIRE/Sources/Base64Codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VUDorUdedovuzIRE/Sources/ASSSecurityBase64Codec.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRCryptoBase64Codec.h"
#include "VUDorUdedovuzIRE/Sources/ZURAVBase64Codec.h"

namespace {

// Makes data results comparable with string literals while keeping absent apart from empty.
std::optional<std::string> text(const std::optional<os::Data>& d) {
  if (!d) return std::nullopt;
  return os::stringFromData(*d);
}

// The three names must behave as one codec: every case runs through each.
template <typename Codec>
class Base64CodecTest : public ::testing::Test {};
using Codecs = ::testing::Types<ZURAVBase64Codec, ASSSecurityBase64Codec, VadUzuRCryptoBase64Codec>;
TYPED_TEST_SUITE(Base64CodecTest, Codecs);

TYPED_TEST(Base64CodecTest, EncodesPaddingAsAskedAndEmptyIsAbsent) {
  using C = TypeParam;
  // These bytes reach the two characters in which the alphabets differ: 0xfb 0xff splits into the
  // six-bit values 62, 63 and 60, giving "+/8" or "-_8". One byte needs two padding characters,
  // two bytes need one.
  const os::Data one{0xfb};
  const os::Data two{0xfb, 0xff};
  EXPECT_EQ(C::stringByEncodingData(one), "+w==");
  EXPECT_EQ(C::stringByEncodingData(two), "+/8=");
  EXPECT_EQ(C::stringByEncodingBytes("abc", 3), "YWJj");
  EXPECT_EQ(text(C::encodeData(one)), "+w==");
  EXPECT_EQ(text(C::encodeBytes(two.data(), 2)), "+/8=");
  EXPECT_EQ(C::stringByWebSafeEncodingData(one, true), "-w==");
  EXPECT_EQ(C::stringByWebSafeEncodingData(one, false), "-w");
  EXPECT_EQ(C::stringByWebSafeEncodingData(two, true), "-_8=");
  EXPECT_EQ(C::stringByWebSafeEncodingBytes(two.data(), 2, false), "-_8");
  EXPECT_EQ(text(C::webSafeEncodeData(two, false)), "-_8");
  EXPECT_EQ(text(C::webSafeEncodeBytes(one.data(), 1, true)), "-w==");

  // Length zero and a null pointer are tried separately, and the last case pairs null with a
  // length of 3, so neither check can stand in for the other.
  EXPECT_EQ(C::stringByEncodingData({}), std::nullopt);
  EXPECT_EQ(C::encodeBytes(nullptr, 0), std::nullopt);
  EXPECT_EQ(C::encodeBytes("x", 0), std::nullopt);
  EXPECT_EQ(C::stringByWebSafeEncodingData({}, true), std::nullopt);
  EXPECT_EQ(C::webSafeEncodeBytes(nullptr, 3, false), std::nullopt);
}

struct DecodeCase {
  const char* name;
  // A std::string rather than a C string, so that rows built with an explicit length can carry
  // zero bytes inside the input.
  std::string input;
  std::optional<std::string> standard;  // decodeData / decodeBytes
  std::optional<std::string> webSafe;   // webSafeDecodeData / webSafeDecodeBytes
};

TYPED_TEST(Base64CodecTest, DecodesByThePaddingWhiteSpaceAndBitRules) {
  using C = TypeParam;
  using std::nullopt;
  const std::string fb = "\xfb";
  const std::string fbff = "\xfb\xff";
  // Each row gives the input, then the standard result, then the URL-safe one. In "YWJ=" the J is
  // value 9, binary 001001; its last two bits belong to no byte and are not zero, so both decoders
  // refuse it.
  const std::vector<DecodeCase> cases = {
      {"full group", "YWJj", "abc", "abc"},
      {"padded one byte", "YQ==", "a", "a"},
      {"padded two bytes", "YWI=", "ab", "ab"},
      {"unpadded: standard needs the padding", "YQ", nullopt, "a"},
      {"unpadded two bytes", "YWI", nullopt, "ab"},
      {"a single = where two are needed", "YQ=", nullopt, nullopt},
      {"= after a full group of two", "YWI==", nullopt, nullopt},
      {"== then spaces and line breaks", "YQ==  \r\n\t", "a", "a"},
      {"== then another character", "YQ==x", nullopt, nullopt},
      {"= white space =", "YQ= =", "a", "a"},
      {"= in the first half of a group", "Y===", nullopt, nullopt},
      {"white space inside", "Y W\nJ\tj", "abc", "abc"},
      {"vertical tab and form feed", "YW\vJ\fj", "abc", "abc"},
      {"byte 160 is white space", "YW\xa0Jj", "abc", "abc"},
      {"byte 255 is white space", "\xffYWJj\xff", "abc", "abc"},
      {"a zero byte ends the input", std::string("YWJj\0!!!!", 9), "abc", "abc"},
      {"a zero byte before the padding", std::string("YQ\0==", 5), nullopt, "a"},
      {"a zero byte first", std::string("\0YWJj", 5), nullopt, nullopt},
      {"URL-safe characters to each", "-_8=", nullopt, fbff},
      {"standard characters to each", "+/8=", fbff, nullopt},
      {"standard one byte", "+w==", fb, nullopt},
      {"outside both alphabets", "YW*j", nullopt, nullopt},
      {"lone last character", "YWJjY", nullopt, nullopt},
      {"leftover bits set (Q has low bits 0000, R 0001)", "YR==", nullopt, nullopt},
      {"leftover bits set in a three-character group", "YWJ=", nullopt, nullopt},
      {"leftover bits set, unpadded", "YR", nullopt, nullopt},
      {"empty", "", nullopt, nullopt},
      {"only white space", " \r\n\xa0", nullopt, nullopt},
      {"only padding", "====", nullopt, nullopt},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since the checks below share the same source lines for
    // the whole table.
    SCOPED_TRACE(c.name);
    const os::Data bytes = os::dataFromString(c.input);
    EXPECT_EQ(text(C::decodeData(bytes)), c.standard);
    EXPECT_EQ(text(C::decodeBytes(bytes.data(), bytes.size())), c.standard);
    EXPECT_EQ(text(C::webSafeDecodeData(bytes)), c.webSafe);
    EXPECT_EQ(text(C::webSafeDecodeBytes(bytes.data(), bytes.size())), c.webSafe);
  }
}

TYPED_TEST(Base64CodecTest, TextEntryPointsTakeASCIIOnly) {
  using C = TypeParam;
  EXPECT_EQ(text(C::decodeString("YWJj")), "abc");
  EXPECT_EQ(text(C::webSafeDecodeString("YQ")), "a");
  EXPECT_EQ(C::decodeString(""), std::nullopt);
  // The same bytes through the data entry point are white space; as text
  // they are not ASCII and refused.
  EXPECT_EQ(C::decodeString("YW\xa0Jj"), std::nullopt);
  EXPECT_EQ(C::webSafeDecodeString("\xc3\xa9YQ"), std::nullopt);
  // A null pointer with a non-zero length must be refused before any byte is read.
  EXPECT_EQ(C::decodeBytes(nullptr, 4), std::nullopt);
}

TYPED_TEST(Base64CodecTest, RoundTripsEveryLengthAndByte) {
  using C = TypeParam;
  os::Data all;
  // Data holding each byte value once; the longest slice below uses all 256.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // The lengths run 1, 18, 35 and so on up to 256. Steps of 17 leave remainders 1, 0 and 2 modulo
  // 3 in turn, so groups ending in two, no and one padding characters are all met.
  for (std::size_t n = 1; n <= all.size(); n += 17) {
    const os::Data d(all.begin(), all.begin() + static_cast<long>(n));
    auto s = C::stringByEncodingData(d);
    // Must stop the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(s);
    // Padded output consists of whole four-character groups.
    EXPECT_EQ(s->size() % 4, 0u);
    EXPECT_EQ(C::decodeString(*s), d);
    auto w = C::stringByWebSafeEncodingData(d, false);
    ASSERT_TRUE(w);
    // Without padding, the decode below relies on the URL-safe form treating it as optional.
    EXPECT_EQ(w->find('='), std::string::npos);
    EXPECT_EQ(C::webSafeDecodeString(*w), d);
  }
}

}  // namespace

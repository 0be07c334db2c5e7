/*
 * Checks the encoding conversions against fixed bytes and escapes, and covers ASCII
 * transliteration and UUID texts as well. Most tests walk a table of cases, tracing or printing
 * the input so that a failure names its row. Valid conversions are checked in both directions,
 * while malformed input must give an empty result. Results are asserted to be present before the
 * loops dereference them.
 */
#include "os/foundation/StringEncoding.h"

#include <gtest/gtest.h>

#include <set>

#include "os/foundation/StringTransform.h"
#include "os/foundation/UUID.h"

namespace os::foundation {
namespace {

// Decoding starts from the table's bytes, not from the encoder's output, so matching mistakes in
// the two directions cannot cancel out.
TEST(StringEncoding, EncodesAndDecodes) {
  struct Case {
    StringEncoding encoding;
    const char* text;
    os::Data bytes;
  };
  const Case cases[] = {
      {StringEncoding::UTF8, "中", {0xE4, 0xB8, 0xAD}},
      {StringEncoding::UTF16LittleEndian, "A中", {0x41, 0x00, 0x2D, 0x4E}},
      {StringEncoding::UTF16BigEndian, "A中", {0x00, 0x41, 0x4E, 0x2D}},
      {StringEncoding::UTF16BigEndian, "😀", {0xD8, 0x3D, 0xDE, 0x00}},
      {StringEncoding::GB18030, "中文", {0xD6, 0xD0, 0xCE, 0xC4}},
      {StringEncoding::GB18030, "a€", {0x61, 0xA2, 0xE3}},
      {StringEncoding::ASCII, "Mozilla/5.0", os::dataFromString("Mozilla/5.0")},
      {StringEncoding::ISOLatin1, "café", {0x63, 0x61, 0x66, 0xE9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto encoded = encodeString(c.text, c.encoding);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, c.bytes);
    auto decoded = decodeString(c.bytes, c.encoding);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, c.text);
  }
  // UTF-16 with a byte-order mark: written big-endian with the mark, read
  // either way.
  auto withMark = encodeString("A", StringEncoding::UTF16);
  ASSERT_TRUE(withMark);
  EXPECT_EQ(*decodeString(*withMark, StringEncoding::UTF16), "A");
  // The mark FF FE selects little-endian order, so 41 00 reads as "A", and the mark itself does
  // not show up in the text.
  EXPECT_EQ(*decodeString(os::Data{0xFF, 0xFE, 0x41, 0x00}, StringEncoding::UTF16), "A");
}

TEST(StringEncoding, ImpossibleConversionsFail) {
  EXPECT_FALSE(encodeString("中", StringEncoding::ASCII));
  EXPECT_FALSE(encodeString("中", StringEncoding::ISOLatin1));
  // The same kind of input that fails above succeeds once loss is allowed, with one "?" for the
  // character.
  EXPECT_EQ(*encodeString("a中", StringEncoding::ASCII, true), os::dataFromString("a?"));
  EXPECT_FALSE(encodeString("\xff", StringEncoding::UTF8)) << "invalid UTF-8 input";
  EXPECT_FALSE(encodeString("\xff", StringEncoding::GB18030));
  // 0xC3 opens a two-byte sequence whose second byte is absent.
  EXPECT_FALSE(decodeString(os::Data{0xC3}, StringEncoding::UTF8)) << "truncated sequence";
  EXPECT_FALSE(decodeString(os::Data{0x80}, StringEncoding::ASCII));
  EXPECT_FALSE(decodeString(os::Data{0x41}, StringEncoding::UTF16LittleEndian)) << "odd length";
  // In little-endian order these bytes form the unit 0xD800, a high surrogate with nothing after
  // it.
  EXPECT_FALSE(decodeString(os::Data{0x00, 0xD8}, StringEncoding::UTF16LittleEndian))
      << "lone surrogate";
  EXPECT_FALSE(decodeString(os::Data{0x81}, StringEncoding::GB18030)) << "incomplete GB 18030";
}

TEST(StringEncoding, IANANames) {
  EXPECT_EQ(encodingForIANAName("UTF-8"), StringEncoding::UTF8);
  // Covers both the underscore and the missing capitals: the name is folded to "utf-16le" before
  // the lookup.
  EXPECT_EQ(encodingForIANAName("utf_16le"), StringEncoding::UTF16LittleEndian);
  EXPECT_EQ(encodingForIANAName("GB18030"), StringEncoding::GB18030);
  EXPECT_EQ(encodingForIANAName("gbk"), StringEncoding::GB18030);
  EXPECT_EQ(encodingForIANAName("ISO-8859-1"), StringEncoding::ISOLatin1);
  EXPECT_EQ(encodingForIANAName("us-ascii"), StringEncoding::ASCII);
  EXPECT_FALSE(encodingForIANAName("klingon"));
  // NonLossyASCII is left out because its name is empty and leads back to no encoding.
  for (auto e : {StringEncoding::UTF8, StringEncoding::UTF16, StringEncoding::UTF16BigEndian,
                 StringEncoding::UTF16LittleEndian, StringEncoding::GB18030, StringEncoding::ASCII,
                 StringEncoding::ISOLatin1}) {
    EXPECT_EQ(encodingForIANAName(ianaNameForEncoding(e)), e);
  }
}

// The cases show accents dropped, Chinese written as separate syllables and the Greek capital
// turned into "O". The emoji has no ASCII form and disappears, while the space before it stays.
TEST(StringTransform, ToASCIIKeepsOnlyReadableASCII) {
  const std::pair<const char*, const char*> cases[] = {
      {"GameHost", "GameHost"},
      {"Café Crème", "Cafe Creme"},
      {"中文游戏", "zhong wen you xi"},
      {"Ωmega 😀!", "Omega !"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    auto result = applyingTransform(in, kTransformToASCII);
    ASSERT_TRUE(result) << in;
    EXPECT_EQ(*result, out) << in;
  }
  // An unknown transform name and text that is not valid UTF-8 both give an empty result rather
  // than the input unchanged.
  EXPECT_FALSE(applyingTransform("x", "No-Such-Transform"));
  EXPECT_FALSE(applyingTransform("\xff", kTransformToASCII));
}

TEST(UUID, TextsAreUpperOrLowerCaseAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    UUID uuid;
    std::string text = uuid.UUIDString();
    // 32 hexadecimal digits and four hyphens, in groups of 8-4-4-4-12, which puts the hyphens at
    // 8, 13, 18 and 23.
    ASSERT_EQ(text.size(), 36u);
    for (std::size_t j = 0; j < text.size(); ++j) {
      if (j == 8 || j == 13 || j == 18 || j == 23) {
        EXPECT_EQ(text[j], '-');
      } else {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[j])) ||
                    (text[j] >= 'A' && text[j] <= 'F'))
            << text;
      }
    }
    // Index 14 is the first digit of the third group, which holds the version.
    EXPECT_EQ(text[14], '4') << "version 4";
    // Index 19 opens the fourth group. The variant fixes its top two bits to 10, which leaves only
    // 8, 9, A and B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << "RFC 4122 variant";
    std::string lower = uuid.lowercaseString();
    EXPECT_EQ(lower.size(), 36u);
    EXPECT_EQ(lower.find_first_of("ABCDEF"), std::string::npos);
    // insert reports false for a text already in the set, so a repeated UUID fails here.
    EXPECT_TRUE(seen.insert(text).second);
    // Parsing the lower-case text must give an equal value, so the case of the digits carries no
    // meaning.
    EXPECT_EQ(UUID::fromString(lower), uuid);
  }
  EXPECT_FALSE(UUID::fromString("not-a-uuid"));
  // One digit short in the last group. The next text has the full 36 characters but an "x" where
  // the first hyphen belongs, so the right length alone is not enough.
  EXPECT_FALSE(UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5"));
  EXPECT_FALSE(UUID::fromString("E621E1F8xC36C-495A-93FC-0C247A3E6E5F"));
  EXPECT_EQ(UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->UUIDString(),
            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(StringEncoding, NonLossyASCIIWritesUTF16UnitsAsEscapes) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  // The pair for U+1F620 comes from 0x1F620 - 0x10000 = 0xF620: the upper ten bits, 0x3D, give
  // D83D and the lower ten, 0x220, give DE20. The literal with "b" is split because "b" would
  // otherwise be read as part of the \xAD escape.
  const Case cases[] = {
      {"", ""},
      {"plain ASCII 123 ~!", "plain ASCII 123 ~!"},
      {"\xF0\x9F\x98\xA0", "\\uD83D\\uDE20"},  // U+1F620, a surrogate pair
      {"a\xE4\xB8\xAD"
       "b",
       "a\\u4E2Db"},                     // a basic-plane character
      {"\xC3\xA9", "\\u00E9"},           // Latin-1 takes the same form
      {"back\\slash", "back\\\\slash"},  // a backslash is doubled
      {"line\nfeed", "line\nfeed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto encoded = encodeString(c.text, StringEncoding::NonLossyASCII);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(std::string(encoded->begin(), encoded->end()), c.escaped);
    // Reads the expected escapes rather than the bytes just written, so the reader is tested
    // independently of the writer.
    auto decoded = decodeString(os::dataFromString(c.escaped), StringEncoding::NonLossyASCII);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, c.text);
  }
  // Lower-case digits read the same.
  EXPECT_EQ(decodeString(os::dataFromString("\\ud83d\\ude20"), StringEncoding::NonLossyASCII),
            "\xF0\x9F\x98\xA0");
  // Text that is not UTF-8 cannot be written.
  EXPECT_FALSE(encodeString("\xFF", StringEncoding::NonLossyASCII));
  EXPECT_EQ(ianaNameForEncoding(StringEncoding::NonLossyASCII), "");
}

TEST(StringEncoding, NonLossyASCIIRejectsMalformedEscapesAndLoneSurrogates) {
  const char* bad[] = {
      "\\",              // a backslash at the end
      "\\x41",           // an escape of another kind
      "\\u12",           // too few digits
      "\\u12G4",         // not a hexadecimal digit
      "\\uD83D",         // a high surrogate alone
      "\\uD83Dx",        // ... followed by a plain character
      "\\uDE20",         // a low surrogate alone
      "\\uDE20\\uD83D",  // a pair in the wrong order
      "\\uD83D\\uD83D",  // two high surrogates
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(decodeString(os::dataFromString(text), StringEncoding::NonLossyASCII));
  }
  // A byte above 0x7F is not part of the encoding.
  EXPECT_FALSE(decodeString(os::Data{'a', 0xC3, 0xA9}, StringEncoding::NonLossyASCII));
  // A NUL unit is a character like any other.
  EXPECT_EQ(decodeString(os::dataFromString("a\\u0000b"), StringEncoding::NonLossyASCII),
            std::string("a\0b", 3));
}

}  // namespace
}  // namespace os::foundation

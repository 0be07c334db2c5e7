/*
 * Checks the Base64 encoder and decoder against fixed texts and against each other. The fixed
 * cases pin the alphabets, the padding, the placing of line breaks and the wording of decoder
 * errors, so a change to an error text in base64Decode can fail here. The last test encodes random
 * data under combinations of alphabet, padding and line length, and decodes it with the options
 * that match.
 */
#include "os/crypto/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/crypto/Hex.h"
#include "os/crypto/Random.h"

namespace os::crypto {
namespace {

TEST(Base64, RFC4648Vectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  // Each pair is checked in both directions, and decoding starts from the listed text instead of
  // the encoder's output, so an error shared by both directions cannot cancel out.
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(base64Encode(plain), encoded);
    const auto decoded = base64Decode(encoded);
    // ASSERT leaves the test on failure, so the dereference below is reached only with a value.
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(stringFromData(*decoded), plain);
  }
}

TEST(Base64, AlphabetsAndPadding) {
  // These bytes reach the characters in which the alphabets differ: the bits 111110 111111
  // 1111(00) are 62, 63 and 60, giving "+/8" or "-_8".
  const Data bytes = {0xfb, 0xff};
  EXPECT_EQ(base64Encode(bytes), "+/8=");
  EXPECT_EQ(base64Encode(bytes, {.alphabet = Base64Alphabet::URLSafe}), "-_8=");
  EXPECT_EQ(base64Encode(bytes, {.alphabet = Base64Alphabet::URLSafe, .padding = false}), "-_8");
  EXPECT_EQ(base64Encode("f", {.padding = false}), "Zg");
  EXPECT_EQ(*base64Decode("-_8=", {.alphabet = Base64Alphabet::URLSafe}), bytes);
  // The URL-safe form without padding decodes when padding is optional.
  const auto unpadded = base64Decode(
      "-_8", {.alphabet = Base64Alphabet::URLSafe, .padding = Base64Padding::Optional});
  ASSERT_TRUE(unpadded.ok()) << unpadded.error();
  EXPECT_EQ(*unpadded, bytes);
  // Each alphabet refuses the other's two characters.
  EXPECT_FALSE(base64Decode("-_8=").ok());
  EXPECT_FALSE(base64Decode("+/8=", {.alphabet = Base64Alphabet::URLSafe}).ok());
}

TEST(Base64, LineBreaks) {
  // The sizes sit on either side of a line's capacity: 48 bytes fill 64 characters and 57 fill 76,
  // while one byte more starts another group of four (68 and 80 characters).
  const Data b48(48, 0x01), b49(49, 0x01), b96(96, 0x01), b57(57, 0x01), b58(58, 0x01);
  // 48 bytes fill exactly one 64-character line: no break at the end.
  const std::string one = base64Encode(b48, {.lineLength = 64});
  EXPECT_EQ(one.size(), 64u);
  EXPECT_EQ(one.find('\r'), std::string::npos);
  // 49 bytes: 64 characters, CR LF, 4 more.
  const std::string two = base64Encode(b49, {.lineLength = 64});
  ASSERT_EQ(two.size(), 64u + 2 + 4);
  EXPECT_EQ(two.substr(64, 2), "\r\n");
  // Skipping the two characters at 64 and 65 must give back the unbroken encoding, so wrapping may
  // insert but not alter.
  EXPECT_EQ(two.substr(0, 64) + two.substr(66), base64Encode(b49));
  // Two full lines have one break between them.
  EXPECT_EQ(base64Encode(b96, {.lineLength = 64}).size(), 64u + 2 + 64);
  // 76 columns with LF alone.
  EXPECT_EQ(base64Encode(b57, {.lineLength = 76, .lineEnding = "\n"}).size(), 76u);
  const std::string lf = base64Encode(b58, {.lineLength = 76, .lineEnding = "\n"});
  // 58 bytes encode to 80 characters: a line of 76, one LF, and the remaining 4.
  ASSERT_EQ(lf.size(), 76u + 1 + 4);
  EXPECT_EQ(lf[76], '\n');
  // The strict decoder refuses the broken lines; skipping white space reads them.
  EXPECT_FALSE(base64Decode(two).ok());
  EXPECT_EQ(*base64Decode(two, {.skip = Base64Skip::WhiteSpace}), b49);
}

// One decoder call and its outcome. The meaning of expected depends on ok, so both have to be
// changed together.
struct DecodeCase {
  std::string text;
  Base64DecodeOptions options;
  bool ok;
  std::string expected;  // decoded bytes as hex, or a fragment of the error
};

TEST(Base64, DecoderSaysWhatItRefuses) {
  // Each of these differs from the defaults in at most one option, so a case shows the effect of
  // that option alone.
  const Base64DecodeOptions strict;
  const Base64DecodeOptions spaces{.skip = Base64Skip::WhiteSpace};
  const Base64DecodeOptions unknown{.skip = Base64Skip::Unknown};
  const Base64DecodeOptions optional{.padding = Base64Padding::Optional};
  // Offsets in the messages count from 0 in the original text, skipped characters included. The
  // embedded NUL case passes its length explicitly, since a plain literal would end at the NUL.
  const std::vector<DecodeCase> cases = {
      {"Zm9v\r\nYg==", strict, false, "invalid character byte 0x0D at offset 4"},
      {"Zm-v", strict, false, "invalid character '-' at offset 2"},
      {"Zm9v Yg==", strict, false, "invalid character ' ' at offset 4"},
      {std::string("Zm9v\0Yg==", 9), strict, false, "byte 0x00 at offset 4"},
      {"Zm9v\xc3\xa9", strict, false, "byte 0xC3 at offset 4"},
      {"Zg", strict, false, "missing padding: 2 '=' expected at offset 2"},
      {"Zm8", strict, false, "missing padding: 1 '=' expected at offset 3"},
      {"Zg=", strict, false, "incomplete padding: 2 '=' expected from offset 2"},
      {"Zg=", optional, false, "incomplete padding"},
      {"Zg===", strict, false, "surplus padding '=' at offset 4"},
      {"Zm8==", strict, false, "surplus padding '=' at offset 4"},
      {"Zm9vY", strict, false, "lone character 'Y' at offset 4"},
      {"Zm9vY=", strict, false, "padding '=' at offset 5 after a group of one character"},
      {"Zm9v=", strict, false, "padding '=' at offset 4 where no group is open"},
      {"=", strict, false, "padding '=' at offset 0 where no group is open"},
      {"Zh==", strict, false, "non-zero unused bits in the last character 'h' at offset 1"},
      {"Zm9=", strict, false, "non-zero unused bits in the last character '9' at offset 2"},
      {"Zg==Zg==", strict, false, "character 'Z' at offset 4 after the padding at offset 2"},
      {"Zg==\r\n", strict, false, "byte 0x0D at offset 4"},
      // What is accepted.
      {"Zg==\r\n ", spaces, true, "66"},
      {" Z m 9\tv\nYg=\r\n=", spaces, true, "666f6f62"},
      {"Zm9v*Yg==!", unknown, true, "666f6f62"},
      {"Zm9vYg", optional, true, "666f6f62"},
      {"Zm9vYmE", optional, true, "666f6f6261"},
      {"Zm9vYmE=", optional, true, "666f6f6261"},
      {"", strict, true, ""},
      {"\r\n", spaces, true, ""},
      {"Zm9vY", optional, false, "lone character"},
      {"Zg==x", spaces, false, "character 'x' at offset 4 after the padding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = base64Decode(c.text, c.options);
    // The outcome is settled before the result is used, since the branches below read either the
    // data or the error.
    ASSERT_EQ(r.ok(), c.ok) << r.error();
    if (c.ok) {
      EXPECT_EQ(hexString(*r), c.expected);
    } else {
      // A substring search, so a case may quote just the part of the message that matters to it.
      EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
    }
  }
}

TEST(Base64, RoundTripsUnderEveryOption) {
  // Up to 130 bytes give at most 176 characters, which covers unbroken text, lines filled exactly
  // and texts of three lines at both widths, with every remainder modulo three.
  for (std::size_t length = 0; length <= 130; ++length) {
    const Data bytes = randomBytes(length);
    for (auto alphabet : {Base64Alphabet::Standard, Base64Alphabet::URLSafe}) {
      for (bool padding : {true, false}) {
        for (std::size_t lineLength : {0u, 64u, 76u}) {
          // The line ending is left at its default, CR LF, which the white space option below can
          // skip.
          const std::string text = base64Encode(
              bytes, {.alphabet = alphabet, .padding = padding, .lineLength = lineLength});
          // The decoder gets the strictest options that the text should satisfy: padding is
          // required when it was written, and nothing is skipped when no line length was set, so a
          // stray break would fail.
          const auto back = base64Decode(
              text, {.alphabet = alphabet,
                     .padding = padding ? Base64Padding::Required : Base64Padding::Optional,
                     .skip = lineLength ? Base64Skip::WhiteSpace : Base64Skip::Nothing});
          // On failure the encoded text is printed, because the random bytes will differ on the
          // next run.
          ASSERT_TRUE(back.ok()) << back.error() << " for " << text;
          ASSERT_EQ(*back, bytes) << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace os::crypto

/*
 * Turns bytes into Base64 text and back, for two alphabets that differ in their last two
 * characters. Encoding builds one unbroken line first and then, if asked, cuts it into lines.
 * Decoding looks characters up in reverse tables built at compile time, takes whole groups of four
 * in a fast inner loop, and leaves skipped characters, padding and errors to a slower path that
 * handles one character at a time. The last group is judged after the loop, when its character
 * count and padding count are both known. No state is kept between calls.
 */
#include "os/crypto/Base64.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace os::crypto {

namespace {

constexpr const char* kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kURLSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

const char* alphabetChars(Base64Alphabet alphabet) {
  return alphabet == Base64Alphabet::URLSafe ? kURLSafe : kStandard;
}

using Table = std::array<std::int8_t, 256>;

// Inverts an alphabet: the entry for a character is its 6-bit value, and entries outside the
// alphabet stay -1. The decoder relies on that value being negative, both for single characters
// and for its test of four at once.
constexpr Table makeTable(const char* chars) {
  Table t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(chars[i])] = static_cast<std::int8_t>(i);
  return t;
}

constexpr Table kStandardTable = makeTable(kStandard);
constexpr Table kURLSafeTable = makeTable(kURLSafe);

bool isWhiteSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The longest result is "byte 0x.." with a 20-digit offset, 40 characters and the NUL, so it fits
// the buffer.
std::string describeChar(unsigned char c, std::size_t offset) {
  char buf[48];
  if (c >= 0x20 && c < 0x7f) {
    std::snprintf(buf, sizeof buf, "'%c' at offset %zu", c, offset);
  } else {
    std::snprintf(buf, sizeof buf, "byte 0x%02X at offset %zu", c, offset);
  }
  return buf;
}

Result<Data> fail(std::string why) { return Result<Data>::failure("Base64: " + std::move(why)); }

}  // namespace

std::string base64Encode(ByteView bytes, const Base64EncodeOptions& options) {
  const char* chars = alphabetChars(options.alphabet);
  std::string plain;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Without padding this
  // is slightly more than needed.
  plain.reserve((bytes.size() + 2) / 3 * 4);
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 3; n -= 3, p += 3) {
    // Three bytes become one 24-bit number that is read as four 6-bit indexes. "foo" is 0x666F6F,
    // which splits into 25, 38, 61 and 47, giving "Zm9v".
    const std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    plain.push_back(chars[v >> 18]);
    plain.push_back(chars[(v >> 12) & 63]);
    plain.push_back(chars[(v >> 6) & 63]);
    plain.push_back(chars[v & 63]);
  }
  if (n == 2) {
    // Sixteen bits need three characters; the third carries four data bits and two zero bits,
    // which base64Decode insists on.
    const std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8;
    plain.push_back(chars[v >> 18]);
    plain.push_back(chars[(v >> 12) & 63]);
    plain.push_back(chars[(v >> 6) & 63]);
    if (options.padding) plain.push_back('=');
  } else if (n == 1) {
    const std::uint32_t v = std::uint32_t{p[0]} << 16;
    plain.push_back(chars[v >> 18]);
    plain.push_back(chars[(v >> 12) & 63]);
    if (options.padding) plain.append("==");
  }
  if (options.lineLength == 0 || plain.size() <= options.lineLength) return plain;

  std::string out;
  // Rounds up, so 68 characters at 64 per line make 2 lines and therefore one line ending.
  const std::size_t lines = (plain.size() + options.lineLength - 1) / options.lineLength;
  out.reserve(plain.size() + (lines - 1) * options.lineEnding.size());
  for (std::size_t i = 0; i < plain.size(); i += options.lineLength) {
    if (i > 0) out.append(options.lineEnding);
    // append stops at the end of plain, so the last line may be shorter than lineLength.
    out.append(plain, i, options.lineLength);
  }
  return out;
}

Result<Data> base64Decode(std::string_view text, const Base64DecodeOptions& options) {
  const Table& table = options.alphabet == Base64Alphabet::URLSafe ? kURLSafeTable : kStandardTable;
  // Four characters at least for every three bytes, and up to two bytes
  // from a last group of two or three.
  Data out(text.size() / 4 * 3 + 2);
  // Writes go through this raw pointer without bounds checks, so the size given to out must cover
  // the largest possible output; the excess is cut off at the end.
  std::uint8_t* o = out.data();
  const auto* const chars = reinterpret_cast<const unsigned char*>(text.data());

  std::uint32_t acc = 0;
  int count = 0;               // characters of the current group
  std::size_t lastOffset = 0;  // offset of the last alphabet character
  int pads = 0;                // "=" seen
  std::size_t padOffset = 0;   // offset of the first "="

  for (std::size_t i = 0; i < text.size(); ++i) {
    // Whole groups of four alphabet characters, as long as they come.
    if (count == 0 && pads == 0) {
      // This loop advances the outer loop's index. It is entered again whenever a group has just
      // been completed, so input with line breaks returns to it after each break.
      for (; i + 4 <= text.size(); i += 4) {
        const int a = table[chars[i]], b = table[chars[i + 1]], c = table[chars[i + 2]],
                  d = table[chars[i + 3]];
        // One -1 among the four makes the combined value negative. i still points at the start of
        // the group, so the code below goes through it character by character and can name the
        // exact offset.
        if ((a | b | c | d) < 0) break;
        const auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        *o++ = static_cast<std::uint8_t>(group >> 16);
        *o++ = static_cast<std::uint8_t>(group >> 8);
        *o++ = static_cast<std::uint8_t>(group);
        lastOffset = i + 3;
      }
      // The inner loop may have consumed everything, and the read below would then be past the
      // end.
      if (i == text.size()) break;
    }
    const auto c = chars[i];
    if (c == '=') {
      if (pads == 0) {
        if (count < 2) {
          return fail(count == 0 ? "padding " + describeChar(c, i) + " where no group is open"
                                 : "padding " + describeChar(c, i) +
                                       " after a group of one character, which holds no byte");
        }
        padOffset = i;
      }
      // A group of 2 characters has room for two "=", a group of 3 for one. In "Zg===" the third
      // "=" is refused, at offset 4.
      if (++pads > 4 - count) return fail("surplus padding " + describeChar(c, i));
      continue;
    }
    const int v = table[c];
    if (v < 0) {
      // Tested before the check for characters after padding, so skipped characters may also stand
      // between or behind the "=".
      if (options.skip == Base64Skip::Unknown ||
          (options.skip == Base64Skip::WhiteSpace && isWhiteSpace(c))) {
        continue;
      }
      return fail("invalid character " + describeChar(c, i));
    }
    if (pads > 0) {
      return fail("character " + describeChar(c, i) + " after the padding at offset " +
                  std::to_string(padOffset));
    }
    acc = acc << 6 | static_cast<std::uint32_t>(v);
    lastOffset = i;
    if (++count == 4) {
      *o++ = static_cast<std::uint8_t>(acc >> 16);
      *o++ = static_cast<std::uint8_t>(acc >> 8);
      *o++ = static_cast<std::uint8_t>(acc);
      acc = 0;
      count = 0;
    }
  }

  if (count == 1) {
    return fail("the last group is a lone character " +
                describeChar(static_cast<unsigned char>(text[lastOffset]), lastOffset) +
                ", which holds no byte");
  }
  if (count > 1) {
    const int needed = 4 - count;
    if (pads == 0 && options.padding == Base64Padding::Required) {
      return fail("missing padding: " + std::to_string(needed) + " '=' expected at offset " +
                  std::to_string(lastOffset + 1));
    }
    // Surplus padding has already failed in the loop, so a mismatch here means too few "=".
    if (pads != 0 && pads != needed) {
      return fail("incomplete padding: " + std::to_string(needed) + " '=' expected from offset " +
                  std::to_string(padOffset));
    }
    // 2 characters carry 12 bits for one byte, 3 carry 18 for two; the
    // remaining low bits must be zero.
    const std::uint32_t unused = count == 2 ? (acc & 0x0f) : (acc & 0x03);
    // In "Zh==" the "h" is 33, binary 100001; its low four bits are 0001, so the text is refused.
    // This leaves one accepted spelling for the last group's bytes.
    if (unused != 0) {
      return fail("non-zero unused bits in the last character " +
                  describeChar(static_cast<unsigned char>(text[lastOffset]), lastOffset));
    }
    if (count == 2) {
      *o++ = static_cast<std::uint8_t>(acc >> 4);
    } else {
      *o++ = static_cast<std::uint8_t>(acc >> 10);
      *o++ = static_cast<std::uint8_t>(acc >> 2);
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return Result<Data>::success(std::move(out));
}

}  // namespace os::crypto

// The scrambled body codec and the gzip utility, against hand-built bodies
// and against the platform API stand-in's own codec.
#include "platform/net/DecodeGzipBase64.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/foundation/JSONSerialization.h"
#include "platform/net/DecodeGzipBase64Key.h"
#include "platform/net/rozLFCGzipUtillity.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

// Takes the codes straight from the key constants rather than from getArray(), so the tests do not
// lean on the function they check. at(0) throws if an entry is empty.
std::vector<std::uint16_t> keyCodes() {
  using namespace DecodeGzipBase64Key;
  const char* entries[] = {k00, k01, k02, k03, k04, k05, k06, k07, k08, k09, k10, k11, k12,
                           k13, k14, k15, k16, k17, k18, k19, k20, k21, k22, k23, k24, k25,
                           k26, k27, k28, k29, k30, k31, k32, k33, k34, k35, k36, k37, k38,
                           k39, k40, k41, k42, k43, k44, k45, k46, k47, k48, k49, k50, k51,
                           k52, k53, k54, k55, k56, k57, k58, k59, k60, k61, k62, k63};
  std::vector<std::uint16_t> codes;
  for (const char* entry : entries) codes.push_back(os::toUTF16(entry).at(0));
  return codes;
}

// A body that does not decompress fails the running test but yields an empty text, so a caller
// that goes on to index it must check the length first.
std::string inflateText(const std::optional<os::Data>& body) {
  auto plain = rozLFCGzipUtillity::uncompressZippedData(body);
  EXPECT_TRUE(plain.has_value());
  return plain ? os::stringFromData(*plain) : "";
}

std::vector<std::string> numbersOf(const std::string& text) {
  std::vector<std::string> parts;
  // Starts past the leading wrapper character, and the last part stops one short of the closing
  // one: "x12_34y" gives "12" from position 1 and "34" from position 4.
  std::size_t start = 1;
  for (;;) {
    std::size_t end = text.find('_', start);
    if (end == std::string::npos) {
      parts.push_back(text.substr(start, text.size() - 1 - start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// "x" + the numbers of a text under the key + "y", with each number raised
// by `raise` (a multiple of 65536 leaves the 16-bit result alone).
std::string scrambleText(const std::string& base64, long raise = 0) {
  const auto key = keyCodes();
  std::string text = "x";
  // The key repeats after 64 characters, CR and LF included, so character 64 uses key[0] again. An
  // empty text gives just "xy".
  for (std::size_t i = 0; i < base64.size(); ++i) {
    if (i) text += "_";
    text += std::to_string(static_cast<long>(static_cast<unsigned char>(base64[i])) + key[i % 64] +
                           raise);
  }
  return text + "y";
}

// The text must not be empty, as gzipData answers nullopt for empty input and the result is
// dereferenced here.
os::Data gzipText(const std::string& text) {
  return *rozLFCGzipUtillity::gzipData(os::dataFromString(text));
}

os::Data zlibText(const std::string& text) {
  // compressBound gives the largest size the output can need; compress2 then overwrites it with
  // the number of bytes written, and the buffer is cut to that.
  uLongf size = compressBound(text.size());
  os::Data out(size);
  compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
  out.resize(size);
  return out;
}

// The length must be at least 8, or the unsigned subtraction wraps round to a huge count. For 48
// the value is 40 letters.
std::string jsonOfLength(std::size_t length) {
  // {"k":"aaa..."} is 8 bytes plus the value.
  return std::string("{\"k\":\"") + std::string(length - 8, 'a') + "\"}";
}

TEST(DecodeGzipBase64, KeyTableIsSixtyFourFreshCharactersFromTheBuild) {
  const os::Value first = DecodeGzipBase64::getArray();
  const os::Value second = DecodeGzipBase64::getArray();
  ASSERT_EQ(first.count(), 64u);
  EXPECT_FALSE(first.isIdenticalTo(second));  // built afresh on every call
  const auto key = keyCodes();
  bool nonASCII = false;
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(os::unitAt(first[i].str(), 0), key[i]) << i;
    nonASCII |= key[i] >= 0x80;
  }
  EXPECT_TRUE(nonASCII);  // the development table exercises codes past ASCII
  const os::Value units = DecodeGzipBase64::getArrayFromStr("a中😀");
  ASSERT_EQ(units.count(), 4u);  // the emoji is two UTF-16 units
  EXPECT_EQ(units[0].str(), "a");
  EXPECT_EQ(units[1].str(), "中");
  EXPECT_EQ(DecodeGzipBase64::getArrayFromStr("").count(), 0u);
}

TEST(DecodeGzipBase64, EncodesCharacterPlusKeyBetweenTheWrapper) {
  const auto key = keyCodes();
  // "{}" -> "e30=": four numbers.
  const std::string text = inflateText(DecodeGzipBase64::codingJSON(os::Value::dict()));
  // Needed before front(), back() and numbersOf, which assume that both wrapper characters are
  // there.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.front(), 'x');
  EXPECT_EQ(text.back(), 'y');
  const auto numbers = numbersOf(text);
  ASSERT_EQ(numbers.size(), 4u);
  const std::string base64 = "e30=";
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(numbers[i], std::to_string(base64[i] + key[i])) << i;
  }

  struct Case {
    std::size_t jsonBytes;
    std::size_t numbers;
  };
  // Base64 turns 3 bytes into 4 characters: 48 bytes give 64, exactly one line and no break; 49
  // give 68 and 96 give 128, each with one CR LF between two lines, hence 70 and 130. No break
  // follows the last line.
  for (const Case& c : {Case{48, 64}, Case{49, 70}, Case{96, 130}}) {
    const std::string json = jsonOfLength(c.jsonBytes);
    // Parsed and written back as compact JSON, the one-key object keeps its number of bytes, so
    // the case controls the Base64 length.
    auto object = os::foundation::JSONSerialization::JSONObjectWithData(os::dataFromString(json));
    const auto parts = numbersOf(inflateText(DecodeGzipBase64::codingJSON(object)));
    ASSERT_EQ(parts.size(), c.numbers) << c.jsonBytes;
    if (c.jsonBytes > 48) {
      // CR LF after the first 64 characters take positions 64 and 65.
      EXPECT_EQ(parts[64], std::to_string('\r' + key[0]));
      EXPECT_EQ(parts[65], std::to_string('\n' + key[1]));
    }
  }
}

TEST(DecodeGzipBase64, DecodesTheWireFormatsAndRefusesTheRest) {
  const os::Value object = os::Value::dict({{"code", 200}, {"msg", "成功"}});
  // Built from literal JSON, not with codingJSON, so an error shared by encoder and decoder cannot
  // hide.
  const std::string base64 = os::crypto::base64Encode(std::string(R"({"code":200,"msg":"成功"})"));
  std::string scrambled = scrambleText(base64);
  std::string otherWrapper = scrambled;
  otherWrapper.front() = 'Q';
  otherWrapper.back() = '#';
  // A wrapper byte above 0x7f at the start or end sends the decoder down its UTF-8 path, where
  // each of these two wrappers is one UTF-16 unit however many bytes it has.
  std::string multiByteWrapper = "中" + scrambled.substr(1, scrambled.size() - 2) + "é";
  std::string withTrailingJunk = scrambled;
  withTrailingJunk.insert(withTrailingJunk.find('_'), "abc");  // "123abc" counts 123

  struct Case {
    const char* name;
    std::optional<os::Data> body;
    bool decodes;
  };
  // The refused bodies fail at different stages: HTML, nil and the truncated stream at
  // decompression, the empty body just after it, and CR LF or missing padding only at the strict
  // Base64 step. "x" and "xy" hold one empty part, which counts as the number 0. The raised
  // numbers decode because only the low 16 bits of number less key code are kept: 101 + 65536
  // becomes 101 again.
  const Case cases[] = {
      {"gzip", gzipText(scrambled), true},
      {"zlib", zlibText(scrambled), true},
      {"other wrapper characters", gzipText(otherWrapper), true},
      {"multi-byte wrapper characters", gzipText(multiByteWrapper), true},
      {"numbers raised by 65536 wrap to the same units", gzipText(scrambleText(base64, 65536)),
       true},
      {"leading integer of a part", gzipText(withTrailingJunk), true},
      {"two characters", gzipText("xy"), false},
      {"one character", gzipText("x"), false},
      {"a part that is no number counts 0", gzipText("xabcy"), false},
      {"Base64 with CR LF", gzipText(scrambleText("e30=\r\ne30=")), false},
      {"Base64 without padding", gzipText(scrambleText("e30")), false},
      {"not UTF-8", gzipText("x\xff\xfey"), false},
      {"plain HTML", os::dataFromString("<html><body>502</body></html>"), false},
      {"empty", os::Data(), false},
      {"nil", std::nullopt, false},
      {"truncated gzip",
       [&] {
         os::Data whole = gzipText(scrambled);
         // Removes the length field that ends a gzip trailer; the compressed data is whole, yet
         // the stream never reaches its end.
         whole.resize(whole.size() - 4);
         return whole;
       }(),
       false},
  };
  for (const Case& c : cases) {
    const os::Value decoded = DecodeGzipBase64::decodingJSON(c.body);
    if (c.decodes) {
      EXPECT_EQ(decoded, object) << c.name << ": " << os::describe(decoded);
    } else {
      EXPECT_TRUE(decoded.isNil()) << c.name << ": " << os::describe(decoded);
    }
  }
}

// Every number is read as its leading integer, whatever else the part holds;
// the plain digits a server writes and every other form agree.
TEST(DecodeGzipBase64, ReadsEveryFormOfANumber) {
  // Nine bytes of JSON make exactly twelve Base64 characters without padding, so the body has
  // twelve numbers, one for each width tried below.
  const os::Value object = os::Value::dict({{"k", "v"}});
  const std::string base64 = os::crypto::base64Encode(std::string(R"({"k":"v"})"));
  // The scrambled text with its second number written in another form.
  auto withSecond = [&](const std::function<std::string(const std::string&)>& form) {
    std::string text = scrambleText(base64);
    // The second number lies between the first two separators. In "x11_22_33y" start is 4 and end
    // is 6, and the tail from end keeps its "_".
    const std::size_t start = text.find('_') + 1;
    const std::size_t end = text.find('_', start);
    return text.substr(0, start) + form(text.substr(start, end - start)) + text.substr(end);
  };
  auto raised = [&](long raise) {
    // Needs a long: 3000000000 is past the 32-bit range to which the decoder limits a number.
    return [raise](const std::string& n) { return std::to_string(std::stol(n) + raise); };
  };
  // The scrambled text with every number written in another form, which
  // may change from one number to the next.
  const std::vector<std::string> numbers = numbersOf(scrambleText(base64));
  auto withEvery = [&](const std::function<std::string(const std::string&, std::size_t)>& form) {
    std::string text = "x";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (i) text += "_";
      text += form(numbers[i], i);
    }
    return text + "y";
  };
  auto zeroPadded = [](const std::string& n, std::size_t width) {
    // Only widens: "123" to 5 is "00123", while a number already longer than the width is left
    // alone. The comparison also keeps the unsigned subtraction from wrapping.
    return std::string(width > n.size() ? width - n.size() : 0, '0') + n;
  };
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  };
  // The forms follow the decoder's ways of reading: up to seven digits and a "_" are taken from
  // eight bytes at once, other runs of up to nine digit by digit, while signs, white space, ten
  // digits or trailing text go through intValue. A byte outside ASCII restarts on the UTF-8 path,
  // which accepts "中" and refuses 0xff. In the last case an extra digit stands where the separator
  // was expected; passing over it would wrongly decode the body.
  const Case cases[] = {
      {"leading white space", withSecond([](const std::string& n) { return " \t" + n; }), true},
      {"plus sign", withSecond([](const std::string& n) { return "+" + n; }), true},
      {"ten characters with leading zeros",
       withSecond([](const std::string& n) { return std::string(10 - n.size(), '0') + n; }), true},
      {"ten digits wrapping to the same unit", withSecond(raised(65536L * 30000)), true},
      {"past the largest integer, saturated", withSecond(raised(3000000000L)), false},
      {"negative", withSecond([](const std::string& n) { return "-" + n; }), false},
      {"text after the digits", withSecond([](const std::string& n) { return n + "z "; }), true},
      {"a character outside ASCII after the digits",
       withSecond([](const std::string& n) { return n + "中"; }), true},
      {"a byte that is no UTF-8 after the digits",
       withSecond([](const std::string& n) { return n + "\xff"; }), false},
      {"an empty part", withSecond([](const std::string&) { return std::string(); }), false},
      {"a part of white space only", withSecond([](const std::string&) { return " "; }), false},
      {"every width from one to twelve digits in turn",
       withEvery([&](const std::string& n, std::size_t i) { return zeroPadded(n, i % 12 + 1); }),
       true},
      {"widths changing every other number", withEvery([&](const std::string& n, std::size_t i) {
         // Gives widths 5, 5, 7, 7 and so on, so the width that the decoder carries over from the
         // last number is wrong at each change and must be worked out anew.
         return zeroPadded(n, i / 2 % 2 ? 7 : 5);
       }),
       true},
      {"numbers raised by different multiples of 65536",
       withEvery([](const std::string& n, std::size_t i) {
         // The square makes the widths grow unevenly: the multiple is 0 for the first number, 37
         // for the second and 4477 for the twelfth, about 293 million, still within 32 bits.
         return std::to_string(std::stol(n) + 65536L * static_cast<long>(i * i * 37));
       }),
       true},
      {"every number with a sign",
       withEvery([](const std::string& n, std::size_t) { return "+" + n; }), true},
      {"the last number with text after it", withEvery([&](const std::string& n, std::size_t i) {
         return i + 1 == numbers.size() ? n + "z" : n;
       }),
       true},
      {"a digit after the separator's place",
       withEvery([](const std::string& n, std::size_t i) { return i == 3 ? n + "0" : n; }), false},
  };
  for (const Case& c : cases) {
    const os::Value decoded = DecodeGzipBase64::decodingJSON(gzipText(c.text));
    if (c.decodes) {
      EXPECT_EQ(decoded, object) << c.name << ": " << c.text;
    } else {
      EXPECT_TRUE(decoded.isNil()) << c.name << ": " << c.text;
    }
  }
}

TEST(DecodeGzipBase64, JSONFailuresAreLogged) {
  // Each step has a new capture, so a line logged earlier cannot satisfy a later check.
  os::testing::LogCapture log;
  // Valid Base64 of a text that is no JSON.
  EXPECT_TRUE(DecodeGzipBase64::decodingJSON(
                  gzipText(scrambleText(os::crypto::base64Encode(std::string("not json")))))
                  .isNil());
  EXPECT_TRUE(log.contains("JSON序列化失败----"));

  os::testing::LogCapture unwritable;
  // A date has no JSON form, so encoding stops before Base64 and answers nullopt.
  EXPECT_FALSE(DecodeGzipBase64::codingJSON(os::Value::dict({{"when", os::Date{1}}})));
  EXPECT_TRUE(unwritable.contains("JSON序列化失败----"));

  os::testing::LogCapture roz;
  // Empty data decompresses to empty data, not to a failure, so the JSON parser is reached and
  // logs; "garbage" below fails earlier, at decompression.
  EXPECT_TRUE(DecodeGzipBase64::roz_decodingJSON(os::Data()).isNil());
  EXPECT_TRUE(roz.contains("JSON序列化失败----"));
  os::testing::LogCapture rozNil;
  EXPECT_TRUE(DecodeGzipBase64::roz_decodingJSON(os::dataFromString("garbage")).isNil());
  EXPECT_TRUE(rozNil.lines().empty());  // a failed decompression is silent
  EXPECT_EQ(DecodeGzipBase64::roz_decodingJSON(gzipText(R"({"a":[1,2]})")),
            os::Value::dict({{"a", os::Value::array({1, 2})}}));
}

TEST(DecodeGzipBase64, CrossesWithThePlatformServersOwnCodec) {
  // The rest of the compact JSON takes 42 bytes, so size 2 gives 44 bytes and one line of Base64,
  // while 40 and up pass 48 bytes and put line breaks in the request.
  for (std::size_t size : {2u, 40u, 48u, 49u, 300u, 5000u}) {
    const os::Value object = os::Value::dict(
        {{"username", "玩家" + std::string(size, 'u')}, {"pwd", "p&w=d#"}, {"n", 7}});
    // Request: the system encodes (with line breaks), the server decodes.
    EXPECT_EQ(PlatformAPIServer::decodeScrambled(
                  os::stringFromData(*DecodeGzipBase64::codingJSON(object))),
              object)
        << size;
    // Reply: the server encodes (one line), the system decodes.
    EXPECT_EQ(DecodeGzipBase64::decodingJSON(
                  os::dataFromString(PlatformAPIServer::encodeScrambled(object))),
              object)
        << size;
  }
  // The system's decoder refuses a request body once it spans two lines.
  const os::Value longer = os::Value::dict({{"k", std::string(60, 'a')}});
  // 68 bytes of JSON make 92 Base64 characters, so a CR LF enters the text and the decoder refuses
  // it; the 9 bytes of the shorter object make 12 and come back whole.
  EXPECT_TRUE(DecodeGzipBase64::decodingJSON(DecodeGzipBase64::codingJSON(longer)).isNil());
  const os::Value shorter = os::Value::dict({{"k", "a"}});
  EXPECT_EQ(DecodeGzipBase64::decodingJSON(DecodeGzipBase64::codingJSON(shorter)), shorter);
}

TEST(rozLFCGzipUtillity, CompressesEveryNonEmptyInputIntoAValidStream) {
  std::mt19937 random(16);
  std::vector<os::Data> inputs = {os::Data{'a'}};
  // Random bytes this short hardly compress, so header and trailer make the stream longer than its
  // input; the 100000 equal bytes added later are the opposite case.
  for (std::size_t size = 50; size <= 100; ++size) {
    os::Data bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    inputs.push_back(bytes);
  }
  inputs.push_back(os::Data(100000, 'z'));
  for (const auto& input : inputs) {
    const auto gz = rozLFCGzipUtillity::gzipData(input);
    ASSERT_TRUE(gz.has_value()) << input.size();
    // A gzip stream has a 10-byte header and an 8-byte trailer, 18 bytes before any data.
    ASSERT_GE(gz->size(), 18u);
    EXPECT_EQ((*gz)[0], 0x1f);
    EXPECT_EQ((*gz)[1], 0x8b);
    EXPECT_EQ(rozLFCGzipUtillity::uncompressZippedData(gz), input) << input.size();
  }
  // One letter takes 3 + 8 + 7 bits in a fixed-code deflate block, 18 bits or 3 bytes, on top of
  // the 18 bytes of header and trailer.
  EXPECT_EQ(rozLFCGzipUtillity::gzipData(os::Data{'a'})->size(), 21u);

  for (const std::optional<os::Data>& empty :
       {std::optional<os::Data>(), std::optional(os::Data())}) {
    os::testing::LogCapture log;
    EXPECT_FALSE(rozLFCGzipUtillity::gzipData(empty));
    EXPECT_TRUE(log.contains(
        "+[rozLFCGzipUtillity gzipData:]: Error: Can't compress an empty or nil NSData object"));
  }
}

TEST(rozLFCGzipUtillity, DecompressesGzipAndZlibUnderACeiling) {
  const std::string text(200000, 'q');
  EXPECT_EQ(rozLFCGzipUtillity::uncompressZippedData(zlibText(text)), os::dataFromString(text));
  EXPECT_EQ(rozLFCGzipUtillity::uncompressZippedData(gzipText(text)), os::dataFromString(text));
  EXPECT_EQ(rozLFCGzipUtillity::uncompressZippedData(std::nullopt), std::nullopt);
  // Empty input is a success with empty output, unlike null or data in neither format, which give
  // nullopt.
  EXPECT_EQ(rozLFCGzipUtillity::uncompressZippedData(os::Data()), os::Data());
  EXPECT_EQ(rozLFCGzipUtillity::uncompressZippedData(os::dataFromString("neither")), std::nullopt);
  // A small stream that would inflate past the ceiling is refused.
  const std::string bomb(rozLFCGzipUtillity::kMaximumUncompressedSize + 1, '\0');
  const os::Data compressed = zlibText(bomb);
  // Shows that the refusal below comes from the inflated size and not from a large input.
  EXPECT_LT(compressed.size(), 100000u);
  EXPECT_EQ(rozLFCGzipUtillity::uncompressZippedData(compressed), std::nullopt);
}

// A gzip stream's last four bytes state its length; they only size the first
// buffer: bytes after the stream, and a stated length that is false, change
// nothing but the stream's own check.
TEST(rozLFCGzipUtillity, TheStatedLengthIsOnlyAHint) {
  const std::string text(300000, 'q');
  const os::Data stream = gzipText(text);
  auto withTrailer = [&](std::uint32_t stated) {
    os::Data bytes = stream;
    // Overwrites the last four bytes with the lowest byte first, as gzip stores them: 10 becomes
    // 0a 00 00 00.
    for (int i = 0; i < 4; ++i)
      bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(stated >> 8 * i);
    return bytes;
  };
  auto followedBy = [&](os::Data tail) {
    os::Data bytes = stream;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  struct Case {
    const char* name;
    os::Data body;
    bool inflates;
  };
  // Reading stops at the end of the first stream, so added bytes, even a whole second gzip stream,
  // neither fail nor add to the text, though the last four bytes then hint at a false length. A
  // changed trailer is different: it belongs to the stream, whose own check compares it with the
  // 300000 bytes inflated and fails.
  const Case cases[] = {
      {"true length", stream, true},
      {"four bytes after the stream", followedBy({0xff, 0xff, 0xff, 0xff}), true},
      {"a length after the stream", followedBy({0x01, 0x00, 0x00, 0x00}), true},
      {"a gzip header after the stream", followedBy(gzipText("x")), true},
      {"stated shorter", withTrailer(10), false},
      {"stated longer than deflate can expand", withTrailer(0xffffffff), false},
      {"stated zero", withTrailer(0), false},
  };
  for (const Case& c : cases) {
    const auto plain = rozLFCGzipUtillity::uncompressZippedData(c.body);
    if (c.inflates) {
      EXPECT_EQ(plain, os::dataFromString(text)) << c.name;
    } else {
      EXPECT_EQ(plain, std::nullopt) << c.name;
    }
  }
}

}  // namespace

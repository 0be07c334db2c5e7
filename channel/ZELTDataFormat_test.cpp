/*
 * Checks the conversions of ZELTDataFormat mostly with tables of input and expected answer, where
 * the failing input or a case name is printed with the failure. The log tests depend on
 * process-wide state, the description hook and the captured log, so they set up what they need
 * first. The image tests share a fixture that writes a small PNG, which is then read as a file and
 * through a local HTTP server. The notch test works with whatever windows the process has at that
 * moment.
 */
#include "channel/ZELTDataFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageProperties.h"
#include "os/testing/HttpServer.h"
#include "os/ui/Application.h"
#include "os/ui/Window.h"

namespace {

using os::Value;

TEST(ZELTDataFormatTest, BlankStringTable) {
  struct Case {
    Value value;
    bool blank;
  };
  // Matching is exact and respects case: "NULL" is blank while "null" and "Null" are not. The null
  // object is blank, but the text "<null>" is ordinary text.
  const Case cases[] = {
      {Value(), true},          {Value::null(), true},   {Value(""), true},
      {Value("NULL"), true},    {Value("(null)"), true}, {Value("  \n"), true},
      {Value("\t\r\n "), true}, {Value("null"), false},  {Value("Null"), false},
      {Value("<null>"), false}, {Value("0"), false},     {Value(" a "), false},
      {Value("中文"), false},   {Value(0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZELTDataFormat::isBlankString(c.value), c.blank) << os::describe(c.value);
  }
}

TEST(ZELTDataFormatTest, BlankContainers) {
  EXPECT_TRUE(ZELTDataFormat::isBlankDictionary(Value::dict()));
  // A container of the wrong kind counts as blank, and so does JSON text, which is not parsed
  // here.
  EXPECT_TRUE(ZELTDataFormat::isBlankDictionary(Value::array({1})));
  EXPECT_TRUE(ZELTDataFormat::isBlankDictionary(Value()));
  EXPECT_TRUE(ZELTDataFormat::isBlankDictionary(Value::null()));
  EXPECT_TRUE(ZELTDataFormat::isBlankDictionary(Value("{\"a\":1}")));
  EXPECT_FALSE(ZELTDataFormat::isBlankDictionary(Value::dict({{"a", 1}})));

  EXPECT_TRUE(ZELTDataFormat::isBlankArr(Value::array()));
  EXPECT_TRUE(ZELTDataFormat::isBlankArr(Value::dict({{"a", 1}})));
  EXPECT_TRUE(ZELTDataFormat::isBlankArr(Value()));
  // Only the number of elements matters, so one null element makes the array not blank.
  EXPECT_FALSE(ZELTDataFormat::isBlankArr(Value::array({Value::null()})));
}

TEST(ZELTDataFormatTest, JSONTextGivesWhateverItHolds) {
  Value dict = ZELTDataFormat::dictionaryWithJsonString("{\"code\":\"200\",\"data\":{\"a\":[1]}}");
  ASSERT_TRUE(dict.isDict());
  EXPECT_EQ(dict["code"].str(), "200");
  EXPECT_TRUE(dict.isMutableContainer());
  // Nested containers have to be mutable as well, not just the outermost one.
  EXPECT_TRUE(dict["data"].isMutableContainer());

  // No type check: an array text answers the array, from either call.
  Value array = ZELTDataFormat::dictionaryWithJsonString("[1,2]");
  ASSERT_TRUE(array.isArray());
  EXPECT_EQ(array.count(), 2u);
  EXPECT_TRUE(ZELTDataFormat::arrayWithJsonString("{\"a\":1}").isDict());

  EXPECT_TRUE(ZELTDataFormat::dictionaryWithJsonString(Value()).isNil());
  // A number is refused before parsing, so it gives nil without a parse error.
  EXPECT_TRUE(ZELTDataFormat::dictionaryWithJsonString(Value(5)).isNil());
}

TEST(ZELTDataFormatTest, JSONParseErrorIsLoggedAndAnswersNil) {
  // Has to exist before the calls whose log lines it collects.
  os::testing::LogCapture capture;
  EXPECT_TRUE(ZELTDataFormat::dictionaryWithJsonString("{").isNil());
  // Empty text is still text, so it reaches the parser, unlike nil.
  EXPECT_TRUE(ZELTDataFormat::arrayWithJsonString("").isNil());
  EXPECT_TRUE(capture.contains("json解析失败："));
}

// The first check passes the whole reserved set in the order of the table in urlEncodeStr. The
// second shows that letters, digits, "-_.~" and the bytes of non-ASCII characters stay as they
// are.
TEST(ZELTDataFormatTest, ReservedCharactersAreEncoded) {
  EXPECT_EQ(ZELTDataFormat::urlEncodeStr("?!@#$^&%*+,:;='\"`<>()[]{}/\\| "),
            "%3F%21%40%23%24%5E%26%25%2A%2B%2C%3A%3B%3D%27%22%60%3C%3E%28%29%5B%5D%7B%7D%2F%5C%7C%"
            "20");
  EXPECT_EQ(ZELTDataFormat::urlEncodeStr("aZ09-_.~中文é"), "aZ09-_.~中文é");
  EXPECT_EQ(ZELTDataFormat::urlEncodeStr("a b&c=d"), "a%20b%26c%3Dd");
}

TEST(ZELTDataFormatTest, ThreeByteCharacters) {
  struct Case {
    const char* text;
    bool answer;
  };
  // The rows sit on both sides of each limit: U+07FF is the last two-byte character, U+0800 the
  // first of three bytes, and a lead byte of 0xF0 starts four. The euro sign, kana and Hangul also
  // answer true, since only the byte length is tested.
  const Case cases[] = {
      {"", false},      {"abc", false}, {"é", false},
      {"ab中", true},   {"€", true},    {"\xF0\x9F\x98\x80", false},
      {"日本語", true}, {"한", true},   {"ß\u07FF", false},
      {"\u0800", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZELTDataFormat::isHasChineseChar(c.text), c.answer) << c.text;
  }
}

TEST(ZELTDataFormatTest, ServerTextsAreCutForDisplay) {
  const std::string a256(256, 'a');
  const std::string han = "中";  // one UTF-16 unit, three bytes
  const std::string face = "😀";  // two UTF-16 units (a surrogate pair), four bytes
  std::string han256;
  for (int i = 0; i < 256; ++i) han256 += han;
  struct Case {
    // Printed on failure in place of the text, which can be hundreds of characters long.
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"short", "角色信息有误", "角色信息有误"},
      {"exactly 256 units", a256, a256},
      {"257 units", a256 + "b", a256 + "…"},
      {"256 Chinese characters and one more", han256 + han, han256 + "…"},
      {"a pair that would end at unit 257 is left out whole", std::string(255, 'a') + face + "z",
       std::string(255, 'a') + "…"},
      {"a pair that ends at unit 256 is kept", std::string(254, 'a') + face + "z",
       std::string(254, 'a') + face + "…"},
      {"a pair as the last two units", std::string(254, 'a') + face, std::string(254, 'a') + face},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZELTDataFormat::serverTextForDisplay(c.text), c.shown) << c.name;
  }
  // Ten megabytes of message become 256 units and the ellipsis.
  const std::string shown = ZELTDataFormat::serverTextForDisplay(std::string(10 << 20, 'x'));
  // 256 units are kept and the ellipsis adds one more, since it is a single UTF-16 unit.
  EXPECT_EQ(os::length16(shown), 257u);
  EXPECT_EQ(shown, std::string(256, 'x') + "…");
}

TEST(ZELTDataFormatTest, RandomIsAlwaysFiveDigits) {
  // 2000 draws from 90000 values should give about 1978 different ones, so the limit of 1000
  // leaves wide room for chance and still catches a generator that hardly varies.
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string r = ZELTDataFormat::ZELTMD5GetRandomStr();
    ASSERT_EQ(r.size(), 5u) << r;
    // Size and digits are asserted first because std::stoi throws on text that is not a number.
    for (char c : r) ASSERT_TRUE(c >= '0' && c <= '9') << r;
    const int n = std::stoi(r);
    ASSERT_GE(n, 10000);
    ASSERT_LE(n, 99999);
    seen.insert(r);
  }
  EXPECT_GT(seen.size(), 1000u);
}

// The published test vectors include the empty text, which has a digest like any other, and inputs
// longer than one 64-byte block.
TEST(ZELTDataFormatTest, MD5FollowsTheRFC1321Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : vectors) {
    EXPECT_EQ(ZELTDataFormat::ZELTMD5WithNSString(text), digest) << text;
  }
  // UTF-8 bytes of the text are digested.
  EXPECT_EQ(ZELTDataFormat::ZELTMD5WithNSString("中"), "aed1dfbc31703955e64806b799b67645");
}

TEST(ZELTDataFormatTest, LogDescriptionsKeepChineseReadable) {
  // Installed again because the hook belongs to the process and an earlier test may have replaced
  // it.
  ZELTDataFormat::installLogDescriptions();
  const Value array = Value::array({"中文", 1, Value::array({"x"})});
  // The inner array prints "(\n\tx,\n)" with the same single tab as the outer one, and the outer
  // array then adds its own ",\n".
  EXPECT_EQ(os::describe(array), "(\n\t中文,\n\t1,\n\t(\n\tx,\n),\n)");
  const Value dict = Value::dict({{"msg", "登录成功"}, {"code", 200}});
  // A dictionary ends with a line break after the brace, whereas an array ends at its parenthesis.
  EXPECT_EQ(os::describe(dict), "{\n\tmsg = 登录成功;\n\tcode = 200;\n}\n");
  EXPECT_EQ(os::format("reply %@", dict), "reply {\n\tmsg = 登录成功;\n\tcode = 200;\n}\n");
  EXPECT_EQ(os::describe(Value::array()), "(\n)");
  EXPECT_EQ(os::describe(Value::dict()), "{\n}\n");
}

class ZELTDataFormatImageTest : public ::testing::Test {
 protected:
  // Width and height differ, so exchanged sides would be noticed. A failed ASSERT in SetUp keeps
  // googletest from running the test body, which would otherwise read a file that is not there.
  void SetUp() override {
    path_ = ::testing::TempDir() + "zelt_image_size.png";
    auto bitmap =
        os::graphics::Bitmap::create(30, 20, os::graphics::PixelFormat::premultipliedRGBA());
    ASSERT_TRUE(bitmap);
    auto destination =
        os::graphics::ImageDestination::createWithFile(path_, os::graphics::kUTTypePNG, 1);
    ASSERT_TRUE(destination);
    destination->addImage(bitmap);
    // The file is complete only after finalize, so nothing may read it earlier.
    ASSERT_TRUE(destination->finalize());
  }
  // Runs after a failed test as well, so the file does not stay behind.
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(ZELTDataFormatImageTest, SizeOfAFileAndOfAWebAddress) {
  const os::graphics::Size fromURL =
      ZELTDataFormat::getImageSizeWithURL(Value(os::URL::fileURL(path_)));
  EXPECT_EQ(fromURL.width, 30);
  EXPECT_EQ(fromURL.height, 20);
  const os::graphics::Size fromText =
      ZELTDataFormat::getImageSizeWithURL(Value(os::URL::fileURL(path_)->absoluteString()));
  EXPECT_EQ(fromText.width, 30);

  // The same bytes are served over HTTP, so the result from the web must equal the one from the
  // file. Binary mode keeps the PNG bytes unchanged on platforms that translate line ends.
  std::FILE* file = std::fopen(path_.c_str(), "rb");
  ASSERT_TRUE(file);
  std::string bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.append(buffer, n);
  std::fclose(file);
  os::testing::HttpServer server;
  ASSERT_TRUE(server.start());
  // The handler refers to bytes without copying them. The server is declared after bytes and so is
  // destroyed before them.
  server.on("GET", "/pic.png", [&](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, bytes, "image/png");
  });
  const os::graphics::Size fromWeb = ZELTDataFormat::getImageSizeWithURL(server.url("/pic.png"));
  EXPECT_EQ(fromWeb.width, 30);
  EXPECT_EQ(fromWeb.height, 20);
}

// A nil value, a file that does not exist and text that leads to no image all end in the same zero
// size, so a caller cannot tell the reasons apart.
TEST_F(ZELTDataFormatImageTest, UnreadableGivesZero) {
  EXPECT_EQ(ZELTDataFormat::getImageSizeWithURL(Value()), os::graphics::Size());
  EXPECT_EQ(ZELTDataFormat::getImageSizeWithURL(Value("file:///no/such/picture.png")),
            os::graphics::Size());
  EXPECT_EQ(ZELTDataFormat::getImageSizeWithURL(Value("not a url at all")), os::graphics::Size());
}

TEST(ZELTDataFormatTest, NotchNeedsAWindowWithABottomInset) {
  // No window: nothing to ask.
  if (os::ui::Application::sharedInstance().windows().empty()) {
    EXPECT_FALSE(ZELTDataFormat::isBangsScreen());
  }
  auto window = std::make_shared<os::ui::Window>();
  window->makeKeyAndVisible();
  const auto windows = os::ui::Application::sharedInstance().windows();
  ASSERT_FALSE(windows.empty());
  // Compares with the first window in the list, which need not be the one made here if the process
  // already had others.
  EXPECT_EQ(ZELTDataFormat::isBangsScreen(), windows.front()->safeAreaInsets().bottom > 0);
  // Hidden again so that the window does not stay on show for later tests.
  window->setHidden(true);
}

}  // namespace

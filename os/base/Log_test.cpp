#include "os/base/Log.h"

#include <gtest/gtest.h>

#include <thread>

#include "os/base/URL.h"

namespace os {
namespace {

TEST(LogTest, CaptureSeesFormattedLines) {
  testing::LogCapture capture;
  log("hello %@ %d", "world", 3);
  logLine("second\nline");
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"hello world 3", "second\nline"}));
  EXPECT_TRUE(capture.contains("world 3"));
  EXPECT_FALSE(capture.contains("absent"));
}

TEST(LogTest, NestedCapturesAndThreads) {
  testing::LogCapture outer;
  {
    testing::LogCapture inner;
    log("one");
    EXPECT_EQ(inner.lines().size(), 1u);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) log("thread %d line %d", t, i);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(outer.lines().size(), 201u);
  EXPECT_TRUE(outer.contains("thread 3 line 49"));
}

TEST(LogTest, SecretKeysInAnyCase) {
  const std::pair<const char*, bool> table[] = {
      {"token", true},     {"TOKEN", true},     {"access_token", true},   {"refreshToken", true},
      {"sign", true},      {"Sign", true},      {"pay_sign", true},       {"paySign", true},
      {"signature", true}, {"password", true},  {"userPassword", true},   {"passwd", true},
      {"pwd", true},       {"login-pwd", true}, {"client_secret", true},  {"uid", false},
      {"design", false},   {"signal", false},   {"super_user_id", false}, {"random", false},
      {"sid", true},       {"SID", true},       {"user_sid", true},       {"side", false},
      {"key", true},       {"appkey", true},    {"public_key", true},     {"apiKey", true},
      {"keyword", false},  {"monkey", false},   {"keys", false},          {"", false},
  };
  for (const auto& [key, secret] : table) EXPECT_EQ(isSecretLogKey(key), secret) << key;
}

TEST(LogTest, MaskedSecretKeepsFourCharactersOfLongTexts) {
  const std::pair<const char*, const char*> table[] = {
      {"", ""},
      {"abc", "…"},
      {"1234567", "…"},  // too short to give four characters away
      {"abcdefgh", "abcd…"},
      {"0123456789abcdef0123456789abcdef", "0123…"},
      {"令牌令牌令牌令牌令牌", "令牌令牌…"},
      {"😀😀😀😀😀😀😀😀", "😀😀😀😀…"},  // whole characters, never half a pair
  };
  for (const auto& [text, masked] : table) EXPECT_EQ(maskedSecret(text), masked) << text;
}

TEST(LogTest, MaskedForLogHidesSecretsAtEveryLevel) {
  const Value form = Value::dict(
      {{"game_id", "1001"},
       {"token", "sign-abcdef-0123456789"},
       {"uid", "player01"},
       {"Password", 12345678},
       {"sign", Value::null()},
       {"data", Value::dict({{"super_user_id", "100001"},
                             {"token", "0123456789abcdef"},
                             {"list", Value::array({Value::dict({{"pwd", "hunter22"}})})}})},
       {"secret", Value::dict({{"inner", "whole-container-hidden"}})}});
  const Value masked = maskedForLog(form);
  EXPECT_EQ(masked,
            Value::dict(
                {{"game_id", "1001"},
                 {"token", "sign…"},
                 {"uid", "player01"},
                 {"Password", "1234…"},
                 {"sign", Value::null()},
                 {"data", Value::dict({{"super_user_id", "100001"},
                                       {"token", "0123…"},
                                       {"list", Value::array({Value::dict({{"pwd", "hunt…"}})})}})},
                 {"secret", masked["secret"]}}));
  EXPECT_TRUE(masked["secret"].isString());
  EXPECT_EQ(masked.keys(), form.keys());
  // The original is untouched; plain values answer themselves.
  EXPECT_EQ(form["token"], Value("sign-abcdef-0123456789"));
  EXPECT_EQ(maskedForLog(Value("token=abc")), Value("token=abc"));
  EXPECT_TRUE(maskedForLog(Value()).isNil());

  testing::LogCapture capture;
  log("%@", maskedForLog(form));
  ASSERT_EQ(capture.lines().size(), 1u);
  for (const char* secret :
       {"sign-abcdef", "0123456789abcdef", "hunter22", "12345678", "whole-container-hidden"}) {
    EXPECT_FALSE(capture.contains(secret)) << secret;
  }
  EXPECT_TRUE(capture.contains("player01"));
}

// Secret query values are masked in every URL a line holds, wherever the URL
// sits in the line and whatever its scheme; names are read decoded.
TEST(LogTest, URLsInLinesHaveSecretQueryValuesMasked) {
  const std::pair<const char*, const char*> table[] = {
      {"url str = https://u.test/center?gid=7&sid=0123456789abcdef&sign=fedcba9876543210",
       "url str = https://u.test/center?gid=7&sid=0123…&sign=fedc…"},
      {"load http://h/p?token=abcdefghij#top", "load http://h/p?token=abcd…#top"},
      {"merivo://rw?password=hunter2222&name=p1", "merivo://rw?password=hunt…&name=p1"},
      {"http://h/?key=short&appkey=bemk@!tav", "http://h/?key=…&appkey=bemk…"},
      // A query inside the fragment, as a single-page address carries it.
      {"http://h/#/user?uid=1&sid=abcdefgh12", "http://h/#/user?uid=1&sid=abcd…"},
      // Escaped and upper-case names are the same names.
      {"http://h/?s%69d=abcdefgh12&TOKEN=abcdefgh12", "http://h/?s%69d=abcd…&TOKEN=abcd…"},
      // The URL ends at a quote, a space or a brace; what follows is not its query.
      {"{url = \"http://h/?sid=abcdefgh12\"; sid=keep-this-1}",
       "{url = \"http://h/?sid=abcd…\"; sid=keep-this-1}"},
      {"a http://h/?sid=abcdefgh12 and https://i/?token=zyxwvuts99 end",
       "a http://h/?sid=abcd… and https://i/?token=zyxw… end"},
      // Nothing to mask: no secret names, empty values, no query, no URL.
      {"http://h/?uid=1&side=2&keyword=3", "http://h/?uid=1&side=2&keyword=3"},
      {"http://h/?sid=&token", "http://h/?sid=&token"},
      {"http://h/sid=abcdefgh12/x", "http://h/sid=abcdefgh12/x"},
      {"sid=abcdefgh12 ://?sid=abcdefgh12", "sid=abcdefgh12 ://?sid=abcdefgh12"},
  };
  for (const auto& [text, masked] : table) EXPECT_EQ(maskedURLsInText(text), masked) << text;

  // Every logged line goes through it, a URL value printed with %@ too.
  testing::LogCapture capture;
  log("url str = %@", Value(URL::parse("https://u.test/c?sid=0123456789abcdef&v=1")));
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"url str = https://u.test/c?sid=0123…&v=1"}));
}

}  // namespace
}  // namespace os

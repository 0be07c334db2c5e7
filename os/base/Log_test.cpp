#include "os/base/Log.h"

#include <gtest/gtest.h>

#include <thread>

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
      {"", false},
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

}  // namespace
}  // namespace os

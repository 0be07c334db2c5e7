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

}  // namespace
}  // namespace os

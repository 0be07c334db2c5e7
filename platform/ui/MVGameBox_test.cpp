#include "platform/ui/MVGameBox.h"

#include <gtest/gtest.h>

#include "os/base/Describe.h"
#include "os/testing/URLSchemes.h"
#include "os/ui/Application.h"
#include "platform/net/ShareVale.h"

namespace {

TEST(MVGameBoxTest, OnlyAWebAddressWithAHostIsOpened) {
  // The other applications a forged login reply could name are installed,
  // so an address of theirs would be opened and recorded if let through.
  os::testing::ScopedURLSchemes others({"wallet-scheme", "file", "data", "ftp"});
  struct Case {
    os::Value box;
    bool opens;
  } cases[] = {
      {os::Value("https://box.example/wap?u=1"), true},
      {os::Value("http://box.example/"), true},
      {os::Value("HTTPS://box.example/b"), true},
      {os::Value("wallet-scheme://pay?order=1"), false},
      {os::Value("file:///etc/passwd"), false},
      {os::Value("data:text/html,<b>box</b>"), false},
      {os::Value("ftp://box.example/x"), false},
      {os::Value("https:no-host"), false},
      {os::Value("not an address"), false},
      {os::Value(""), false},
      {os::Value(7), false},
      {os::Value(), false},
  };
  auto& app = os::ui::Application::sharedInstance();
  for (const auto& c : cases) {
    SCOPED_TRACE(os::describe(c.box));
    ShareVale::sharedInstance().iosWapBoxUrl = c.box;
    const std::size_t before = app.openedURLs().size();
    EXPECT_EQ(MVGameBox::open(), c.opens);
    const auto opened = app.openedURLs();
    ASSERT_EQ(opened.size(), before + (c.opens ? 1 : 0));
    if (c.opens) {
      EXPECT_EQ(opened.back()->absoluteString(), c.box.str());
    }
  }
  ShareVale::sharedInstance().iosWapBoxUrl = os::Value();
  // The record of opened addresses is the process's: leave it empty.
  app.resetForTesting();
}

}  // namespace

// The base fixture of the tests against the platform API: a throw-away
// container, the platform API stand-in (account server role, with its pay
// paths) on loopback as the configured server, and a fresh session store
// with app "1001", game "10086" and channel "102". Subclasses that extend
// SetUp() call this one first and return when it failed.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "os/base/Value.h"
#include "os/device/AdvertisingIdentifierManager.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/HttpServer.h"
#include "os/ui/Button.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ShareVale.h"
#include "tests/servers/PlatformAPIServer.h"

class PlatformAPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    MVEndpointTable::setPlatformAPIServerURL(server_.hostURL());
    ShareVale::distroyInstance();
    auto& store = ShareVale::sharedInstance();
    store.setAppID("1001");
    store.setGameID("10086");
    store.setChanelid("102");
  }
  void TearDown() override {
    NetWorkManager::setTimeoutIntervalForTesting(0);
    ShareVale::distroyInstance();
    MVEndpointTable::setPlatformAPIServerURL("");
  }

  // For a test whose subject is what a screen makes of replies of megabytes
  // (not the client's bound): the platform client's 10 s is real time, and
  // a busy machine (a sanitizer build beside a full suite) can take longer
  // to send, decode and map such a reply, which would then fail as a time-out
  // and leave nothing to look at. The test's requests get the bound of a
  // test's other waits instead; TearDown puts the client's own back.
  static void allowSlowReplies() {
    NetWorkManager::setTimeoutIntervalForTesting(os::testing::kConditionBoundSeconds);
  }

  ShareVale& store() { return ShareVale::sharedInstance(); }
  static os::Value adId() {
    return os::Value(
        os::device::AdvertisingIdentifierManager::sharedManager()->advertisingIdentifier());
  }
  static bool waitFor(const std::function<bool()>& done) { return os::testing::runMainUntil(done); }
  // Follows an SMS code button from the code's arrival to the end of its
  // countdown: disabled at "剩余30秒", "剩余29秒" a second later, "剩余1秒"
  // at 29 s, and enabled with "重新获取" at 30 s.
  static void expectCodeCountdown(os::ui::Button& button) {
    EXPECT_TRUE(waitFor([&] { return button.currentTitle() == "剩余30秒"; }));
    EXPECT_FALSE(button.isEnabled());
    os::testing::advance(1);
    EXPECT_EQ(button.currentTitle(), "剩余29秒");
    os::testing::advance(28);
    EXPECT_EQ(button.currentTitle(), "剩余1秒");
    EXPECT_FALSE(button.isEnabled());
    os::testing::advance(1);
    EXPECT_EQ(button.currentTitle(), "重新获取");
    EXPECT_TRUE(button.isEnabled());
  }
  // Faults every later request to an API path.
  void fault(const char* apiPath, os::testing::HttpFault fault) {
    server_.fault(PlatformAPIServer::route(apiPath), fault);
  }
  // Every later request to an API path answers nothing (connection closed).
  void refuseConnections(const char* apiPath) {
    os::testing::HttpFault closed;
    closed.closeWithoutAnswer = true;
    fault(apiPath, closed);
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  PlatformAPIServer server_{PlatformAPIServer::Role::AccountServer};
};

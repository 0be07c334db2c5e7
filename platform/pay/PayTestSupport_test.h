// Fixture of the pay tests: a throw-away container, the platform API
// stand-in (account server, with its pay paths) on loopback as the
// configured server, and a logged-in session with fixed configuration
// values.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <string>

#include "os/device/AdvertisingIdentifierManager.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/HttpServer.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "tests/servers/PlatformAPIServer.h"

class PayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    MVEndpointTable::setPlatformAPIServerURL(server_.hostURL());
    ShareVale::distroyInstance();
    auto& store = ShareVale::sharedInstance();
    store.setAppID("1001");
    store.setGameID("10086");
    store.setChanelid("102");
    store.setUserName("player01");
  }
  void TearDown() override {
    ShareVale::distroyInstance();
    MVEndpointTable::setPlatformAPIServerURL("");
  }

  ShareVale& store() { return ShareVale::sharedInstance(); }
  // A page of the stand-in fetched as a browser would (GET with headers).
  struct PageVisit {
    int status = 0;
    std::string body;
  };
  static PageVisit visit(const std::string& url, const httplib::Headers& headers = {}) {
    const std::size_t slash = url.find('/', url.find("://") + 3);
    httplib::Client client(url.substr(0, slash));
    auto result = client.Get(url.substr(slash), headers);
    return result ? PageVisit{result->status, result->body} : PageVisit{};
  }
  static os::Value adId() {
    return os::Value(
        os::device::AdvertisingIdentifierManager::sharedManager()->advertisingIdentifier());
  }
  static bool waitFor(const std::function<bool()>& done) { return os::testing::runMainUntil(done); }
  // Faults every later request to an API path.
  void fault(const char* apiPath, os::testing::HttpFault fault) {
    server_.fault(PlatformAPIServer::route(apiPath), fault);
  }
  void refuseConnections(const char* apiPath) {
    os::testing::HttpFault closed;
    closed.closeWithoutAnswer = true;
    fault(apiPath, closed);
  }
  // The body of the last request to the path (nil when none).
  os::Value lastBody(const char* apiPath) const {
    const auto seen = server_.apiRequestsTo(apiPath);
    return seen.empty() ? os::Value() : seen.back().parameters;
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  PlatformAPIServer server_{PlatformAPIServer::Role::AccountServer};
};

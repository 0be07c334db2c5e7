// Fixture of the account tests: a throw-away container, the platform API
// stand-in on loopback as the configured server, a session store with fixed
// configuration values, and the recording floating button and login window.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "os/device/AdvertisingIdentifierManager.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/HttpServer.h"
#include "platform/account/MVLoginVCInterface.h"
#include "platform/account/MVmsSDK.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/account/testing/MVLoginVCRecorder.h"
#include "platform/account/testing/ROZHelperBtnRecorder.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "tests/servers/PlatformAPIServer.h"

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    MVEndpointTable::setPlatformAPIServerURL(server_.hostURL());
    ShareVale::distroyInstance();
    auto& store = ShareVale::sharedInstance();
    store.setAppID("1001");
    store.setGameID("10086");
    store.setChanelid("102");
    store.setVersion("16.4");
    ROZHelperBtnInterface::install(button_);
    MVLoginVCInterface::install(window_);
  }
  void TearDown() override {
    MVmsSDK::setBackend(nullptr);
    ROZHelperBtnInterface::install(nullptr);
    MVLoginVCInterface::install(nullptr);
    ShareVale::distroyInstance();
    MVEndpointTable::setPlatformAPIServerURL("");
  }

  ShareVale& store() { return ShareVale::sharedInstance(); }
  static os::Value adId() {
    return os::Value(
        os::device::AdvertisingIdentifierManager::sharedManager()->advertisingIdentifier());
  }
  static bool waitFor(const std::function<bool()>& done) { return os::testing::runMainUntil(done); }
  // Every request to an API path answers nothing (connection closed).
  void refuseConnections(const char* apiPath) {
    os::testing::HttpFault closed;
    closed.closeWithoutAnswer = true;
    server_.fault(PlatformAPIServer::route(apiPath), closed);
  }
  PlatformAPIServer::Account account(std::string name, std::string password,
                                     std::string phone = "") {
    PlatformAPIServer::Account created;
    created.name = std::move(name);
    created.password = std::move(password);
    created.phone = std::move(phone);
    return created;
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  PlatformAPIServer server_{PlatformAPIServer::Role::AccountServer};
  std::shared_ptr<ROZHelperBtnRecorder> button_ = std::make_shared<ROZHelperBtnRecorder>();
  std::shared_ptr<MVLoginVCRecorder> window_ = std::make_shared<MVLoginVCRecorder>();
};

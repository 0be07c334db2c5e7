// Fixture of the account tests: a throw-away container, the platform API
// stand-in on loopback as the configured server, a session store with fixed
// configuration values, and the recording floating button and login window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/account/MVLoginVCInterface.h"
#include "platform/account/MVSourceApplications.h"
#include "platform/account/MVmsSDK.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/account/testing/MVLoginVCRecorder.h"
#include "platform/account/testing/PlatformAPITest.h"
#include "platform/account/testing/ROZHelperBtnRecorder.h"

class AccountTest : public PlatformAPITest {
 protected:
  void SetUp() override {
    PlatformAPITest::SetUp();
    if (HasFatalFailure()) return;
    store().setVersion("16.4");
    ROZHelperBtnInterface::install(button_);
    MVLoginVCInterface::install(window_);
  }
  void TearDown() override {
    MVmsSDK::setBackend(nullptr);
    ROZHelperBtnInterface::install(nullptr);
    MVLoginVCInterface::install(nullptr);
    MVSourceApplications::resetForTesting();
    PlatformAPITest::TearDown();
  }

  PlatformAPIServer::Account account(std::string name, std::string password,
                                     std::string phone = "") {
    PlatformAPIServer::Account created;
    created.name = std::move(name);
    created.password = std::move(password);
    created.phone = std::move(phone);
    return created;
  }

  std::shared_ptr<ROZHelperBtnRecorder> button_ = std::make_shared<ROZHelperBtnRecorder>();
  std::shared_ptr<MVLoginVCRecorder> window_ = std::make_shared<MVLoginVCRecorder>();
};

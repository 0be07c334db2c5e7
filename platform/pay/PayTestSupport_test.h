// Fixture of the pay tests: a throw-away container, the platform API
// stand-in (account server, with its pay paths) on loopback as the
// configured server, and a logged-in session with fixed configuration
// values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "os/testing/Httplib.h"
#include "platform/account/testing/PlatformAPITest.h"
#include "platform/pay/MVOrderCheck.h"

class PayTest : public PlatformAPITest {
 protected:
  void SetUp() override {
    PlatformAPITest::SetUp();
    if (HasFatalFailure()) return;
    store().setUserName("player01");
    MVOrderCheck::forgetPaysForTesting();
  }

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
  // The body of the last request to the path (nil when none).
  os::Value lastBody(const char* apiPath) const {
    const auto seen = server_.apiRequestsTo(apiPath);
    return seen.empty() ? os::Value() : seen.back().parameters;
  }
};

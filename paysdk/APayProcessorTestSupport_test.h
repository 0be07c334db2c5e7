// Shared by the processor and configuration tests: the cashier gateway
// stand-in over TLS (its authority trusted as an installed one), the
// processor's addresses pointed at it, the loading badge and tracking
// recorded, and a block that records what it receives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/security/TrustedRoots.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/PaySDKTestSupport_test.h"
#include "paysdk/VZPTrackManagerInterface.h"
#include "paysdk/net/APayNetwork.h"
#include "paysdk/testing/APayLoadViewRecorder.h"
#include "tests/servers/CashierGatewayServer.h"

namespace paysdk::testsupport {

// Records the tracking reports of the gateway client ("net:<name>|<message>",
// "biz:<name>|<message>").
class TrackReports : public VZPTrackManagerInterface {
 public:
  void transactionWillStart(const std::string&) override {}
  void transactionDidFinish() override {}
  void onTrackNetError(const std::string& name, const std::string& message) override {
    std::lock_guard lock(mutex_);
    events_.push_back("net:" + name + "|" + message);
  }
  void onTrackBizError(const std::string& name, const std::string& message) override {
    std::lock_guard lock(mutex_);
    events_.push_back("biz:" + name + "|" + message);
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Every value a block received, in order.
struct Received {
  std::shared_ptr<std::vector<os::Value>> values = std::make_shared<std::vector<os::Value>>();
  APayProcessorInterface::ResultBlock block(std::shared_ptr<APayLoadViewRecorder> loading = {}) {
    auto v = values;
    return [v, loading](const os::Value& value) {
      v->push_back(value);
      if (loading) loading->note("block");
    };
  }
  std::size_t size() const { return values->size(); }
  const os::Value& last() const { return values->back(); }
  // Pumps the main queue until n values came (false after 20 s).
  bool waitFor(std::size_t n = 1) const {
    auto v = values;
    return os::testing::runMainUntil([v, n] { return v->size() >= n; });
  }
};

class GatewayTest : public PaySDKTest {
 protected:
  GatewayTest() {
    EXPECT_TRUE(server.start());
    authority_ = server.authorityCertificateDER();
    os::security::TrustedRoots::add(authority_);
    savedURL_ = APayNetwork::defaultURL();
    APayNetwork::setDefaultURL(server.gatewayURL());
    APayProcessor::setLogGatewayURL(server.logGatewayURL());
    APayLoadViewInterface::setShared(loading);
    VZPTrackManagerInterface::setShared(tracks);
    defaults()->setObject(os::Value(kZurav), "mpzurav");
  }
  ~GatewayTest() override {
    VZPTrackManagerInterface::setShared(nullptr);
    APayLoadViewInterface::setShared(nullptr);
    APayProcessor::setLogGatewayURL(APayProcessor::kUnconfiguredLogGatewayURL);
    APayNetwork::setDefaultURL(savedURL_);
    os::security::TrustedRoots::remove(authority_);
    server.stop();
    os::testing::discardPendingWork();
  }

  static constexpr const char* kZurav = "QUJDREVGR0hJSktMTU5PUFFS";

  // Pays "order", waits for its answer and lets what follows it settle (a
  // resend, the loading badge): the values its block received.
  Received payAndSettle() {
    Received received;
    processor->processOrder("order", received.block(loading));
    EXPECT_TRUE(received.waitFor());
    os::testing::runUntilIdle();
    return received;
  }

  CashierGatewayServer server;
  std::shared_ptr<APayProcessor> processor = APayProcessor::make();
  std::shared_ptr<APayLoadViewRecorder> loading = std::make_shared<APayLoadViewRecorder>();
  std::shared_ptr<TrackReports> tracks = std::make_shared<TrackReports>();

 private:
  os::Data authority_;
  std::string savedURL_;
};

}  // namespace paysdk::testsupport

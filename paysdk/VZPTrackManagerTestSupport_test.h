// Shared by the tracking and crash-capture tests: the log gateway stand-in
// over TLS (its authority trusted as an installed one), the real gateway
// client pointed at it as the shared facade's processor, and a fresh
// tracking manager installed as the shared one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/security/TrustedRoots.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/PaySDKTestSupport_test.h"
#include "paysdk/VZPCrashHandler.h"
#include "paysdk/VZPErrorTrack.h"
#include "paysdk/VZPTrackManager.h"
#include "paysdk/VZPTrackModel.h"
#include "paysdk/VZPTrackUtil.h"
#include "paysdk/VedizeSDK.h"
#include "tests/servers/LogGatewayServer.h"

namespace paysdk::testsupport {

class TrackingTest : public PaySDKTest {
 protected:
  TrackingTest() {
    EXPECT_TRUE(server.start());
    authority_ = server.authorityCertificateDER();
    os::security::TrustedRoots::add(authority_);
    APayProcessor::setLogGatewayURL(server.logGatewayURL());
    APayProcessorInterface::setFactory([] { return APayProcessor::make(); });
    VedizeSDK::resetDefaultServiceForTesting();
    VZPTrackManagerInterface::setShared(manager);
    defaults()->setObject(os::Value("QUJDREVGR0hJSktMTU5PUFFS"), "mpzurav");
  }
  ~TrackingTest() override {
    VZPCrashHandler::stopTrack();
    VZPCrashHandler::prepareCrashRecord(nullptr);
    VZPTrackManagerInterface::setShared(nullptr);
    VedizeSDK::resetDefaultServiceForTesting();
    APayProcessorInterface::setFactory(nullptr);
    APayProcessor::setLogGatewayURL(APayProcessor::kUnconfiguredLogGatewayURL);
    os::security::TrustedRoots::remove(authority_);
    server.stop();
    os::testing::discardPendingWork();
  }

  // The names in the track folder, sorted.
  static std::vector<std::string> trackFiles() {
    auto folder = VZPTrackUtil::trackCachePath();
    if (!folder) return {};
    return os::foundation::FileManager::defaultManager().contentsOfDirectoryAtPath(*folder);
  }
  // A track file of a record started at the given time with one entry.
  static std::string storeTrack(const std::string& logTime, const std::string& code = "net(x)") {
    auto track = std::make_shared<VZPTrackModel>();
    track->logTime = logTime;
    track->addErrorTrack(std::make_shared<VZPErrorTrack>(kVZPErrorKindNet, code, ""));
    return VZPTrackUtil::writeTrackIntoFile(track).value_or("");
  }
  // The record text without its closing time item.
  static std::string withoutClosingTime(const std::string& text) {
    return text.substr(0, text.rfind(",("));
  }
  // Pumps the main queue until the condition holds (false past the suite's
  // bound for a wait, or the bound given).
  static bool waitFor(const std::function<bool()>& condition,
                      double boundSeconds = os::testing::kConditionBoundSeconds) {
    return os::testing::runMainUntil(condition, boundSeconds);
  }
  // Until the finish on its global queue has run.
  bool waitForFinish() {
    return waitFor([this] { return !manager->currentLog() && !VZPCrashHandler::isTracking(); });
  }

  LogGatewayServer server;
  std::shared_ptr<VZPTrackManager> manager = VZPTrackManager::make();

 private:
  os::Data authority_;
};

}  // namespace paysdk::testsupport

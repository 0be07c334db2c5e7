// A platform password login end to end: the parameters the login window
// builds from ShareVale (app id, game id, channel id, "3", version) and its
// form go scrambled through NetWorkManager to the platform API stand-in over
// real loopback HTTP; the scripted reply comes back decoded on the main
// queue; the session values kept from it read back after a relaunch; then a
// form request for an SMS code goes through ROZSdpNetTool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "tests/e2e/SourceDir_test.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

using e2e::sourceDir;

class PlatformLoginE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application's bundle files: MV.plist and the channel folder.
    namespace fs = std::filesystem;
    fs::copy_file(sourceDir() + "/resources/MV.plist", env_.bundle() + "/MV.plist");
    fs::copy(sourceDir() + "/resources/MVAppInfo", env_.bundle() + "/MVAppInfo",
             fs::copy_options::recursive);
    ASSERT_TRUE(server_.start());
    MVEndpointTable::configureWithArguments({"--platform-api-server=" + server_.hostURL()});
    ShareVale::distroyInstance();
  }
  void TearDown() override {
    ShareVale::distroyInstance();
    MVEndpointTable::setPlatformAPIServerURL("");
  }
  void relaunch() {
    ShareVale::distroyInstance();
    os::foundation::UserDefaults::resetStandardUserDefaults();
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  PlatformAPIServer server_;
};

TEST_F(PlatformLoginE2ETest, PasswordLoginKeepsTheSessionAcrossARelaunch) {
  auto& store = ShareVale::sharedInstance();
  os::Value parameters = os::Value::dict({{"appid", store.appID()},
                                          {"gameid", store.gameID()},
                                          {"agent", store.chanelid()},
                                          {"type", store.phoneType()},
                                          {"version", store.version()},
                                          {"username", "player01"},
                                          {"password", "pw&123456"}});
  EXPECT_EQ(parameters["appid"], os::Value("1001"));
  EXPECT_EQ(parameters["agent"], os::Value("102"));  // the channel folder wins over MERIVO_AGENT
  EXPECT_EQ(parameters["type"], os::Value("3"));

  const os::Value reply =
      os::Value::dict({{"code", 1},
                       {"msg", "登录成功"},
                       {"data", os::Value::dict({{"username", "player01"},
                                                 {"sid", "sid-778"},
                                                 {"isRz", "1"},
                                                 {"boxurl", "http://box.example.test/"}})}});
  server_.reply(PlatformAPIServer::route(kMVAPILogin), reply);

  os::Value answer;
  bool done = false;
  bool onMain = false;
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPILogin, parameters,
      [&](const os::Value& object) {
        done = true;
        onMain = os::dispatch::isMainThread();
        answer = object;
        // What the login window keeps of a successful login.
        auto& session = ShareVale::sharedInstance();
        session.setLoginStyle(1);
        session.setUserName(object["data"]["username"]);
        session.setPassWord(parameters["password"]);
        session.setSid(object["data"]["sid"]);
        session.setIsRz(object["data"]["isRz"]);
        session.iosWapBoxUrl = object["data"]["boxurl"];
      },
      [&](const os::ErrorPtr&) { done = true; });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done; }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(answer, reply);

  const auto seen = server_.apiRequestsTo("login/dologin");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].format, PlatformAPIServer::Format::Scrambled);
  EXPECT_EQ(seen[0].parameters, parameters);

  relaunch();
  auto& after = ShareVale::sharedInstance();
  EXPECT_EQ(after.loginStyle(), 1u);
  EXPECT_EQ(after.userName(), os::Value("player01"));
  EXPECT_EQ(after.passWord(), os::Value("pw&123456"));
  EXPECT_EQ(after.sid(), os::Value("sid-778"));
  EXPECT_EQ(after.isRz(), os::Value("1"));
  EXPECT_TRUE(after.iosWapBoxUrl.isNil());  // memory only

  // An SMS code as a form request.
  server_.reply(PlatformAPIServer::route(kMVAPISMSCode),
                os::Value::dict({{"code", 1}, {"msg", "发送成功"}}));
  os::Value smsAnswer;
  bool smsDone = false;
  ROZSdpNetTool::sharedTool().PostWithURLString(
      kMVAPISMSCode, os::Value::dict({{"tel", "13912345678"}, {"gameid", after.gameID()}}),
      [&](const os::Value& object) {
        smsDone = true;
        smsAnswer = object;
      },
      [&](const os::ErrorPtr&) { smsDone = true; });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return smsDone; }));
  EXPECT_EQ(smsAnswer["msg"], os::Value("发送成功"));
  const auto sms = server_.apiRequestsTo("Sdkhome/yzm");
  ASSERT_EQ(sms.size(), 1u);
  EXPECT_EQ(sms[0].format, PlatformAPIServer::Format::Form);
  EXPECT_EQ(sms[0].parameters, os::Value::dict({{"gameid", "10086"}, {"tel", "13912345678"}}));
}

}  // namespace

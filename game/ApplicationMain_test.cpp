/*
 * Checks which addresses ApplicationConfigure takes from the bundle and the command line, and two
 * ways in which ApplicationMain ends before launching anything. The tests pass their paths and
 * flags as arguments, then compare the flags reported, the captured log lines and the addresses
 * now configured. Those addresses live in process-wide objects, so they have to be emptied between
 * tests, and between the cases of one test. A LogCapture has to exist before the call whose lines
 * it is to hold.
 */
#include "game/ApplicationMain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "channel/ZELTServerConfig.h"
#include "game/GameStartPageConfig.h"
#include "os/base/Log.h"
#include "os/dispatch/StopSignals.h"
#include "os/foundation/Environment.h"
#include "os/testing/TemporaryHome.h"
#include "paysdk/APayGatewayConfig.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/usercenter/MVChatbotPage.h"

namespace fs = std::filesystem;

namespace {

// Configuration at launch: the bundle check and the report of addresses
// that are not configured. Bundles are written by the tests.
class ApplicationConfigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = os::testing::TemporaryHome::makeFolder(
        std::string("gamehost-configure-") +
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-");
  }
  void TearDown() override {
    // The configuration objects outlive a test, so what a test configured is undone here; an
    // address left over could make a later test find one flag fewer than it expects.
    os::foundation::Environment::setBundlePath("");
    GameStartPageConfig::sharedInstance().reset();
    ZELTServerConfig::sharedInstance().reset();
    MVEndpointTable::setPlatformAPIServerURL("");
    ASSCommon::resetForTesting();
    APayGatewayConfig::resetForTesting();
    MVChatbotPage::setHost("");
    ZELTServerConfig::sharedInstance().setVoucherPageHost("");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A bundle whose Info.plist holds the given string entries.
  std::string makeBundle(const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::path bundle = root_ / "GameHost.app";
    fs::create_directories(bundle);
    // Opening the stream empties an Info.plist already there, so a second call within a test
    // replaces the entries. The stream closes, and so writes out its buffer, when the method
    // returns, before the caller can use the path.
    std::ofstream plist(bundle / "Info.plist");
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
          << "<key>CFBundleIdentifier</key><string>com.zelt.gamehost</string>\n";
    for (const auto& [key, value] : entries) {
      // Keys and values are written without XML escaping, so an entry must hold no ampersand or
      // less-than sign.
      plist << "<key>" << key << "</key><string>" << value << "</string>\n";
    }
    plist << "</dict>\n</plist>\n";
    return bundle.string();
  }

  // As shipped: placeholders, and no plain-HTTP address of its own (it
  // follows the game server's).
  std::string placeholderBundle() {
    // There is no entry for the plain-HTTP server, the cashier gateway or the pay log gateway, yet
    // kAllFlags expects their flags too: the report also covers addresses the bundle does not
    // name.
    return makeBundle({{"GameStartPageURL", "https://game.invalid/game/index.html"},
                       {"ChannelSDKServerURL", "https://channel-sdk.invalid/api/"},
                       {"ChannelGameServerURL", "https://channel-game.invalid/api/"},
                       {"PlatformAPIServerURL", "http://platform-api.invalid"},
                       {"SecurityRPCGatewayURL", "https://security-rpc-gateway.invalid/mgw.htm"},
                       {"ChatbotPageHost", "chatbot-page.invalid"},
                       {"VoucherPageHost", "voucher-page.invalid"}});
  }

  static std::vector<std::string> linesWith(const os::testing::LogCapture& log,
                                            const std::string& fragment) {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
      if (line.find(fragment) != std::string::npos) out.push_back(line);
    }
    return out;
  }

  fs::path root_;
};

// The order matters: vectors are compared element by element, and a flag's position here is also
// the position of its line in a full report, for instance index 5 for the security RPC gateway and
// index 8 for the chatbot page host.
const std::vector<std::string> kAllFlags = {"--game-start-page",     "--channel-sdk-server",
                                            "--channel-game-server", "--channel-game-plain-server",
                                            "--platform-api-server", "--security-rpc-gateway",
                                            "--cashier-gateway",     "--pay-log-gateway",
                                            "--chatbot-page-host",   "--voucher-page-host"};

TEST_F(ApplicationConfigureTest, PlaceholderAddressesAreReportedOneLineEachWithTheirFlag) {
  const std::string bundle = placeholderBundle();
  os::testing::LogCapture log;
  // The bundle flag and its value are consumed; the unknown --extra must come back as the one
  // argument left over.
  ApplicationConfiguration configuration = ApplicationConfigure({"--bundle", bundle, "--extra"});
  EXPECT_TRUE(configuration.bundleFound);
  EXPECT_EQ(configuration.arguments, std::vector<std::string>{"--extra"});
  EXPECT_EQ(configuration.unconfiguredFlags, kAllFlags);
  const auto lines = linesWith(log, "not configured");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0],
            "gamehost: game start page not configured (https://game.invalid/game/index.html); "
            "set it with --game-start-page URL or GameStartPageURL in Info.plist");
  EXPECT_EQ(lines[1],
            "gamehost: channel SDK server not configured (https://channel-sdk.invalid/api/); "
            "set it with --channel-sdk-server URL or ChannelSDKServerURL in Info.plist");
  EXPECT_NE(lines[2].find("--channel-game-server URL"), std::string::npos);
  // The bundle has no plain-HTTP entry, so this address is derived from the game server's: the
  // same host and path with http in place of https. The line still names the plain server's own
  // flag and key.
  EXPECT_EQ(lines[3],
            "gamehost: channel game plain-HTTP server not configured "
            "(http://channel-game.invalid/api/); set it with --channel-game-plain-server URL or "
            "ChannelGamePlainServerURL in Info.plist");
  EXPECT_EQ(lines[4],
            "gamehost: platform API server not configured (http://platform-api.invalid); set it "
            "with --platform-api-server URL or PlatformAPIServerURL in Info.plist");
  EXPECT_EQ(lines[5],
            "gamehost: security RPC gateway not configured "
            "(https://security-rpc-gateway.invalid/mgw.htm); set it with --security-rpc-gateway "
            "URL or SecurityRPCGatewayURL in Info.plist");
  // Indexes 6 and 7 belong to the cashier and pay log gateways. The two page entries are bare
  // hosts, so their lines say HOST where the lines above say URL.
  EXPECT_EQ(lines[8],
            "gamehost: chatbot page host not configured (chatbot-page.invalid); set it with "
            "--chatbot-page-host HOST or ChatbotPageHost in Info.plist");
  EXPECT_EQ(lines[9],
            "gamehost: voucher page host not configured (voucher-page.invalid); set it with "
            "--voucher-page-host HOST or VoucherPageHost in Info.plist");
}

TEST_F(ApplicationConfigureTest, FlagsConfigureTheAddressesAndSilenceTheReport) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::vector<std::string> unconfigured;
  };
  // Each case gives the flags to add and the ones that must still be reported. Both spellings of a
  // flag occur, with the value after an equals sign and as the next argument.
  const std::vector<Case> cases = {
      {"every flag",
       {"--game-start-page=http://127.0.0.1:1/index.html",
        "--channel-sdk-server=http://127.0.0.1:2", "--channel-game-server", "http://127.0.0.1:3",
        "--channel-game-plain-server", "http://127.0.0.1:4", "--platform-api-server",
        "http://127.0.0.1:5", "--security-rpc-gateway", "http://127.0.0.1:6/mgw.htm",
        "--cashier-gateway=https://127.0.0.1:7/mgw.htm", "--pay-log-gateway",
        "https://127.0.0.1:8/sdklog.do", "--chatbot-page-host", "127.0.0.1:9",
        "--voucher-page-host=127.0.0.1:10"},
       {}},
      {"gateway flag only",
       {"--security-rpc-gateway=http://127.0.0.1:6/mgw.htm"},
       {"--game-start-page", "--channel-sdk-server", "--channel-game-server",
        "--channel-game-plain-server", "--platform-api-server", "--cashier-gateway",
        "--pay-log-gateway", "--chatbot-page-host", "--voucher-page-host"}},
      // The plain-HTTP address follows a configured game server.
      {"game server only",
       {"--channel-game-server=http://127.0.0.1:3"},
       {"--game-start-page", "--channel-sdk-server", "--platform-api-server",
        "--security-rpc-gateway", "--cashier-gateway", "--pay-log-gateway", "--chatbot-page-host",
        "--voucher-page-host"}},
      {"plain server only",
       {"--channel-game-plain-server=http://127.0.0.1:4"},
       {"--game-start-page", "--channel-sdk-server", "--channel-game-server",
        "--platform-api-server", "--security-rpc-gateway", "--cashier-gateway", "--pay-log-gateway",
        "--chatbot-page-host", "--voucher-page-host"}},
      {"a flag naming another placeholder",
       {"--game-start-page=https://other.invalid/"},
       kAllFlags},
      {"chatbot host flag only",
       {"--chatbot-page-host=127.0.0.1:9"},
       {"--game-start-page", "--channel-sdk-server", "--channel-game-server",
        "--channel-game-plain-server", "--platform-api-server", "--security-rpc-gateway",
        "--cashier-gateway", "--pay-log-gateway", "--voucher-page-host"}},
      {"chatbot host flag naming a placeholder",
       {"--chatbot-page-host", "other.invalid"},
       kAllFlags},
  };
  const std::string bundle = placeholderBundle();
  for (const auto& c : cases) {
    // The bundle has no entry for the plain-HTTP server or the cashier and pay log gateways, so
    // nothing in it would overwrite what the first case's flags set for them. The settings are
    // therefore emptied before each case.
    GameStartPageConfig::sharedInstance().reset();
    ZELTServerConfig::sharedInstance().reset();
    MVEndpointTable::setPlatformAPIServerURL("");
    ASSCommon::resetForTesting();
    APayGatewayConfig::resetForTesting();
    MVChatbotPage::setHost("");
    std::vector<std::string> arguments = {"--bundle", bundle};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    // Made inside the loop, the capture holds one case's lines, so their count can be compared
    // with that case's flags. With the game server flag alone that is 8 lines: 10 less the game
    // server and the plain server that follows it.
    os::testing::LogCapture log;
    EXPECT_EQ(ApplicationConfigure(arguments).unconfiguredFlags, c.unconfigured) << c.name;
    EXPECT_EQ(linesWith(log, "not configured").size(), c.unconfigured.size()) << c.name;
  }
}

TEST_F(ApplicationConfigureTest, MissingAddressesAreReportedAsMissing) {
  const std::string bundle = makeBundle({});
  os::testing::LogCapture log;
  EXPECT_EQ(ApplicationConfigure({"--bundle", bundle}).unconfiguredFlags, kAllFlags);
  const auto lines = linesWith(log, "not configured (missing)");
  // Ten flags are reported but just seven lines say missing: the security RPC, cashier and pay log
  // gateways are not reported in this form. So the chatbot host, index 8 in a full report, is
  // index 5 here.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0],
            "gamehost: game start page not configured (missing); set it with --game-start-page "
            "URL or GameStartPageURL in Info.plist");
  EXPECT_EQ(lines[5],
            "gamehost: chatbot page host not configured (missing); set it with "
            "--chatbot-page-host HOST or ChatbotPageHost in Info.plist");
  EXPECT_EQ(lines[6],
            "gamehost: voucher page host not configured (missing); set it with "
            "--voucher-page-host HOST or VoucherPageHost in Info.plist");
  // Without a bundle entry the gateway keeps its built-in placeholder.
  const auto gateway = linesWith(log, "security RPC gateway not configured");
  ASSERT_EQ(gateway.size(), 1u);
  EXPECT_NE(gateway[0].find("(https://security-rpc-gateway.invalid/mgw.htm)"), std::string::npos);
}

TEST_F(ApplicationConfigureTest, TheGatewayAddressesComeFromTheBundleAndTheFlagsWin) {
  const std::string bundle =
      makeBundle({{"SecurityRPCGatewayURL", "https://127.0.0.1:7/mgw.htm"},
                  {"SecurityRPCTestGateway1URL", "http://127.0.0.1:8/mgw.htm"}});
  // The bundle gives the online and the first test gateway, the flags the first and the second
  // test gateway. The first is given twice, with ports 8 and 9, and shows that the flag wins; the
  // online one stays as the bundle has it.
  ApplicationConfigure({"--bundle", bundle, "--security-rpc-test-gateway-1",
                        "http://127.0.0.1:9/mgw.htm",
                        "--security-rpc-test-gateway-2=http://127.0.0.1:10/mgw.htm"});
  const ASSCommon::GatewayURLs urls = ASSCommon::gatewayURLs();
  EXPECT_EQ(urls.online, "https://127.0.0.1:7/mgw.htm");
  EXPECT_EQ(urls.firstTest, "http://127.0.0.1:9/mgw.htm");
  EXPECT_EQ(urls.secondTest, "http://127.0.0.1:10/mgw.htm");
  EXPECT_TRUE(ASSCommon::isConfigured());
  EXPECT_EQ(ASSCommon::getRPCURL(), "https://127.0.0.1:7/mgw.htm");
}

// A container or device folder another user could change (writable by its
// group here) ends the program at once: refused, named with why, and nothing
// else configured.
TEST_F(ApplicationConfigureTest, AContainerOrDeviceFolderOthersCanWriteEndsTheProgram) {
  const std::string bundle = placeholderBundle();
  const std::string root = fs::canonical(root_).string();
  struct Case {
    const char* flag;
    const char* name;
  };
  for (const Case c : {Case{"--container", "container"}, Case{"--device", "device folder"}}) {
    const std::string folder = root + "/" + c.flag + "-shared";
    fs::create_directories(folder);
    // Permissions are set after creation because the process's umask could otherwise take the
    // group's write bit away. Owner all, group all and others read and execute give 7, 7 and 5,
    // the 0775 of the expected line.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                fs::perms::others_exec);
    const std::string mine = root + "/mine";
    // The flag under test comes a second time at the end, and its later value replaces the first.
    // So one of the two folders is shared while the other stays under mine, and the message must
    // name the right one.
    std::vector<std::string> arguments = {"gamehost",    "--bundle",  bundle,
                                          "--container", mine + "/c", "--device",
                                          mine + "/d",   c.flag,      folder};
    std::vector<char*> argv;
    // argv holds pointers into the strings of arguments, so that vector must not change until
    // ApplicationMain has returned. The closing null follows the C convention and is not counted
    // in argc.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    os::testing::LogCapture log;
    os::dispatch::StopSignals stopSignals;
    EXPECT_EQ(ApplicationMain(static_cast<int>(arguments.size()), argv.data(), stopSignals),
              kApplicationExitFoldersRefused)
        << c.name;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"gamehost: the " + std::string(c.name) + " " +
                                                    folder + " is refused: " + folder +
                                                    " is writable by its group (mode 0775)"})
        << c.name;
    // The bundle names a channel SDK address, so an empty one here shows that the refusal came
    // before the addresses were taken over.
    EXPECT_EQ(ZELTServerConfig::sharedInstance().channelSDKServerURL(), "") << c.name;
  }
  // TearDown does not reset these two paths, so the test does it itself.
  os::foundation::Environment::setContainerPath("");
  os::foundation::Environment::setDevicePath("");
}

TEST_F(ApplicationConfigureTest, ABundlePathThatIsNoBundleEndsTheProgram) {
  fs::create_directories(root_ / "empty");
  // Two ways to be no bundle: a path that does not exist, and a folder that exists but holds no
  // Info.plist.
  const std::vector<std::string> paths = {(root_ / "nowhere").string(), (root_ / "empty").string()};
  for (const auto& path : paths) {
    // A channel SDK address is given as well, so that the last check of the loop can show it was
    // not taken over.
    std::vector<std::string> arguments = {"gamehost", "--bundle=" + path,
                                          "--channel-sdk-server=http://127.0.0.1:2"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    os::testing::LogCapture log;
    // Answers at once: nothing is launched and no main loop runs.
    os::dispatch::StopSignals stopSignals;
    EXPECT_EQ(ApplicationMain(static_cast<int>(arguments.size()), argv.data(), stopSignals),
              kApplicationExitBundleNotFound)
        << path;
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << path;
    EXPECT_EQ(lines[0], "gamehost: bundle not found: " + path +
                            " is no folder with an Info.plist (--bundle DIR)");
    // Nothing else was configured.
    EXPECT_EQ(ZELTServerConfig::sharedInstance().channelSDKServerURL(), "");
  }
}

}  // namespace

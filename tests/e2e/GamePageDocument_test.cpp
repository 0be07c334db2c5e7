// The game page's guide, docs/game-page.md, against what it describes: it
// names the same requests and answers as the sample game page's protocol
// comment (tests/servers/SampleGamePage.cpp), its minimal page is the test
// page tests/e2e/MinimalGamePage.html byte for byte, and that page, written
// from the guide alone, logs in, reports its role and pays on the stand-ins
// on the web engine, the native screens played as the road plays them; the
// page sees the viewport and the user agent the guide gives.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "platform/account/MVLoginVC.h"
#include "tests/e2e/GamePageEngineFixture_test.h"
#include "tests/e2e/SourceDir_test.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/SampleGamePage.h"
#include "tests/servers/WalletApp.h"

namespace e2e {
namespace {

std::string readSource(const std::string& relative) {
  std::ifstream in(sourceDir() + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text from the line starting with `from` up to the next line starting
// with `to` ("" when `from` is missing).
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find("\n" + from);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find("\n" + to, start + 1);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The word (letters, digits, '_') quoted at `at`, or "" when none stands there.
std::string quotedWordAt(const std::string& text, std::size_t at) {
  if (at >= text.size() || text[at] != '"') return "";
  std::size_t end = at + 1;
  while (end < text.size() && isWordCharacter(text[end])) ++end;
  if (end == at + 1 || end >= text.size() || text[end] != '"') return "";
  return text.substr(at + 1, end - at - 1);
}

// Every quoted word of the text.
std::set<std::string> quotedWords(const std::string& text) {
  std::set<std::string> found;
  for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
    const std::string word = quotedWordAt(text, at);
    if (word.empty()) continue;
    found.insert(word);
    at += word.size() + 1;  // past the closing quote
  }
  return found;
}

// The quoted word that opens each line starting with `lead`: right after it,
// or, with `spaced`, after one or more blanks and followed by white space.
std::set<std::string> leadingQuotedWords(const std::string& text, const std::string& lead,
                                         bool spaced) {
  std::set<std::string> found;
  const std::string start = "\n" + lead;
  for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    std::size_t i = at + start.size();
    if (spaced) {
      const std::size_t blanks = i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i == blanks) continue;
    }
    const std::string word = quotedWordAt(text, i);
    if (word.empty()) continue;
    const std::size_t after = i + word.size() + 2;
    if (spaced &&
        (after >= text.size() || !std::isspace(static_cast<unsigned char>(text[after])))) {
      continue;
    }
    found.insert(word);
  }
  return found;
}

// The guide's table of a section: the action named first in each row.
std::set<std::string> guideActions(const std::string& guide, const std::string& section) {
  return leadingQuotedWords(between(guide, section, "##"), "| ", false);
}

TEST(GamePageDocument, TheGuideAndTheSamplePageNameTheSameMessages) {
  const std::string guide = readSource("docs/game-page.md");
  ASSERT_FALSE(guide.empty()) << "no docs/game-page.md under " << sourceDir();
  const std::string comment =
      between(SampleGamePage::html(), "// ---- Talking to the host", "// Every message");
  ASSERT_FALSE(comment.empty());

  // Answers: a comment line each, `//   "name"  {fields}  meaning`, up to
  // the requests: the quoted names after "Requests:", up to "Anything else".
  const std::size_t requestsAt = comment.find("// Requests:");
  const std::size_t elseAt = comment.find("Anything else", requestsAt);
  ASSERT_NE(requestsAt, std::string::npos);
  ASSERT_NE(elseAt, std::string::npos);
  const std::set<std::string> sampleAnswers =
      leadingQuotedWords(comment.substr(0, requestsAt), "//", true);
  const std::set<std::string> sampleRequests =
      quotedWords(comment.substr(requestsAt, elseAt - requestsAt));

  EXPECT_EQ(guideActions(guide, "### Requests the page posts"), sampleRequests);
  EXPECT_EQ(guideActions(guide, "### Answers the host calls back with"), sampleAnswers);
  EXPECT_EQ(sampleRequests, (std::set<std::string>{"login", "uploadGameRoleInfo", "pay",
                                                   "openStore", "openResourseStore", "logout"}));
  EXPECT_EQ(sampleAnswers, (std::set<std::string>{"loginNotify", "uploadGameRoleInfo", "payNotify",
                                                  "clientlogout", "goPay"}));
  // Both name the handler, the callback and the answers' fields alike.
  for (const char* word : {"eventComplete", "CallbackFromIOS", "super_user_id", "token", "status",
                           "order_id", "channel_order", "cp_order"}) {
    EXPECT_NE(guide.find(word), std::string::npos) << word;
    EXPECT_NE(comment.find(word), std::string::npos) << word;
  }
}

TEST(GamePageDocument, TheGuidesMinimalPageIsTheTestPage) {
  const std::string guide = readSource("docs/game-page.md");
  const std::string page = readSource("tests/e2e/MinimalGamePage.html");
  ASSERT_FALSE(page.empty());
  const std::string shown = between(guide, "## A minimal page", "## Running");
  const std::size_t open = shown.find("```html\n");
  ASSERT_NE(open, std::string::npos);
  const std::size_t body = open + 8;
  const std::size_t close = shown.find("\n```", body);
  ASSERT_NE(close, std::string::npos);
  EXPECT_EQ(shown.substr(body, close + 1 - body), page);
}

class GamePageFromTheDocument : public GamePageEngineFixture {
 protected:
  GamePageFromTheDocument() : GamePageEngineFixture("game-page-document-") {}

  void SetUp() override {
    GamePageEngineFixture::SetUp();
    const std::string html = readSource("tests/e2e/MinimalGamePage.html");
    ASSERT_FALSE(html.empty());
    // Served in place of the sample page (the later handler wins).
    page_.on("GET", SampleGamePage::kPath, [html](const os::testing::HttpRequestRecord&) {
      return os::testing::HttpResponse(200, html, "text/html; charset=utf-8");
    });
  }

  // A value the page's script gives (read by script).
  os::Value read(const std::string& expression) {
    return sample_->run(expression).value_or(os::Value());
  }
  std::string status() {
    return os::describe(read("document.getElementById('status').textContent"));
  }
  bool waitForStatus(const std::string& text) {
    return waitFor([&] { return status() == text; });
  }
};

TEST_F(GamePageFromTheDocument, LogsInReportsItsRoleAndPays) {
  ASSERT_NO_FATAL_FAILURE(launchWithThePlayer());
  ASSERT_TRUE(waitFor([&] { return host_->wkWebView->title() == "My game"; }));
  ASSERT_TRUE(waitForStatus("not logged in"));

  // The viewport and the user agent the guide gives.
  EXPECT_EQ(read("window.innerWidth").doubleValue(), 375);
  EXPECT_EQ(read("window.innerHeight").doubleValue(), 734);
  EXPECT_EQ(read("window.devicePixelRatio").doubleValue(), 3);
  EXPECT_EQ(os::describe(read("navigator.userAgent")),
            "Mozilla/5.0 (iPhone; CPU iPhone OS 14_0 like Mac OS X) Mobile/15E148");

  // Before a login the page asks nothing more (its own order of calls).
  ASSERT_TRUE(sample_->tap("role"));
  ASSERT_TRUE(sample_->tap("pay"));

  // The login: the page's button, the platform's login window played.
  ASSERT_TRUE(sample_->tap("login"));
  std::shared_ptr<MVLoginVC> vc;
  ASSERT_NO_FATAL_FAILURE(logInThroughTheWindow(vc));
  ASSERT_TRUE(waitForStatus(std::string("logged in as ") + ChannelSDKServer::kSuperUserID))
      << status();
  EXPECT_EQ(sdk_.requestCount("role/index"), 0u);

  // The role report reaches the channel and the platform; the answer shows.
  ASSERT_TRUE(sample_->tap("role"));
  ASSERT_TRUE(waitForStatus("role reported")) << status();
  const auto roles = sdk_.requestsTo("role/index");
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].form.at("role_id"), "1001");
  EXPECT_EQ(roles[0].form.at("role_level"), "30");
  EXPECT_EQ(roles[0].form.at("power_value"), "12345");
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("User/setRole") >= 1; }));

  // The pay: the channel's order, the cashier played, the wallet pays.
  setWays({5});
  wallet_ = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  wallet_->setAnswer(WalletApp::Answer::Paid);
  const std::size_t lists = platform_.apiRequestCount("pay/getPayWayios");
  ASSERT_TRUE(sample_->tap("pay"));
  auto c = waitForCashier(lists, "the page's pay");
  ASSERT_NE(c, nullptr);
  const auto orders = sdk_.requestsTo("order/index");
  ASSERT_EQ(orders.size(), 1u);
  const std::string cpOrder = orders[0].form.at("game_order_sn");
  EXPECT_EQ(cpOrder.rfind("order-", 0), 0u) << cpOrder;
  EXPECT_EQ(orders[0].form.at("money"), "6");
  EXPECT_EQ(orders[0].form.at("good_name"), "60gems");
  ASSERT_NO_FATAL_FAILURE(payInTheWallet(c));
  ASSERT_TRUE(waitForStatus("paid " + cpOrder)) << status();
}

}  // namespace
}  // namespace e2e

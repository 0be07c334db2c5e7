// The game page's guide, docs/game-page.md, against what it describes: it
// names the same requests and answers as the sample game page's protocol
// comment (tests/servers/SampleGamePage.cpp), its minimal page is the test
// page tests/e2e/MinimalGamePage.html byte for byte, every file, test
// fixture and helper it names exists, and that page, written from the guide
// alone, logs in, reports its role and pays on the stand-ins on the web
// engine, the native screens played as the road plays them, with the
// guide's helpers (a wallet that pays, cancels or fails); the page sees the
// viewport and the user agent the guide gives. (CTest runs the guide's
// build and run lines too: game_page_guide_test.sh.)
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// Every text of the guide between backticks, in order.
std::vector<std::string> backticked(const std::string& text) {
  std::vector<std::string> found;
  for (std::size_t open = text.find('`'); open != std::string::npos;) {
    if (text.compare(open, 3, "```") == 0) {  // a fenced block: past its closing fence
      const std::size_t close = text.find("\n```", open + 3);
      if (close == std::string::npos) break;
      open = text.find('`', text.find('\n', close + 4));
      continue;
    }
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    found.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return found;
}

// The paths of the project's source folders the text names (in prose or in
// a command line), not those of a build folder ("build/test/tests/...") nor
// patterns ("requests/*.log").
std::set<std::string> sourcePaths(const std::string& text) {
  auto pathCharacter = [](char c) {
    return isWordCharacter(c) || c == '.' || c == '/' || c == '-';
  };
  std::set<std::string> found;
  for (const char* folder : {"app/", "channel/", "docs/", "game/", "os/", "paysdk/", "platform/",
                             "resources/", "scripts/", "tests/"}) {
    for (std::size_t at = text.find(folder); at != std::string::npos;
         at = text.find(folder, at + 1)) {
      if (at > 0 && pathCharacter(text[at - 1])) continue;
      std::size_t end = at;
      while (end < text.size() && pathCharacter(text[end])) ++end;
      if (end < text.size() && text[end] == '*') continue;
      while (end > at && !isWordCharacter(text[end - 1])) --end;  // a sentence's full stop
      found.insert(text.substr(at, end - at));
    }
  }
  return found;
}

// The identifier at `at` ("" when none starts there).
std::string identifierAt(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && isWordCharacter(text[end])) ++end;
  if (end == at || std::isdigit(static_cast<unsigned char>(text[at]))) return "";
  return text.substr(at, end - at);
}

// A call as the guide writes one: `name(...)` or `owner->name(...)` /
// `owner.name(...)`; false for anything else.
bool parseCall(const std::string& text, std::string& owner, std::string& name) {
  owner.clear();
  std::string first = identifierAt(text, 0);
  if (first.empty()) return false;
  std::size_t at = first.size();
  if (text.compare(at, 2, "->") == 0 || text.compare(at, 1, ".") == 0) {
    owner = first;
    at += text[at] == '.' ? 1 : 2;
    first = identifierAt(text, at);
    if (first.empty()) return false;
    at += first.size();
  }
  name = first;
  return at < text.size() && text[at] == '(';
}

// A qualified name `Class::...::Name`: its class and last name.
bool parseQualified(const std::string& text, std::string& owner, std::string& name) {
  std::size_t at = 0;
  std::vector<std::string> parts;
  for (;;) {
    const std::string part = identifierAt(text, at);
    if (part.empty()) return false;
    parts.push_back(part);
    at += part.size();
    if (at == text.size()) break;
    if (text.compare(at, 2, "::") != 0) return false;
    at += 2;
  }
  if (parts.size() < 2 || !std::isupper(static_cast<unsigned char>(parts.front()[0]))) {
    return false;
  }
  owner = parts.front();
  name = parts.back();
  return true;
}

// The headers that declare the helpers a test of a page calls: the
// fixture's and its bases', and those of the objects it holds.
const std::vector<std::string> kFixtureHeaders = {
    "tests/e2e/GamePageEngineFixture_test.h", "tests/e2e/CashierE2EFixture_test.h",
    "tests/e2e/GameHostFixture_test.h", "tests/e2e/PlatformLoginFixture_test.h"};
const std::map<std::string, std::string> kMemberHeaders = {
    {"sample_", "tests/servers/SampleGamePage.h"}, {"page_", "os/testing/HttpServer.h"}};

// Whether the text declares a function `name`: a type ("void",
// "std::shared_ptr<MVNewPayVC>"), blanks, the name and its parameters.
bool declares(const std::string& text, const std::string& name) {
  auto typeCharacter = [](char c) {
    return isWordCharacter(c) || c == ':' || c == '<' || c == '>' || c == ',' || c == '&' ||
           c == '*';
  };
  for (std::size_t at = text.find(name + "("); at != std::string::npos;
       at = text.find(name + "(", at + 1)) {
    std::size_t end = at;
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end == at || end == 0) continue;
    std::size_t start = end;
    while (start > 0 && typeCharacter(text[start - 1])) --start;
    if (start == end || (start > 0 && !std::isspace(static_cast<unsigned char>(text[start - 1])))) {
      continue;
    }
    if (text.compare(start, end - start, "return") != 0) return true;
  }
  return false;
}

// The names of the test suites this binary has.
std::set<std::string> testSuites() {
  std::set<std::string> suites;
  auto* tests = ::testing::UnitTest::GetInstance();
  for (int i = 0; i < tests->total_test_suite_count(); ++i) {
    suites.insert(tests->GetTestSuite(i)->name());
  }
  return suites;
}

TEST(GamePageDocument, EveryFileTestAndHelperTheGuideNamesExists) {
  const std::string guide = readSource("docs/game-page.md");
  ASSERT_FALSE(guide.empty());

  // Files and folders of the project.
  const std::set<std::string> paths = sourcePaths(guide);
  for (const char* expected : {"tests/e2e/GamePageDocument_test.cpp", "scripts/setup.sh",
                               "tests/e2e/GamePageEngineFixture_test.h", "scripts/run.sh"}) {
    EXPECT_TRUE(paths.count(expected)) << "the guide no longer names " << expected;
  }
  for (const auto& path : paths) {
    EXPECT_TRUE(std::filesystem::exists(sourceDir() + "/" + path))
        << "the guide names " << path << ", which is not in " << sourceDir();
  }

  // The test fixture, and the suite the run line's filter picks.
  const std::set<std::string> suites = testSuites();
  const std::string filterFlag = "--gtest_filter='";
  const std::size_t filterAt = guide.find(filterFlag);
  ASSERT_NE(filterAt, std::string::npos) << "the guide gives no run line with a filter";
  const std::string suite = identifierAt(guide, filterAt + filterFlag.size());
  EXPECT_TRUE(suites.count(suite)) << "no test suite \"" << suite << "\"";

  // In the scripted run's section: helpers, `name(...)` or
  // `member_->name(...)`, declared where the fixture finds them (a call on
  // anything else is the page's script, `element.click()`);
  // `Class::...::Name`, named in the class's header; build targets and
  // CTest tests of this folder, named in its CMakeLists.txt.
  const std::size_t scripted = guide.find("\n### A scripted run");
  ASSERT_NE(scripted, std::string::npos);
  std::string fixtures;
  for (const auto& header : kFixtureHeaders) fixtures += readSource(header);
  const std::string cmake = readSource("tests/e2e/CMakeLists.txt");
  std::size_t helpers = 0;
  for (const auto& name : backticked(guide.substr(scripted))) {
    std::string owner, member;
    if (parseCall(name, owner, member)) {
      if (!owner.empty() && owner.back() != '_') continue;
      if (!owner.empty() && !kMemberHeaders.count(owner)) {
        ADD_FAILURE() << "the guide calls " << name << " on " << owner << ", unknown here";
        continue;
      }
      const std::string text = owner.empty() ? fixtures : readSource(kMemberHeaders.at(owner));
      EXPECT_TRUE(declares(text, member)) << "no helper " << member << " for " << name;
      ++helpers;
    } else if (parseQualified(name, owner, member)) {
      const std::string header = readSource("tests/servers/" + owner + ".h");
      EXPECT_NE(header.find(member), std::string::npos) << name;
    } else if (name.rfind("tests_e2e", 0) == 0) {
      EXPECT_NE(cmake.find(name), std::string::npos) << "no target or test " << name;
    } else if (suites.count(name) == 0 && name.rfind("GamePage", 0) == 0 &&
               name.find('/') == std::string::npos) {
      // A fixture or its base: a class of the test headers or a suite.
      EXPECT_NE(fixtures.find("class " + name), std::string::npos) << "no fixture " << name;
    }
  }
  EXPECT_GE(helpers, 8u) << "the guide's helpers were not found between backticks";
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
  installTheWallet();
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

// A wallet that does not pay, as the guide's helper plays it: cancelled, then
// failed, each a pay of its own; the page hears "2" for each, with its own
// order number.
TEST_F(GamePageFromTheDocument, HearsNotPaidWhenTheWalletCancelsOrFails) {
  ASSERT_NO_FATAL_FAILURE(launchWithThePlayer());
  ASSERT_TRUE(waitForStatus("not logged in"));
  ASSERT_TRUE(sample_->tap("login"));
  std::shared_ptr<MVLoginVC> vc;
  ASSERT_NO_FATAL_FAILURE(logInThroughTheWindow(vc));
  ASSERT_TRUE(waitForStatus(std::string("logged in as ") + ChannelSDKServer::kSuperUserID));
  ASSERT_TRUE(sample_->tap("role"));
  ASSERT_TRUE(waitForStatus("role reported")) << status();

  installTheWallet();
  for (const WalletApp::Answer answer : {WalletApp::Answer::Cancelled, WalletApp::Answer::Failed}) {
    SCOPED_TRACE(answer == WalletApp::Answer::Cancelled ? "cancelled" : "failed");
    const std::size_t lists = platform_.apiRequestCount("pay/getPayWayios");
    const std::size_t orders = sdk_.requestCount("order/index");
    ASSERT_TRUE(sample_->tap("pay"));
    auto c = waitForCashier(lists, "the page's pay");
    ASSERT_NE(c, nullptr);
    const auto placed = sdk_.requestsTo("order/index");
    ASSERT_EQ(placed.size(), orders + 1);
    const std::string cpOrder = placed.back().form.at("game_order_sn");
    ASSERT_NO_FATAL_FAILURE(payInTheWalletNotPaid(c, answer));
    ASSERT_TRUE(waitForStatus("not paid " + cpOrder)) << status();
    ASSERT_TRUE(waitFor([&] { return cashier() == nullptr; })) << "the cashier stays open";
  }
  EXPECT_EQ(wallet_->launches().size(), 2u);
}

}  // namespace
}  // namespace e2e

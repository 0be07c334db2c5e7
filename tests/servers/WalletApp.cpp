/*
 * Plays the wallet application in a payment that goes out and comes back through URL schemes. Once
 * installed, it is the handler for its schemes: openURL() reads the order from the URL, records
 * the launch and, unless told to be silent, opens the caller's own scheme with the outcome set by
 * setAnswer(). mutex_ guards the settings and the records and is released before each call into
 * the Application, which may lead back into this object.
 */
#include "tests/servers/WalletApp.h"

#include "os/base/Strings.h"
#include "os/foundation/JSONSerialization.h"

namespace {

const os::CharacterSet& unreserved() {
  // Everything outside this set is escaped, including "&", "=", quotes and braces, so the outcome
  // text stays one piece in the return URL's query.
  static const os::CharacterSet set = os::CharacterSet::fromCharacters(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
  return set;
}

struct Outcome {
  const char* status;
  const char* memo;
  std::string result;
};

Outcome outcomeOf(WalletApp::Answer answer) {
  switch (answer) {
    case WalletApp::Answer::Paid:
      return {"9000", "", WalletApp::paidResult()};
    case WalletApp::Answer::Cancelled:
      return {"6001", "用户中途取消", ""};
    // Silent shares the failure outcome: openURL() sends nothing for it, but outcomeText() can
    // still be asked for its text.
    case WalletApp::Answer::Failed:
    case WalletApp::Answer::Silent:
      break;
  }
  return {"4000", "系统繁忙，请稍后再试", ""};
}

}  // namespace

std::shared_ptr<WalletApp> WalletApp::install(const std::vector<std::string>& schemes) {
  // install() hands out shared_from_this(), which works only once a shared_ptr owns the object, so
  // registering cannot move into the constructor.
  auto wallet = std::make_shared<WalletApp>();
  wallet->schemes_ = schemes;
  wallet->install();
  return wallet;
}

void WalletApp::install() {
  std::vector<std::string> schemes;
  {
    // The flag is flipped under the lock, so a repeated install registers nothing twice.
    std::lock_guard lock(mutex_);
    if (installed_) return;
    installed_ = true;
    schemes = schemes_;
  }
  for (const auto& scheme : schemes) {
    os::ui::Application::sharedInstance().registerURLHandler(scheme, shared_from_this());
  }
}

void WalletApp::uninstall() {
  std::vector<std::string> schemes;
  {
    std::lock_guard lock(mutex_);
    if (!installed_) return;
    // The schemes and records are kept, so the wallet can be installed again later.
    installed_ = false;
    schemes = schemes_;
  }
  for (const auto& scheme : schemes) {
    os::ui::Application::sharedInstance().unregisterURLHandler(scheme);
  }
}

void WalletApp::setAnswer(Answer answer, Form form) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
  form_ = form;
}

std::vector<WalletApp::Launch> WalletApp::launches() const {
  std::lock_guard lock(mutex_);
  return launches_;
}

std::vector<std::string> WalletApp::returnURLs() const {
  std::lock_guard lock(mutex_);
  return returns_;
}

std::string WalletApp::paidResult() {
  return std::string("partner=\"2088101568358171\"&out_trade_no=\"0819145412-6177\"&") +
         "trade_token=\"" + kTradeToken + "\"&success=\"true\"";
}

std::string WalletApp::outcomeText(Answer answer, Form form) {
  Outcome outcome = outcomeOf(answer);
  if (form == Form::Pairs) {
    // Empty values are left out: the reader's pattern needs one character
    // inside the braces and would run on into the next pair.
    std::string text = std::string("resultStatus={") + outcome.status + "}";
    if (*outcome.memo) text += std::string(";memo={") + outcome.memo + "}";
    if (!outcome.result.empty()) text += ";result={" + outcome.result + "}";
    return text;
  }
  // Unlike the pairs, this form keeps empty values, and its status key starts with a capital "R"
  // inside an outer "memo" object.
  os::Value json = os::Value::dict({{"memo", os::Value::dict({{"ResultStatus", outcome.status},
                                                              {"memo", outcome.memo},
                                                              {"result", outcome.result}})}});
  auto data = os::foundation::JSONSerialization::dataWithJSONObject(json);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

bool WalletApp::openURL(const os::URLPtr& url, const os::Value&) {
  if (!url) return false;
  Launch launch;
  launch.scheme = url->scheme();
  launch.url = url->absoluteString();
  // A URL with another host is recorded with its scheme and text only. Its fromAppUrlScheme stays
  // empty, so no answer is sent, yet the call returns true.
  if (url->host() == "vedizeclient") {
    std::string text = os::stringByRemovingPercentEncoding(url->query()).value_or("");
    launch.payload =
        os::foundation::JSONSerialization::JSONObjectWithData(os::Data(text.begin(), text.end()));
    launch.dataString = launch.payload["dataString"].str();
    launch.fromAppUrlScheme = launch.payload["fromAppUrlScheme"].str();
    launch.requestType = launch.payload["requestType"].str();
  }
  Answer answer;
  Form form;
  {
    // The answer is read together with the recording, so a later setAnswer() affects only later
    // launches.
    std::lock_guard lock(mutex_);
    launches_.push_back(launch);
    answer = answer_;
    form = form_;
  }
  if (answer == Answer::Silent || launch.fromAppUrlScheme.empty()) return true;

  std::string back = launch.fromAppUrlScheme + "://safepay?" +
                     os::stringByAddingPercentEncodingWithAllowedCharacters(
                         outcomeText(answer, form), unreserved());
  {
    std::lock_guard lock(mutex_);
    // Recorded before the URL is opened, so the application's handler already finds it in
    // returnURLs().
    returns_.push_back(back);
  }
  auto& app = os::ui::Application::sharedInstance();
  // The application goes to the background first, as when another one comes to the front, and only
  // then receives the return URL.
  app.enterBackground();
  app.openURLFromApplication(os::URL::parse(back), kSourceApplication);
  return true;
}

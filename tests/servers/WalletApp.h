// WalletApp: a stand-in of the Vedize wallet application, another
// application of the device reached by URL scheme. Installed for the schemes
// a test names (os::ui::Application::registerURLHandler), it records and
// decodes every launch "<scheme>://vedizeclient/?<escaped JSON>" ({"dataString",
// "fromAppUrlScheme", "requestType"}), and, as scripted, sends the host to the
// background and opens it back with
// "<fromAppUrlScheme>://safepay?<escaped outcome>", the outcome in the JSON
// form ({"memo": {"ResultStatus", "memo", "result"}}) or the pair form
// ("resultStatus={..};memo={..};result={..}", empty values left out); or it
// stays silent.
//
// Launches arrive on the main queue (the application delivers them there);
// the recorded state may be read from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/ui/Application.h"

class WalletApp : public os::ui::URLHandler, public std::enable_shared_from_this<WalletApp> {
 public:
  // What the wallet answers: nothing, paid (9000, with a trade token in its
  // result), cancelled by the user (6001) or failed (4000).
  enum class Answer { Silent, Paid, Cancelled, Failed };
  enum class Form { JSON, Pairs };

  struct Launch {
    std::string scheme;
    std::string url;
    // The decoded launch JSON (nil when it did not decode).
    os::Value payload;
    std::string dataString;
    std::string fromAppUrlScheme;
    std::string requestType;
  };

  // The bundle identifier the wallet opens the host with.
  static constexpr const char* kSourceApplication = "com.vedize.wallet";
  // The trade token of a paid outcome.
  static constexpr const char* kTradeToken = "2024061822001100001";

  // A wallet installed for the schemes.
  static std::shared_ptr<WalletApp> install(const std::vector<std::string>& schemes);
  // Removes its schemes from the application (the player deletes the
  // wallet); install() registers them again with what was recorded kept.
  void uninstall();
  void install();

  void setAnswer(Answer answer, Form form = Form::JSON);

  std::vector<Launch> launches() const;
  // The return URLs the wallet opened the host with.
  std::vector<std::string> returnURLs() const;

  // The outcome the wallet sends for an answer (before escaping).
  static std::string outcomeText(Answer answer, Form form);
  // The result string of a paid outcome (quoted layout, with the token).
  static std::string paidResult();

  bool openURL(const os::URLPtr& url, const os::Value& options) override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> schemes_;
  bool installed_ = false;
  Answer answer_ = Answer::Silent;
  Form form_ = Form::JSON;
  std::vector<Launch> launches_;
  std::vector<std::string> returns_;
};

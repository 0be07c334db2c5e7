/*
 * Builds the bodies of the account requests from the caller's arguments and the shared session,
 * posts them, and turns the outcome into the caller's callbacks. The three logins run through one
 * helper, which may write the reply's token and box address back to the session, where later
 * requests read them. The remaining requests judge their replies themselves, since status and
 * message sit under different keys from one endpoint to the next. Saved accounts are kept apart
 * from this: an ordered list of names in the user defaults, with the passwords in the keychain
 * under the same names.
 */
#include <utility>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/device/AdvertisingIdentifierManager.h"
#include "os/foundation/UserDefaults.h"
#include "os/security/SecItem.h"
#include "platform/account/MVSubViewModel.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"

namespace {

using os::Value;
using API = NSObject_MVLoginAPI;

ShareVale& session() { return ShareVale::sharedInstance(); }

// A body text: the value, or "" when the session has none.
Value text(const Value& value) { return value.isNil() ? Value("") : value; }

Value advertisingId() {
  return Value(os::device::AdvertisingIdentifierManager::sharedManager()->advertisingIdentifier());
}

int field(const Value& reply, const char* key) { return MVBaseResponse::intField(reply, key); }

// A server's message as the failure blocks pass it on to the screen: text or
// number, cut to the length shown; "服务器错误" when the reply has none.
Value message(const Value& reply, const char* key) {
  return MVBaseResponse::failureText(reply, key, API::kServerError);
}

// Posts the scrambled body; exactly one of the blocks runs, on the main queue.
void postScrambled(const char* path, Value body, std::function<void(const Value&)> replied,
                   std::function<void()> transportFailed) {
  // The error object is dropped here, so a caller supplies its own text for a transport failure.
  // Both handlers are called without a test for empty, and calling an empty std::function throws;
  // a caller with nothing to do passes an empty lambda.
  NetWorkManager::sharedInstance().PostCouponURL(
      path, body, [replied = std::move(replied)](const Value& reply) { replied(reply); },
      [transportFailed = std::move(transportFailed)](const os::ErrorPtr&) { transportFailed(); });
}

void postForm(const char* path, Value body, std::function<void(const Value&)> replied,
              std::function<void()> transportFailed) {
  // Has the same contract as postScrambled but goes out through the other network tool. The two
  // requests sent this way, the SMS code and the sub-account pick, find their status under "a" and
  // their message under "b".
  ROZSdpNetTool::sharedTool().PostWithURLString(
      path, body, [replied = std::move(replied)](const Value& reply) { replied(reply); },
      [transportFailed = std::move(transportFailed)](const os::ErrorPtr&) { transportFailed(); });
}

// The common shape of the three logins. A success names the account
// logged in ("b", a text that is not empty); one that does not is no
// login the session can keep and fails as a reply that could not be read.
// The token and the box address are kept only when the reply carries them
// as texts: a reply without them leaves the stored ones.
void sendLogin(const char* path, Value body, const char* transportText, bool keepToken,
               bool keepBoxURL, API::LoginSuccess success, API::FailedWithCode failed) {
  // Shared by two outcomes: a request that got no reply and a success that names no account.
  // transportText is captured as a bare pointer, so it must stay valid until the request ends; the
  // callers pass class constants.
  auto transportFailed = [transportText, failed] {
    if (failed) failed(Value(transportText), Value(API::kTransportCode));
  };
  postScrambled(
      path, std::move(body),
      [keepToken, keepBoxURL, success, failed, transportFailed](const Value& reply) {
        // A refusal passes on the reply's own "z" as the code, while a transport failure gives
        // kTransportCode, so the caller can tell the two apart.
        if (field(reply, "z") != 1) {
          if (failed) failed(message(reply, "x"), MVBaseResponse::textField(reply, "z"));
          return;
        }
        auto result = LoginResult::responseWithDic(reply);
        // Tested before anything is stored, so a success without a name leaves the session's token
        // and box address as they were.
        if (result->userName.isNil() || os::describe(result->userName).empty()) {
          os::log("MVLoginAPI: a login reply names no account; taken as unreadable");
          transportFailed();
          return;
        }
        const Value token = MVBaseResponse::textField(reply, "tk");
        // Stored before success runs, so a callback that starts another request at once already
        // sends the new token.
        if (keepToken && !token.isNil()) session().setLoginToken(token);
        if (keepBoxURL && reply["url"].isString()) session().iosWapBoxUrl = reply["url"];
        // The account's name reaches the caller inside result; sendLogin does not itself set the
        // session's userName.
        if (success) success(result);
      },
      transportFailed);
}

// --- saved accounts' keychain items ---

Value accountQuery(const std::string& name, std::vector<std::pair<std::string, Value>> extra = {}) {
  // These three entries identify one keychain item, so deleting, adding and reading must agree on
  // them to reach the same password. What differs goes in extra: the data when adding, the return
  // options when reading.
  std::vector<std::pair<std::string, Value>> entries = {
      {os::security::kSecClass, Value(os::security::kSecClassGenericPassword)},
      {os::security::kSecAttrService, Value(API::kSavedAccountsKeychainService)},
      {os::security::kSecAttrAccount, Value(name)}};
  for (auto& entry : extra) entries.push_back(std::move(entry));
  return Value::dict(std::move(entries));
}

void storePassword(const std::string& name, const Value& password) {
  // Deleting comes first because SecItemAdd refuses an item that already exists, which would leave
  // the old password in place.
  os::security::SecItemDelete(accountQuery(name));
  // Without a text password the deletion above stands, and the name ends up with no item. An empty
  // text still counts as a text and is stored as empty data.
  if (!password.isString()) return;
  os::security::SecItemAdd(accountQuery(
      name, {{os::security::kSecValueData, Value(os::dataFromString(password.str()))}}));
}

Value readPassword(const std::string& name) {
  Value result;
  // The return flag asks for the stored bytes, and the limit of one makes the result a single item
  // instead of a list.
  const Value query =
      accountQuery(name, {{os::security::kSecReturnData, Value(true)},
                          {os::security::kSecMatchLimit, Value(os::security::kSecMatchLimitOne)}});
  // A missing item, a keychain error and a result that is not data all give the same nil value, so
  // the caller cannot tell them apart.
  if (os::security::SecItemCopyMatching(query, &result) != os::security::errSecSuccess ||
      !result.isData()) {
    return Value();
  }
  return Value(os::stringFromData(result.data()));
}

}  // namespace

void NSObject_MVLoginAPI::doPhoneYzmLoginWithNumber(const Self&, const Value& number,
                                                    const Value& code, LoginSuccess success,
                                                    FailedWithCode failed) {
  auto& store = session();
  // The keys belong to the endpoint and cannot be carried over from another body. "i" is the SMS
  // code here, the user name in the identity check and the app ID in the role report; the game ID
  // is "d" here but "c" in the notice and logout requests.
  Value body = Value::dict({{"z", text(number)},
                            {"c", text(store.phoneType())},
                            {"d", text(store.gameID())},
                            {"e", advertisingId()},
                            {"f", text(store.chanelid())},
                            {"x", text(store.appID())},
                            {"h", text(store.version())},
                            {"i", text(code)}});
  // Both flags are on: the token kept here is what doNoPwdLoginWithSuccess sends as "tk" later.
  sendLogin(kMVAPITelRegister, std::move(body), kServerError, true, true, std::move(success),
            std::move(failed));
}

// Logs in again from what the session holds, so userName and loginToken must be set beforehand. If
// they are nil, the request still goes out, with empty texts in their place.
void NSObject_MVLoginAPI::doNoPwdLoginWithSuccess(const Self&, LoginSuccess success,
                                                  FailedWithCode failed) {
  auto& store = session();
  // "b" is where LonginWithUsername sends the password; here it stays empty and "tk" takes over
  // its part.
  Value body = Value::dict({{"z", text(store.userName())},
                            {"b", ""},
                            {"c", text(store.phoneType())},
                            {"d", text(store.gameID())},
                            {"e", advertisingId()},
                            {"f", text(store.chanelid())},
                            {"x", text(store.appID())},
                            {"tk", text(store.loginToken())}});
  // Takes over a new token but leaves the box address alone. A transport failure, or a success
  // without a name, reports kCannotConnect where the other two logins report kServerError.
  sendLogin(kMVAPIAutoLogin, std::move(body), kCannotConnect, true, false, std::move(success),
            std::move(failed));
}

void NSObject_MVLoginAPI::getSdkCodeWithNumber(
    const Self&, const Value& number, const Value& name, const Value& type,
    std::function<void(std::shared_ptr<MVBaseResponse>)> success, Failed failed) {
  Value body = Value::dict({{"sj", text(number)}, {"username", text(name)}, {"type", text(type)}});
  postForm(
      kMVAPISMSCode, std::move(body),
      [success, failed](const Value& reply) {
        if (field(reply, "a") != 1) {
          if (failed) failed(message(reply, "b"));
          return;
        }
        auto response = MVBaseResponse::responseWithDic(reply);
        // Replaces whatever message the reply produced, so success shows the fixed text kCodeSent.
        response->mesage = Value(kCodeSent);
        if (success) success(response);
      },
      [failed] {
        if (failed) failed(Value(kServerError));
      });
}

void NSObject_MVLoginAPI::LonginWithUsername(const Self&, const Value& userName,
                                             const Value& passWorld, LoginSuccess success,
                                             FailedWithCode failed) {
  auto& store = session();
  Value body = Value::dict({{"z", text(userName)},
                            {"b", text(passWorld)},
                            {"c", text(store.phoneType())},
                            {"d", text(store.gameID())},
                            {"e", advertisingId()},
                            {"f", text(store.chanelid())},
                            {"x", text(store.appID())}});
  // The first flag is off: a token in this reply is not written to the session, and one stored
  // earlier stays. The box address is taken over.
  sendLogin(kMVAPILogin, std::move(body), kServerError, false, true, std::move(success),
            std::move(failed));
}

// Sends the password login's fields plus the version, but does not go through sendLogin: no token
// or box address is kept, and failed receives a message without a code.
void NSObject_MVLoginAPI::registerNewWithUsername(
    const Self&, const Value& userName, const Value& passWorld,
    std::function<void(std::shared_ptr<RegisterResult>)> success, Failed failed) {
  auto& store = session();
  Value body = Value::dict({{"z", text(userName)},
                            {"b", text(passWorld)},
                            {"c", text(store.phoneType())},
                            {"d", text(store.gameID())},
                            {"e", advertisingId()},
                            {"f", text(store.chanelid())},
                            {"x", text(store.appID())},
                            {"h", text(store.version())}});
  postScrambled(
      kMVAPIRegister, std::move(body),
      [success, failed](const Value& reply) {
        // A refusal's message is under "d" here, not under "x" as for the logins.
        if (field(reply, "z") != 1) {
          if (failed) failed(message(reply, "d"));
          return;
        }
        if (success) success(RegisterResult::responseWithDic(reply));
      },
      [failed] {
        if (failed) failed(Value(kServerError));
      });
}

void NSObject_MVLoginAPI::postRealNameToServerWithRealName(
    const Self&, const Value& realName, const Value& userNumber,
    std::function<void(std::shared_ptr<rzResult>)> success, Failed failed) {
  auto& store = session();
  Value body = Value::dict({{"id", text(userNumber)},
                            {"r", text(realName)},
                            {"i", text(store.userName())},
                            {"g", text(store.gameID())}});
  postScrambled(
      kMVAPIIDCheck, std::move(body),
      [success, failed](const Value& reply) {
        if (field(reply, "z") != 1) {
          if (failed) failed(message(reply, "b"));
          return;
        }
        if (success) success(rzResult::responseWithDic(reply));
      },
      [failed] {
        if (failed) failed(Value(kServerError));
      });
}

void NSObject_MVLoginAPI::GetNoticeWithSuccess(
    const Self&, std::function<void(std::shared_ptr<GetNotice>)> success, FailedWithCode failed) {
  auto& store = session();
  Value body = Value::dict(
      {{"z", text(store.userName())}, {"b", text(store.chanelid())}, {"c", text(store.gameID())}});
  postScrambled(
      kMVAPINotice, std::move(body),
      [success, failed](const Value& reply) {
        // The status is under "code" for this endpoint. A refusal shows the fixed kNoticeFailed,
        // not the server's text, and passes the reply's code along.
        if (field(reply, "code") != 1) {
          if (failed) failed(Value(kNoticeFailed), MVBaseResponse::textField(reply, "code"));
          return;
        }
        if (success) success(GetNotice::responseWithDic(reply));
      },
      [failed] {
        if (failed) failed(Value(kServerError), Value(kTransportCode));
      });
}

void NSObject_MVLoginAPI::LonginOutSendToService(const Self&) {
  auto& store = session();
  // Remembers which account this request is for, since the session may hold another one by the
  // time the reply arrives.
  const Value sentName = store.userName();
  Value body = Value::dict({{"z", text(sentName)},
                            {"b", text(store.phoneType())},
                            {"c", text(store.gameID())},
                            {"e", text(store.chanelid())},
                            {"f", text(store.appID())},
                            {"h", text(store.version())},
                            {"d", advertisingId()}});
  // The reply's fields are not looked at: its arrival is enough to clear the name, while a
  // transport failure leaves the session unchanged. The caller is told of neither.
  postScrambled(
      kMVAPILogout, std::move(body),
      [sentName](const Value&) {
        // Only the session that was logged out: a login made while the
        // request travelled keeps its name.
        auto& now = session();
        // If "A" was sent and the session now holds "B", "B" stays. If it still holds "A", the
        // name becomes "".
        if (now.userName() == sentName) now.setUserName(Value(""));
      },
      [] {});
}

void NSObject_MVLoginAPI::SetRoleInfoWithInfoDic(const Self&, const Value& infoDic,
                                                 std::function<void()> success, Failed failed) {
  auto& store = session();
  // A role field that reads as nil is sent as "". "xh" is the session's sub-account, so it has to
  // be chosen before the role is reported.
  Value body = Value::dict({{"z", text(store.userName())},
                            {"b", text(store.gameID())},
                            {"c", text(infoDic["roleId"])},
                            {"d", text(infoDic["roleName"])},
                            {"e", text(infoDic["roleLevel"])},
                            {"f", text(infoDic["zoneId"])},
                            {"x", text(infoDic["zoneName"])},
                            {"h", text(infoDic["ext"])},
                            {"i", text(store.appID())},
                            {"xh", text(store.subUserName())}});
  postScrambled(
      kMVAPISetRole, std::move(body),
      [success, failed](const Value& reply) {
        if (field(reply, "code") != 1) {
          if (failed) failed(Value(kRoleRefused));
          return;
        }
        if (success) success();
      },
      [failed] {
        if (failed) failed(Value(kServerError));
      });
}

// Sends one report per call. stopBlock has the type of a failure block but serves as a stop order:
// a transport failure or another status does not call it, so a lost report does not end play.
void NSObject_MVLoginAPI::doUploadUserOlineTimeBlock(const Self&, Failed stopBlock) {
  auto& store = session();
  Value body = Value::dict({{"n", text(store.userName())}, {"g", text(store.gameID())}});
  postScrambled(
      kMVAPISetTime, std::move(body),
      [stopBlock](const Value& reply) {
        os::log(kHeartbeatLogFormat, reply);
        // The stop is no failure: its message is the server's own, if any.
        if (field(reply, "z") == -2 && stopBlock) {
          stopBlock(MVBaseResponse::shownText(MVBaseResponse::textField(reply, "b")));
        }
      },
      [] {});
}

// There is no failure callback, so success may not run at all and the caller must not wait for it.
void NSObject_MVLoginAPI::getOneRegisterNameWithSuccess(
    const Self&, std::function<void(const Value& name)> success) {
  Value body = Value::dict({{"z", text(session().appID())}});
  postScrambled(
      kMVAPIOneRegister, std::move(body),
      [success](const Value& reply) {
        // A proposal that is no text proposes nothing.
        const Value name = MVBaseResponse::textField(reply, "b");
        if (field(reply, "z") == 1 && !name.isNil() && success) success(name);
      },
      [] {});
}

void NSObject_MVLoginAPI::getSubAccountsWithSuccess(const Self&, ReplySuccess success,
                                                    Failed failed) {
  auto& store = session();
  Value body = Value::dict({{"z", text(store.userName())},
                            {"c", text(store.gameID())},
                            {"e", text(store.chanelid())},
                            {"f", text(store.appID())},
                            {"t", "ios"}});
  postScrambled(
      kMVAPISubAccounts, std::move(body),
      [success, failed](const Value& reply) {
        // Judged by content, not by a status field: a "data" list of two entries, neither usable,
        // counts 0 and ends in failed. On success the whole reply is passed on, including entries
        // that were not counted, so the receiver has to filter them too.
        if (MVSubViewModel::usableEntries(reply["data"]).count() > 0) {
          if (success) success(reply);
        } else if (failed) {
          failed(message(reply, "msg"));
        }
      },
      [failed] {
        if (failed) failed(Value(kServerError));
      });
}

void NSObject_MVLoginAPI::addSubAccountWithName(const Self&, const Value& name,
                                                ReplySuccess success, Failed failed,
                                                std::function<void()> done) {
  auto& store = session();
  Value body = Value::dict({{"z", text(store.userName())},
                            {"c", text(store.gameID())},
                            {"e", text(store.chanelid())},
                            {"f", text(store.appID())},
                            {"x", text(name)},
                            {"t", "ios"}});
  postScrambled(
      kMVAPIAddSubAccount, std::move(body),
      [success, failed, done](const Value& reply) {
        // done runs before success or failed on both the reply and the transport path, so the
        // caller's common clean-up is over when the outcome is reported.
        if (done) done();
        if (field(reply, "code") == 1) {
          if (success) success(reply);
        } else if (failed) {
          failed(message(reply, "msg"));
        }
      },
      [done, failed] {
        if (done) done();
        if (failed) failed(Value(kServerError));
      });
}

// Refusal and transport failure have separate callbacks: refused carries the message from the
// reply, transportFailed the fixed kServerError. The session's subUserName, which
// SetRoleInfoWithInfoDic sends, is not set here.
void NSObject_MVLoginAPI::pickSubAccountWithName(const Self&, const Value& subUserName,
                                                 std::function<void()> success, Failed refused,
                                                 Failed transportFailed) {
  auto& store = session();
  Value body = Value::dict({{"username", text(store.userName())},
                            {"cpsId", text(store.chanelid())},
                            {"gid", text(store.gameID())},
                            {"xh", text(subUserName)},
                            {"login_device", text(store.phoneType())},
                            {"imeil", advertisingId()}});
  postForm(
      kMVAPIAddLoginLog, std::move(body),
      [success, refused](const Value& reply) {
        // Any positive value is an acceptance, unlike the SMS request, which demands exactly 1: a
        // reply with 2 succeeds here, and 0 is refused.
        if (field(reply, "a") > 0) {
          if (success) success();
        } else if (refused) {
          refused(message(reply, "b"));
        }
      },
      [transportFailed] {
        if (transportFailed) transportFailed(Value(kServerError));
      });
}

// Rebuilds the whole list with the given account last. From [["A","p1"],["B",""]], saving "B" with
// "p2" moves "p1" to the keychain, drops the old "B" and writes [["A",""],["B",""]], with "p2" in
// the keychain.
void NSObject_MVLoginAPI::userLoginInfoWriteToLocal(const Self&, const LoginResult& result) {
  if (!result.userName.isString()) return;
  const std::string name = result.userName.str();
  auto defaults = os::foundation::UserDefaults::standardUserDefaults();
  const Value stored = defaults->objectForKey(kSavedAccountsKey);
  std::vector<Value> entries;
  // A missing value, or one that is not a list, starts a new list with just this account.
  if (stored.isArray()) {
    for (const Value& entry : stored.items()) {
      // Malformed entries are not copied, so they disappear from the defaults with this save.
      if (!entry.isArray() || !entry[0].isString()) continue;
      const std::string entryName = entry[0].str();
      if (entryName == name) continue;  // every older entry of the name
      // A password an older build kept in clear moves to the keychain.
      if (entry[1].isString() && !entry[1].str().empty()) storePassword(entryName, entry[1]);
      // The pair keeps its shape, but the second place is blank so that no password goes back into
      // the defaults.
      entries.push_back(Value::array({Value(entryName), Value("")}));
    }
  }
  // A result without a text password also removes the one stored earlier for this name.
  storePassword(name, result.urserPwd);
  entries.push_back(Value::array({Value(name), Value("")}));
  // Written after the keychain steps: if the app stops before this point, the old list still holds
  // the clear passwords and the next save can move them again.
  defaults->setObject(Value::array(std::move(entries)), kSavedAccountsKey);
  defaults->synchronize();
}

// Returns the accounts in stored order, so the one saved last is at the end.
std::vector<NSObject_MVLoginAPI::SavedAccount> NSObject_MVLoginAPI::savedAccounts() {
  std::vector<SavedAccount> accounts;
  const Value stored =
      os::foundation::UserDefaults::standardUserDefaults()->objectForKey(kSavedAccountsKey);
  for (const Value& entry : stored.items()) {
    if (!entry.isArray() || !entry[0].isString()) continue;
    // The password is nil when the keychain gives none; the account is listed all the same.
    accounts.push_back({entry[0].str(), readPassword(entry[0].str())});
  }
  return accounts;
}

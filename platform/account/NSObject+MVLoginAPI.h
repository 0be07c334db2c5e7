// NSObject(MVLoginAPI): the platform's account requests, sent by any screen
// on itself (the sender is only an identity; nothing is kept of it).
//
// Each request builds a body from its arguments and the session store
// (ShareVale), posts it to the platform API base address plus its path
// through one of the two platform transports (scrambled: NetWorkManager;
// form: ROZSdpNetTool), tests one reply field and calls one block on the
// main queue. Every request returns at once.
//
//   reply test   a field compared as a 32-bit integer read from a text or a
//                number; a missing field (or a reply that is no JSON object)
//                counts as 0, so such a reply is a refusal with missing
//                fields.
//   refusal      the server's own message field, a text cut to
//                MVBaseResponse::kShownTextLength UTF-16 units as shown
//                ("服务器错误" when it is missing, empty or of another kind
//                than text or number, and for a reply that is no object),
//                and, for the logins and the notice, the code.
//   transport    never an error object: the fixed texts "服务器错误" or
//                "无法连接服务器" and, where the block takes a code, "501".
//                Every request whose answer the player waits for reaches
//                its caller this way, so a failure is shown.
//   reply fields a field of another kind than its model says (an object
//                where a text belongs) is missing: nothing stores its
//                description, and a missing field never erases a stored
//                value.
//
// Body values are texts; a session value that is missing goes out as "".
//
// Saved accounts: "MV_accounts" in the user defaults lists [name, ""] pairs,
// one per name, the most recently saved last; the password of each name is a
// keychain item (service "MV_accounts", account the name), never kept in the
// defaults and never logged.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "platform/account/GetNotice.h"
#include "platform/account/LoginResult.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/account/RegisterResult.h"
#include "platform/account/rzResult.h"

struct NSObject_MVLoginAPI {
  using Self = os::Object;
  // Failure with (message, code): code is the reply's own field or "501".
  using FailedWithCode = std::function<void(const os::Value& message, const os::Value& code)>;
  using Failed = std::function<void(const os::Value& message)>;
  using LoginSuccess = std::function<void(std::shared_ptr<LoginResult> result)>;
  using ReplySuccess = std::function<void(const os::Value& reply)>;

  static constexpr const char* kServerError = "服务器错误";
  static constexpr const char* kCannotConnect = "无法连接服务器";
  static constexpr const char* kTransportCode = "501";
  static constexpr const char* kCodeSent = "验证码已发送";
  static constexpr const char* kNoticeFailed = "获取失败";
  static constexpr const char* kRoleRefused = "信息错误";
  static constexpr const char* kHeartbeatLogFormat = "心跳返回 = %@";
  static constexpr const char* kSavedAccountsKey = "MV_accounts";
  static constexpr const char* kSavedAccountsKeychainService = "MV_accounts";

  // Purpose types of the SMS code.
  static constexpr const char* kSMSPhoneLogin = "8";
  static constexpr const char* kSMSBindPhone = "4";
  static constexpr const char* kSMSResetPassword = "5";
  static constexpr const char* kSMSUnbindPhone = "7";

  // --- the account requests -----------------------------------------------------------
  // The three logins succeed with "z" 1 and a reply naming the account ("b"
  // a text, not empty); a success naming none fails as the transport does.
  // "Login/telregister": keeps the reply's "tk" as the login token and "url"
  // as iosWapBoxUrl, each when the reply holds it as a text.
  static void doPhoneYzmLoginWithNumber(const Self& self, const os::Value& number,
                                        const os::Value& code, LoginSuccess success,
                                        FailedWithCode failed);
  // "Login/auto_login" with the stored user name and login token; keeps the
  // reply's "tk" when it holds one.
  static void doNoPwdLoginWithSuccess(const Self& self, LoginSuccess success,
                                      FailedWithCode failed);
  // "Sdkhome/yzm" (form): success hands back a response whose message is
  // "验证码已发送" and which has no code.
  static void getSdkCodeWithNumber(const Self& self, const os::Value& number, const os::Value& name,
                                   const os::Value& type,
                                   std::function<void(std::shared_ptr<MVBaseResponse>)> success,
                                   Failed failed);
  // "login/dologin": keeps the reply's "url" as iosWapBoxUrl.
  static void LonginWithUsername(const Self& self, const os::Value& userName,
                                 const os::Value& passWorld, LoginSuccess success,
                                 FailedWithCode failed);
  // "login/register".
  static void registerNewWithUsername(const Self& self, const os::Value& userName,
                                      const os::Value& passWorld,
                                      std::function<void(std::shared_ptr<RegisterResult>)> success,
                                      Failed failed);
  // "login/idcheck" for the session's user name.
  static void postRealNameToServerWithRealName(
      const Self& self, const os::Value& realName, const os::Value& userNumber,
      std::function<void(std::shared_ptr<rzResult>)> success, Failed failed);
  // "Sdkmsg/getmsg", tested on "code"; a refusal is ("获取失败", code).
  static void GetNoticeWithSuccess(const Self& self,
                                   std::function<void(std::shared_ptr<GetNotice>)> success,
                                   FailedWithCode failed);
  // "login/logout" for the session's user name, read now. Any reply clears
  // the stored user name, but only while it still holds the name sent: a
  // player who logged in again meanwhile keeps the new session. Reports
  // nothing.
  static void LonginOutSendToService(const Self& self);
  // "User/setRole" with the role dictionary ("roleId", "roleName",
  // "roleLevel", "zoneId", "zoneName", "ext").
  static void SetRoleInfoWithInfoDic(const Self& self, const os::Value& infoDic,
                                     std::function<void()> success, Failed failed);
  // "login/setTime": every reply is logged ("心跳返回 = %@"); only "z" equal
  // to -2 calls the stop block, with the reply's "b".
  static void doUploadUserOlineTimeBlock(const Self& self, Failed stopBlock);

  // --- requests of the login window's views -----------------------------------------
  // "login/oneRegister": a proposed account name (the reply's "b", a text);
  // refusals and transport failures call nothing (the form keeps its own
  // name field, and the player types one).
  static void getOneRegisterNameWithSuccess(const Self& self,
                                            std::function<void(const os::Value& name)> success);
  // "login/xiaohao": success(reply) when the reply's "data" holds at least
  // one usable entry (MVSubViewModel::usableEntries), else failed(reply
  // "msg"); a transport failure failed("服务器错误").
  static void getSubAccountsWithSuccess(const Self& self, ReplySuccess success, Failed failed);
  // "login/addxiaohao": success(reply) when "code" is 1, else failed(reply
  // "msg"); a transport failure failed("服务器错误"). done runs after every
  // answer and failure, before the other block (the chooser hides its
  // spinner there).
  static void addSubAccountWithName(const Self& self, const os::Value& name, ReplySuccess success,
                                    Failed failed, std::function<void()> done);
  // "Index/adddllog" (form) for the picked sub-account's username: success
  // when "a" is greater than 0; refusal(reply "b"); transport failure
  // transportFailed("服务器错误").
  static void pickSubAccountWithName(const Self& self, const os::Value& subUserName,
                                     std::function<void()> success, Failed refused,
                                     Failed transportFailed);

  // --- saved accounts -------------------------------------------------------------------
  // Saves the record's user name (last in the list, one entry per name) and
  // its password in the keychain (a record without a password removes the
  // saved one). A record without a user name saves nothing.
  static void userLoginInfoWriteToLocal(const Self& self, const LoginResult& result);
  struct SavedAccount {
    std::string name;
    os::Value password;  // from the keychain; nil when none
  };
  // The saved accounts in list order.
  static std::vector<SavedAccount> savedAccounts();
};

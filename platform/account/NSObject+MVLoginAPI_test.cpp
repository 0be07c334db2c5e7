/*
 * Sends the account requests to the scriptable server of AccountTest and checks the body that
 * arrived, the block that was called with its values, and what the session store holds afterwards.
 * Requests return at once, so a test sends, waits with waitFor for something a block, the log or
 * the store shows, and then reads its results. The blocks write to locals by reference, which
 * therefore have to outlive the answer. A scripted reply stands in front of the server's own
 * answer until resetScripts, so tests that mix the two depend on that order. The login tests share
 * LoginOutcome and its two block makers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "os/base/Log.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "platform/account/AccountTestSupport_test.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/net/SDPURLSessionManager.h"

namespace {

using os::Value;
using API = NSObject_MVLoginAPI;

const os::Object kSender;

// Collects what one login request reported. done separates "no answer yet" from a failure: done
// with succeeded false is a refusal or a transport failure. message and code stay nil after a
// success, and result stays empty after a failure, so a fresh outcome is needed for each request.
struct LoginOutcome {
  bool done = false;
  bool succeeded = false;
  std::shared_ptr<LoginResult> result;
  Value message;
  Value code;
};

// The block holds a reference to the outcome, so the outcome must stay in scope until the answer
// has come; the tests ensure this by waiting on done before leaving the scope.
API::LoginSuccess succeed(LoginOutcome& outcome) {
  return [&outcome](std::shared_ptr<LoginResult> result) {
    outcome.done = outcome.succeeded = true;
    outcome.result = std::move(result);
  };
}
// Leaves succeeded at its initial false instead of writing it. An outcome reused after a
// successful login would therefore still read as succeeded when the second login fails.
API::FailedWithCode fail(LoginOutcome& outcome) {
  return [&outcome](const Value& message, const Value& code) {
    outcome.done = true;
    outcome.message = message;
    outcome.code = code;
  };
}

// Returns the captured heartbeat lines in log order. The prefix is the part of kHeartbeatLogFormat
// before its placeholder, written out again here: if the format changes and this text does not, no
// line matches and the waits of the heartbeat test fail.
std::vector<std::string> heartbeatLines(const os::testing::LogCapture& log) {
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) {
    // rfind with start position 0 can match at the beginning of the line and nowhere else, so this
    // is a prefix test; a line that holds the words further in is not counted.
    if (line.rfind("心跳返回 = ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Adds two readers for what the server recorded. Both expect exactly one request to the path, so a
// test has to call them before it sends a second one there; tests that send several read
// apiRequestsTo directly and pick an entry.
class LoginAPITest : public AccountTest {
 protected:
  // The body the stand-in decoded of the only request to the path.
  Value onlyBody(const char* apiPath, PlatformAPIServer::Format format) {
    const auto seen = server_.apiRequestsTo(apiPath);
    EXPECT_EQ(seen.size(), 1u) << apiPath;
    // The count check above does not end the function, because the ASSERT macros need a function
    // that returns void. Without this return, a request that never arrived would make the next
    // line index an empty vector.
    if (seen.empty()) return Value();
    EXPECT_EQ(seen[0].format, format) << apiPath;
    return seen[0].parameters;
  }
  // The raw form body of the only request to the path.
  std::string onlyFormBody(const char* apiPath) {
    // Looks requests up by the full route, not the bare API path, because this reads the bytes as
    // sent. That shows the order and escaping of the pairs, which a comparison of decoded
    // dictionaries cannot see.
    const auto seen = server_.requestsTo(PlatformAPIServer::route(apiPath));
    EXPECT_EQ(seen.size(), 1u) << apiPath;
    if (seen.empty()) return std::string();
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded") << apiPath;
    return seen[0].body;
  }
};

// --- logins -------------------------------------------------------------------------

TEST_F(LoginAPITest, PasswordLoginSendsItsBodyAndKeepsTheBoxAddress) {
  // The password contains "&", the character that separates pairs in a form body. Finding it whole
  // in the decoded "b" and again in the result shows that it is neither split nor escaped on the
  // way.
  server_.addAccount(account("player01", "pw&123456"));
  // A token is stored beforehand so that the last check can notice both an overwritten and an
  // erased one; with an empty store, erasing would go unseen.
  store().setLoginToken("tk-old");
  LoginOutcome outcome;
  API::LonginWithUsername(kSender, "player01", "pw&123456", succeed(outcome), fail(outcome));
  ASSERT_TRUE(waitFor([&] { return outcome.done; }));
  ASSERT_TRUE(outcome.succeeded);

  // Compares the whole dictionary, so an extra key fails the test just as a missing or changed one
  // does. Adding a field to the request means adding it here too.
  EXPECT_EQ(onlyBody("login/dologin", PlatformAPIServer::Format::Scrambled),
            Value::dict({{"z", "player01"},
                         {"b", "pw&123456"},
                         {"c", "3"},
                         {"d", "10086"},
                         {"e", adId()},
                         {"f", "102"},
                         {"x", "1001"}}));
  const auto& result = *outcome.result;
  EXPECT_EQ(result.code, Value(1));
  EXPECT_EQ(result.mesage, Value("登录成功"));
  EXPECT_EQ(result.userName, Value("player01"));
  EXPECT_EQ(result.urserPwd, Value("pw&123456"));
  EXPECT_EQ(result.rz, Value("0"));
  EXPECT_FALSE(result.isMustRZ);
  EXPECT_EQ(store().iosWapBoxUrl, Value(server_.baseURL() + "vexdock/welcome/box"));
  EXPECT_EQ(store().loginToken(), Value("tk-old")) << "the password login keeps no token";
}

// Runs the two steps in the order a player does: asking for a code makes the server create one for
// the number, the test reads that code back from the server, and the login sends it. The login
// request carries the phone number but no account name, so "player02" in the result can only come
// from the reply.
TEST_F(LoginAPITest, PhoneLoginTakesTheCodeSentForTypeEightAndKeepsTokenAndBoxAddress) {
  server_.addAccount(account("player02", "secret", "13912345678"));
  bool sent = false;
  std::shared_ptr<MVBaseResponse> sentReply;
  // Both blocks set sent, so a refusal ends the wait too and is then caught by the check on
  // sentReply, which the success block alone fills.
  API::getSdkCodeWithNumber(
      kSender, "13912345678", "", API::kSMSPhoneLogin,
      [&](std::shared_ptr<MVBaseResponse> reply) {
        sent = true;
        sentReply = std::move(reply);
      },
      [&](const Value&) { sent = true; });
  ASSERT_TRUE(waitFor([&] { return sent; }));
  ASSERT_TRUE(sentReply);
  EXPECT_EQ(onlyBody("Sdkhome/yzm", PlatformAPIServer::Format::Form),
            Value::dict({{"sj", "13912345678"}, {"username", ""}, {"type", "8"}}));
  // The raw body has its pairs in alphabetical order of the keys, not in the order of the
  // dictionary above, and the empty name still goes out as "username=" instead of being dropped.
  EXPECT_EQ(onlyFormBody("Sdkhome/yzm"), "sj=13912345678&type=8&username=");
  const auto code = server_.smsCode("13912345678");
  ASSERT_TRUE(code);

  LoginOutcome outcome;
  API::doPhoneYzmLoginWithNumber(kSender, "13912345678", *code, succeed(outcome), fail(outcome));
  ASSERT_TRUE(waitFor([&] { return outcome.done; }));
  ASSERT_TRUE(outcome.succeeded) << os::describe(outcome.message);
  EXPECT_EQ(onlyBody("Login/telregister", PlatformAPIServer::Format::Scrambled),
            Value::dict({{"z", "13912345678"},
                         {"c", "3"},
                         {"d", "10086"},
                         {"e", adId()},
                         {"f", "102"},
                         {"x", "1001"},
                         {"h", "16.4"},
                         {"i", *code}}));
  EXPECT_EQ(outcome.result->userName, Value("player02"));
  EXPECT_EQ(store().loginToken(), Value(server_.loginToken("player02")));
  EXPECT_FALSE(store().iosWapBoxUrl.isNil());
}

// The password login comes first because it makes the server issue a token. That login stores no
// token itself, so the test copies the issued one into the store by hand before the token login
// can send it.
TEST_F(LoginAPITest, TokenLoginSendsTheStoredNameAndTokenAndKeepsTheNewToken) {
  server_.addAccount(account("player03", "pw"));
  LoginOutcome first;
  API::LonginWithUsername(kSender, "player03", "pw", succeed(first), fail(first));
  ASSERT_TRUE(waitFor([&] { return first.done; }));
  const std::string issued = server_.loginToken("player03");
  store().setUserName("player03");
  store().setLoginToken(Value(issued));

  LoginOutcome outcome;
  API::doNoPwdLoginWithSuccess(kSender, succeed(outcome), fail(outcome));
  ASSERT_TRUE(waitFor([&] { return outcome.done; }));
  ASSERT_TRUE(outcome.succeeded);
  EXPECT_EQ(onlyBody("Login/auto_login", PlatformAPIServer::Format::Scrambled),
            Value::dict({{"z", "player03"},
                         {"b", ""},
                         {"c", "3"},
                         {"d", "10086"},
                         {"e", adId()},
                         {"f", "102"},
                         {"x", "1001"},
                         {"tk", Value(issued)}}));
  // The server changes the token on each token login as seen here, so the stored one must follow:
  // had the request kept the old value, the next line would find "issued" in the store and fail.
  EXPECT_NE(server_.loginToken("player03"), issued);
  EXPECT_EQ(store().loginToken(), Value(server_.loginToken("player03")));
}

// The reply test of the three logins: "z" read as a 32-bit integer from text
// or number; a refusal passes "x" and "z" unchanged; a transport failure
// gives the fixed text and "501".
TEST_F(LoginAPITest, LoginReplyTestsAndFailures) {
  // One login under test. The text for a failed transport belongs to the request, not to the
  // transport: the token login reports kCannotConnect where the other two report kServerError,
  // although the code is "501" for all three.
  struct Login {
    const char* path;
    const char* transportText;
    std::function<void(LoginOutcome&)> send;
  };
  const std::vector<Login> logins = {
      {"login/dologin", API::kServerError,
       [](LoginOutcome& o) { API::LonginWithUsername(kSender, "n", "p", succeed(o), fail(o)); }},
      {"Login/telregister", API::kServerError,
       [](LoginOutcome& o) {
         API::doPhoneYzmLoginWithNumber(kSender, "139", "1234", succeed(o), fail(o));
       }},
      {"Login/auto_login", API::kCannotConnect,
       [](LoginOutcome& o) { API::doNoPwdLoginWithSuccess(kSender, succeed(o), fail(o)); }},
  };
  struct Case {
    const char* name;
    Value reply;  // nil: the connection is closed without an answer
    bool succeeds;
    Value message;  // of a refusal; a reply that cannot be read fails as
    Value code;     // the transport does (both nil here)
    bool unreadable = false;
  };
  // "missing z" is refused because the absent field counts as 0, yet the code handed over is nil
  // and not 0: the field is passed as found. "number 2" is refused since 2 is not 1, and with no
  // "x" it gets the fixed text while its code stays the number 2. A list is readable but is no
  // object, so it gives the fixed text without a code; a bare 1 counts as unreadable and gives the
  // transport's text with "501".
  const std::vector<Case> cases = {
      {"text 1", Value::dict({{"z", "1"}, {"x", "ok"}, {"b", "n"}}), true, Value(), Value()},
      {"number 1", Value::dict({{"z", 1}, {"b", "n"}}), true, Value(), Value()},
      {"missing z", Value::dict({{"x", "请重试"}}), false, Value("请重试"), Value()},
      {"server code", Value::dict({{"z", "-3"}, {"x", "账号已冻结"}}), false, Value("账号已冻结"),
       Value("-3")},
      {"number 2", Value::dict({{"z", 2}}), false, Value(API::kServerError), Value(2)},
      {"no object", Value::array({1, 2}), false, Value(API::kServerError), Value()},
      {"bare value", Value(1), false, Value(), Value(), true},
  };
  for (const auto& login : logins) {
    for (const auto& c : cases) {
      // Drops the script of the round before, so that each of the seven replies is tried against
      // each login by itself.
      server_.resetScripts();
      server_.reply(PlatformAPIServer::route(login.path), c.reply);
      LoginOutcome outcome;
      login.send(outcome);
      ASSERT_TRUE(waitFor([&] { return outcome.done; })) << login.path << " " << c.name;
      EXPECT_EQ(outcome.succeeded, c.succeeds) << login.path << " " << c.name;
      if (c.succeeds) continue;
      EXPECT_EQ(outcome.message, c.unreadable ? Value(login.transportText) : c.message)
          << login.path << " " << c.name;
      EXPECT_EQ(outcome.code, c.unreadable ? Value("501") : c.code) << login.path << " " << c.name;
    }
    server_.resetScripts();
    // Has to follow the reset, and the request needs a new outcome: the last case of the inner
    // loop already failed with the same text and code, so old values would pass these checks
    // unnoticed.
    refuseConnections(login.path);
    LoginOutcome outcome;
    login.send(outcome);
    ASSERT_TRUE(waitFor([&] { return outcome.done; })) << login.path;
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.message, Value(login.transportText)) << login.path;
    EXPECT_EQ(outcome.code, Value("501")) << login.path;
  }
  // A 500 answer with a body that decodes to nothing fails as the
  // transport does.
  server_.resetScripts();
  server_.replyRaw(PlatformAPIServer::route("login/dologin"), "<html>oops</html>", 500);
  LoginOutcome garbage;
  // Entry 0 is the password login, whose path is the one scripted just above; reordering the list
  // of logins would send this request to a path without that script.
  logins[0].send(garbage);
  ASSERT_TRUE(waitFor([&] { return garbage.done; }));
  EXPECT_FALSE(garbage.succeeded);
  EXPECT_EQ(garbage.message, Value(API::kServerError));
  EXPECT_EQ(garbage.code, Value("501"));
}

// Uses the server's own answers instead of scripts. The three requests are under way together,
// each with its own outcome, and the wait ends when all have answered, so no order among the
// answers is assumed. The codes are compared as numbers, 0 and -1, because they are passed on in
// the kind the reply used.
TEST_F(LoginAPITest, StandInRefusalsCarryTheServersCodes) {
  server_.addAccount(account("player04", "right"));
  LoginOutcome wrong;
  API::LonginWithUsername(kSender, "player04", "wrong", succeed(wrong), fail(wrong));
  LoginOutcome unknown;
  API::LonginWithUsername(kSender, "nobody", "x", succeed(unknown), fail(unknown));
  LoginOutcome badCode;
  API::doPhoneYzmLoginWithNumber(kSender, "13900000000", "000000", succeed(badCode), fail(badCode));
  ASSERT_TRUE(waitFor([&] { return wrong.done && unknown.done && badCode.done; }));
  EXPECT_EQ(wrong.message, Value("密码错误"));
  EXPECT_EQ(wrong.code, Value(0));
  EXPECT_EQ(unknown.code, Value(-1));
  EXPECT_EQ(badCode.message, Value("验证码错误"));
}

// --- SMS code, registration, real-name check ------------------------------------------

TEST_F(LoginAPITest, SMSCodeSuccessHasTheFixedMessageAndNoCode) {
  struct Case {
    const char* name;
    Value reply;
    bool succeeds;
    Value message;
  };
  // "text 1" carries a message of its own in "b", yet the fixed text is expected: on success the
  // server's wording is ignored. "missing a" includes "z" 1 to show that the field tested here is
  // "a"; a test on "z", as the logins do, would accept it.
  const std::vector<Case> cases = {
      {"text 1", Value::dict({{"a", "1"}, {"b", "随便写的"}}), true, Value(API::kCodeSent)},
      {"number 1", Value::dict({{"a", 1}}), true, Value(API::kCodeSent)},
      {"refused", Value::dict({{"a", 0}, {"b", "发送太频繁"}}), false, Value("发送太频繁")},
      {"missing a", Value::dict({{"z", 1}, {"b", "x"}}), false, Value("x")},
      {"no object", Value::array({}), false, Value(API::kServerError)},
      {"transport", Value(), false, Value(API::kServerError)},
  };
  for (const auto& c : cases) {
    server_.resetScripts();
    // In this table a nil reply stands for the transport case: there is nothing to script, and the
    // connection is refused instead.
    if (c.reply.isNil()) {
      refuseConnections("Sdkhome/yzm");
    } else {
      server_.reply(PlatformAPIServer::route("Sdkhome/yzm"), c.reply);
    }
    bool done = false;
    std::shared_ptr<MVBaseResponse> response;
    Value message;
    API::getSdkCodeWithNumber(
        kSender, "13912345678", "", "8",
        [&](std::shared_ptr<MVBaseResponse> r) {
          done = true;
          response = std::move(r);
        },
        [&](const Value& m) {
          done = true;
          message = m;
        });
    ASSERT_TRUE(waitFor([&] { return done; })) << c.name;
    // The response pointer doubles as the success flag. It is declared inside the loop, so a
    // success in one case cannot leak into the next.
    EXPECT_EQ(static_cast<bool>(response), c.succeeds) << c.name;
    if (response) {
      EXPECT_EQ(response->mesage, c.message) << c.name;
      EXPECT_TRUE(response->code.isNil()) << c.name;
    } else {
      EXPECT_EQ(message, c.message) << c.name;
    }
  }
}

// Here the number is empty and the account name takes its place. The server finds the phone from
// the account: the code is recorded under 13700000005, a number the request never contained.
TEST_F(LoginAPITest, UnbindingAsksForTheCodeOfTheSessionsAccount) {
  server_.addAccount(account("player05", "pw", "13700000005"));
  store().setUserName("player05");
  bool done = false;
  API::getSdkCodeWithNumber(
      kSender, "", store().userName(), API::kSMSUnbindPhone,
      [&](std::shared_ptr<MVBaseResponse>) { done = true; }, [&](const Value&) { done = true; });
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(onlyBody("Sdkhome/yzm", PlatformAPIServer::Format::Form),
            Value::dict({{"sj", ""}, {"username", "player05"}, {"type", "7"}}));
  EXPECT_EQ(onlyFormBody("Sdkhome/yzm"), "sj=&type=7&username=player05");
  EXPECT_TRUE(server_.smsCode("13700000005"));
}

// One pair of blocks serves three requests sent one after another. The counter tells which answer
// is awaited, and registered and message keep their values between steps, so each step has to
// expect another message than the one before: first "用户名已存在", then the transport's text.
TEST_F(LoginAPITest, RegistrationSendsItsBodyAndRefusalsCarryTheReplysD) {
  std::shared_ptr<RegisterResult> registered;
  Value message;
  int answers = 0;
  auto ok = [&](std::shared_ptr<RegisterResult> r) {
    ++answers;
    registered = std::move(r);
  };
  auto refused = [&](const Value& m) {
    ++answers;
    message = m;
  };
  API::registerNewWithUsername(kSender, "newbie", "pw1234", ok, refused);
  ASSERT_TRUE(waitFor([&] { return answers == 1; }));
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->userName, Value("newbie"));
  EXPECT_EQ(registered->userPwd, Value("pw1234"));
  EXPECT_EQ(registered->mesage, Value("注册成功"));
  EXPECT_TRUE(registered->sign.isNil());
  // Read before the second registration goes out, since onlyBody accepts exactly one request to
  // the path.
  EXPECT_EQ(onlyBody("login/register", PlatformAPIServer::Format::Scrambled),
            Value::dict({{"z", "newbie"},
                         {"b", "pw1234"},
                         {"c", "3"},
                         {"d", "10086"},
                         {"e", adId()},
                         {"f", "102"},
                         {"x", "1001"},
                         {"h", "16.4"}}));
  ASSERT_TRUE(server_.account("newbie"));

  API::registerNewWithUsername(kSender, "newbie", "other", ok, refused);
  ASSERT_TRUE(waitFor([&] { return answers == 2; }));
  EXPECT_EQ(message, Value("用户名已存在"));

  refuseConnections("login/register");
  API::registerNewWithUsername(kSender, "third", "pw", ok, refused);
  ASSERT_TRUE(waitFor([&] { return answers == 3; }));
  EXPECT_EQ(message, Value(API::kServerError));
}

// The account starts with rz "1" and the real-name demand set. A five-digit number is refused
// first, then one of eighteen characters ending in X is accepted, and the account is read back
// from the server to see that the check changed it.
TEST_F(LoginAPITest, RealNameCheckForTheSessionsAccount) {
  PlatformAPIServer::Account player = account("player06", "pw");
  player.rz = "1";
  player.mustRealName = true;
  server_.addAccount(player);
  store().setUserName("player06");
  std::shared_ptr<rzResult> checked;
  Value message;
  int answers = 0;
  auto ok = [&](std::shared_ptr<rzResult> r) {
    ++answers;
    checked = std::move(r);
  };
  auto refused = [&](const Value& m) {
    ++answers;
    message = m;
  };
  API::postRealNameToServerWithRealName(kSender, "张三", "12345", ok, refused);
  ASSERT_TRUE(waitFor([&] { return answers == 1; }));
  EXPECT_EQ(message, Value("身份证信息有误"));
  EXPECT_EQ(onlyBody("login/idcheck", PlatformAPIServer::Format::Scrambled),
            Value::dict({{"id", "12345"}, {"r", "张三"}, {"i", "player06"}, {"g", "10086"}}));

  API::postRealNameToServerWithRealName(kSender, "张三", "11010519491231002X", ok, refused);
  ASSERT_TRUE(waitFor([&] { return answers == 2; }));
  ASSERT_TRUE(checked);
  EXPECT_FALSE(checked->isMustRZ);
  // Two separate values with opposite contents after an accepted check: the reply's rzStatus reads
  // "1", while the account's rz on the server goes from "1" to "0". They must not be compared with
  // each other.
  EXPECT_EQ(checked->rzStatus, Value("1"));
  EXPECT_EQ(server_.account("player06")->rz, "0");
}

// --- notice, logout, role report, heartbeat --------------------------------------------

TEST_F(LoginAPITest, NoticeIsTestedOnCodeAndAMissingStatusReadsNull) {
  store().setUserName("player07");
  struct Case {
    const char* name;
    Value reply;
    bool succeeds;
    std::string status;
    Value code;  // of a refusal
  };
  // A success is judged on "code", as the number 1 or the text "1"; "z" 1 alone is refused, with a
  // nil code because "code" is absent. A notice without a status is still delivered, with the
  // status as the text "(null)" and not an empty one. The refusals send "msg", which never reaches
  // the caller: the message is always the fixed kNoticeFailed.
  const std::vector<Case> cases = {
      {"status 1",
       Value::dict(
           {{"code", 1}, {"data", Value::dict({{"content", "c"}, {"status", 1}, {"id", "9"}})}}),
       true, "1", Value()},
      {"no status",
       Value::dict({{"code", "1"}, {"data", Value::dict({{"content", "c"}, {"id", "9"}})}}), true,
       "(null)", Value()},
      {"z is not code", Value::dict({{"z", 1}, {"msg", "m"}}), false, "", Value()},
      {"refused", Value::dict({{"code", 0}, {"msg", "m"}}), false, "", Value(0)},
  };
  for (const auto& c : cases) {
    server_.resetScripts();
    server_.reply(PlatformAPIServer::route("Sdkmsg/getmsg"), c.reply);
    bool done = false;
    std::shared_ptr<GetNotice> notice;
    Value message, code;
    API::GetNoticeWithSuccess(
        kSender,
        [&](std::shared_ptr<GetNotice> n) {
          done = true;
          notice = std::move(n);
        },
        [&](const Value& m, const Value& k) {
          done = true;
          message = m;
          code = k;
        });
    ASSERT_TRUE(waitFor([&] { return done; })) << c.name;
    ASSERT_EQ(static_cast<bool>(notice), c.succeeds) << c.name;
    if (notice) {
      EXPECT_EQ(notice->status, c.status) << c.name;
      EXPECT_EQ(notice->content, Value("c"));
      EXPECT_EQ(notice->noticeId, Value("9"));
    } else {
      EXPECT_EQ(message, Value(API::kNoticeFailed)) << c.name;
      EXPECT_EQ(code, c.code) << c.name;
    }
  }
  const auto seen = server_.apiRequestsTo("Sdkmsg/getmsg");
  ASSERT_FALSE(seen.empty());
  // Four requests have gone to this path by now, so onlyBody cannot be used. The first entry is
  // enough because the session's name does not change between the cases.
  EXPECT_EQ(seen[0].parameters, Value::dict({{"z", "player07"}, {"b", "102"}, {"c", "10086"}}));

  server_.resetScripts();
  refuseConnections("Sdkmsg/getmsg");
  Value message, code;
  API::GetNoticeWithSuccess(
      kSender, [](std::shared_ptr<GetNotice>) {},
      [&](const Value& m, const Value& k) {
        message = m;
        code = k;
      });
  // The success block does nothing, so a wrong success would leave message nil and fail here as a
  // wait that never ends well.
  ASSERT_TRUE(waitFor([&] { return !message.isNil(); }));
  EXPECT_EQ(message, Value(API::kServerError));
  EXPECT_EQ(code, Value("501"));
}

// Covers three endings of a logout in sequence: the name changed while the request was travelling,
// the name unchanged with a reply, and no reply. The request has no blocks, so its end must be
// seen from outside, through the network layer's notification or the store itself.
TEST_F(LoginAPITest, LogoutClearsTheUserNameOnlyWhileItHoldsTheNameSent) {
  store().setUserName("player08");
  // Holding the answer back makes the race repeatable: the request reaches the server with
  // "player08", the store is switched to "player09", and only then is the reply let go.
  server_.hold("login/logout");
  API::LonginOutSendToService(kSender);
  ASSERT_TRUE(waitFor([&] { return server_.apiRequestCount("login/logout") == 1; }));
  EXPECT_EQ(onlyBody("login/logout", PlatformAPIServer::Format::Scrambled),
            Value::dict({{"z", "player08"},
                         {"b", "3"},
                         {"c", "10086"},
                         {"e", "102"},
                         {"f", "1001"},
                         {"h", "16.4"},
                         {"d", adId()}}));
  // The client's completion has run once the network layer announces the
  // task's end (posted after the completion handler).
  int completed = 0;
  // Registered while the answer is still held, so the first logout cannot finish uncounted. The
  // counter is needed where the name is expected to stay: an unchanged store looks the same before
  // and after the request ends.
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      SDPNetworkingTaskDidCompleteNotification, nullptr, nullptr,
      [&completed](const os::foundation::Notification&) { ++completed; });
  // A new login while the logout travels keeps its session.
  store().setUserName("player09");
  server_.release("login/logout");
  ASSERT_TRUE(waitFor([&] { return completed == 1; }));
  EXPECT_EQ(store().userName(), Value("player09"));

  // Any reply, a refusal too, clears the name that was sent.
  server_.reply(PlatformAPIServer::route("login/logout"), Value::dict({{"z", 0}}));
  API::LonginOutSendToService(kSender);
  // The cleared name reads as an empty text, not nil. This wait needs no counter, because the
  // change of the store is itself the sign that the reply was handled.
  ASSERT_TRUE(waitFor([&] { return store().userName() == Value(""); }));

  // No answer: the name stays.
  store().setUserName("player10");
  refuseConnections("login/logout");
  API::LonginOutSendToService(kSender);
  // The count runs over the whole test: the held logout was 1, the refused one is 2, and this one
  // without an answer is 3. Waiting for 2 could end before this request has finished.
  ASSERT_TRUE(waitFor([&] { return completed == 3; }));
  EXPECT_EQ(store().userName(), Value("player10"));
}

TEST_F(LoginAPITest, RoleReportSendsTheRoleAndIsTestedOnCode) {
  server_.addAccount(account("player11", "pw"));
  store().setUserName("player11");
  store().setSubUserName("player11_7");
  // The keys of this dictionary are not the ones that go out: roleId, roleName, roleLevel, zoneId
  // and zoneName become "c", "d", "e", "f" and "x", and ext becomes "h", sent even when empty. The
  // sub-account name set above travels as "xh".
  const Value role = Value::dict({{"roleId", "r1"},
                                  {"roleName", "勇者"},
                                  {"roleLevel", "30"},
                                  {"zoneId", "z1"},
                                  {"zoneName", "一区"},
                                  {"ext", ""}});
  int answers = 0;
  bool accepted = false;
  Value message;
  auto ok = [&] {
    ++answers;
    accepted = true;
  };
  auto refused = [&](const Value& m) {
    ++answers;
    message = m;
  };
  API::SetRoleInfoWithInfoDic(kSender, role, ok, refused);
  ASSERT_TRUE(waitFor([&] { return answers == 1; }));
  EXPECT_TRUE(accepted);
  EXPECT_EQ(onlyBody("User/setRole", PlatformAPIServer::Format::Scrambled),
            Value::dict({{"z", "player11"},
                         {"b", "10086"},
                         {"c", "r1"},
                         {"d", "勇者"},
                         {"e", "30"},
                         {"f", "z1"},
                         {"x", "一区"},
                         {"h", ""},
                         {"i", "1001"},
                         {"xh", "player11_7"}}));

  // A reply that would satisfy the logins: without "code" the tested value counts as 0, so it is a
  // refusal, and having no message it gets the request's fixed text. accepted is still true from
  // the first step, so the message is what proves the refusal.
  server_.reply(PlatformAPIServer::route("User/setRole"), Value::dict({{"z", 1}}));
  API::SetRoleInfoWithInfoDic(kSender, role, ok, refused);
  ASSERT_TRUE(waitFor([&] { return answers == 2; }));
  EXPECT_EQ(message, Value(API::kRoleRefused));

  refuseConnections("User/setRole");
  API::SetRoleInfoWithInfoDic(kSender, role, ok, refused);
  ASSERT_TRUE(waitFor([&] { return answers == 3; }));
  EXPECT_EQ(message, Value(API::kServerError));
}

// Most cases expect that the stop block is not called, which cannot be waited for directly. The
// log line that each reply produces serves as the sign that the reply has arrived; after it the
// queue is run until idle and the calls are counted.
TEST_F(LoginAPITest, HeartbeatStopsOnlyOnMinusTwoAndLogsEveryReply) {
  store().setUserName("player12");
  struct Case {
    Value z;
    bool stops;
  };
  // -1 and 0 sit next to the stop value to show that the test is equality with -2 and not "below
  // zero" or "not 1". The value counts in both kinds, text and number, and a missing field reads
  // as 0 and lets play go on.
  const std::vector<Case> cases = {{Value(1), false},   {Value(0), false}, {Value(-1), false},
                                   {Value("-2"), true}, {Value(-2), true}, {Value(), false}};
  os::testing::LogCapture log;
  std::size_t sent = 0;
  for (const auto& c : cases) {
    // The reply is built as a list of pairs so that a nil "z" is left out altogether, rather than
    // sent as a field with no value.
    std::vector<std::pair<std::string, Value>> reply = {{"b", "今日已满"}};
    if (!c.z.isNil()) reply.emplace_back("z", c.z);
    server_.reply(PlatformAPIServer::route("login/setTime"), Value::dict(reply));
    int stops = 0;
    Value message;
    API::doUploadUserOlineTimeBlock(kSender, [&](const Value& m) {
      ++stops;
      message = m;
    });
    ++sent;
    // The log capture lives across all cases, so the lines add up: the third heartbeat is answered
    // when there are three of them.
    ASSERT_TRUE(waitFor([&] { return heartbeatLines(log).size() == sent; }));
    // The line may appear before the stop block has run. Draining the queue lets a late or
    // repeated call be counted, and keeps it from touching stops and message after this round's
    // locals are gone.
    os::testing::runUntilIdle();
    EXPECT_EQ(stops, c.stops ? 1 : 0) << os::describe(c.z);
    if (c.stops) {
      EXPECT_EQ(message, Value("今日已满"));
    }
  }
  EXPECT_NE(heartbeatLines(log)[0].find("z = 1"), std::string::npos) << heartbeatLines(log)[0];
  EXPECT_EQ(server_.apiRequestsTo("login/setTime")[0].parameters,
            Value::dict({{"n", "player12"}, {"g", "10086"}}));

  // The stand-in's own answer once the day's time is used up.
  server_.resetScripts();
  // The same account name as in the session, now marked as out of play time, so that the server
  // itself and not a script produces the stopping reply. The wait checks that a message came, not
  // its wording.
  PlatformAPIServer::Account player = account("player12", "pw");
  player.playTimeUsedUp = true;
  server_.addAccount(player);
  Value message;
  API::doUploadUserOlineTimeBlock(kSender, [&](const Value& m) { message = m; });
  ASSERT_TRUE(waitFor([&] { return !message.isNil(); }));
}

// --- the login window's view requests --------------------------------------------------

TEST_F(LoginAPITest, NameProposalAndSubAccountRequests) {
  server_.proposeNames({"mv_first"});
  Value proposed;
  API::getOneRegisterNameWithSuccess(kSender, [&](const Value& name) { proposed = name; });
  // This request has no failure block, so a refusal or a transport failure would show up as a wait
  // that fails and nothing else.
  ASSERT_TRUE(waitFor([&] { return !proposed.isNil(); }));
  EXPECT_EQ(proposed, Value("mv_first"));
  EXPECT_EQ(onlyBody("login/oneRegister", PlatformAPIServer::Format::Scrambled),
            Value::dict({{"z", "1001"}}));

  server_.addAccount(account("player13", "pw"));
  store().setUserName("player13");
  server_.setHeadImage("http://127.0.0.1/head.png");
  // An empty list is a refusal with the server's "msg".
  Value refusal;
  // The player has no sub-account yet, so the list is empty and this counts as a refusal. This
  // step has to come before the one that adds a sub-account below.
  API::getSubAccountsWithSuccess(
      kSender, [](const Value&) { FAIL(); }, [&](const Value& m) { refusal = m; });
  ASSERT_TRUE(waitFor([&] { return !refusal.isNil(); }));
  EXPECT_EQ(refusal, Value("暂无小号，请添加"));
  EXPECT_EQ(
      onlyBody("login/xiaohao", PlatformAPIServer::Format::Scrambled),
      Value::dict({{"z", "player13"}, {"c", "10086"}, {"e", "102"}, {"f", "1001"}, {"t", "ios"}}));

  // Counts the calls of the done block for the rest of the test: 1 after this request, and 2 after
  // the failing one further down, where the failure block relies on that number.
  int done = 0;
  Value added;
  API::addSubAccountWithName(
      kSender, "小号一", [&](const Value& reply) { added = reply; }, [](const Value&) { FAIL(); },
      [&] { ++done; });
  ASSERT_TRUE(waitFor([&] { return done == 1; }));
  ASSERT_EQ(added["data"].count(), 1u);
  // Taken from the reply to the add request and used for the picks below, since the picked
  // sub-account must be one the server knows.
  const Value sub = added["data"][0];
  EXPECT_EQ(sub["nickname"], Value("小号一"));
  EXPECT_EQ(onlyBody("login/addxiaohao", PlatformAPIServer::Format::Scrambled),
            Value::dict({{"z", "player13"},
                         {"c", "10086"},
                         {"e", "102"},
                         {"f", "1001"},
                         {"x", "小号一"},
                         {"t", "ios"}}));

  Value list;
  API::getSubAccountsWithSuccess(
      kSender, [&](const Value& reply) { list = reply; }, [](const Value&) { FAIL(); });
  ASSERT_TRUE(waitFor([&] { return !list.isNil(); }));
  EXPECT_EQ(list["headimage"], Value("http://127.0.0.1/head.png"));

  // Pick: "a" > 0 accepts; a refusal carries "b"; no answer "服务器错误".
  int picked = 0;
  // A refusal and a transport failure arrive through different blocks here, so they go into
  // separate variables; with a single one the test could not tell which block was called.
  Value refusedWith, transportWith;
  auto pick = [&](const Value& name) {
    API::pickSubAccountWithName(
        kSender, name, [&] { ++picked; }, [&](const Value& m) { refusedWith = m; },
        [&](const Value& m) { transportWith = m; });
  };
  pick(sub["username"]);
  ASSERT_TRUE(waitFor([&] { return picked == 1; }));
  const auto pickBody = server_.apiRequestsTo("Index/adddllog");
  ASSERT_EQ(pickBody.size(), 1u);
  EXPECT_EQ(pickBody[0].format, PlatformAPIServer::Format::Form);
  EXPECT_EQ(pickBody[0].parameters, Value::dict({{"username", "player13"},
                                                 {"cpsId", "102"},
                                                 {"gid", "10086"},
                                                 {"xh", sub["username"]},
                                                 {"login_device", "3"},
                                                 {"imeil", adId()}}));
  // The raw body again has its keys in alphabetical order. The two values are joined in without
  // escaping, so this comparison holds only while they contain no character that form encoding
  // would change.
  EXPECT_EQ(server_.requestsTo(PlatformAPIServer::route("Index/adddllog"))[0].body,
            "cpsId=102&gid=10086&imeil=" + adId().str() +
                "&login_device=3&username=player13&xh=" + sub["username"].str());
  EXPECT_EQ(server_.account("player13")->lastSubAccount, sub["username"].str());
  // 2 instead of 1 separates "greater than 0" from "equal to 1", and sending it as text covers the
  // other kind.
  server_.reply(PlatformAPIServer::route("Index/adddllog"), Value::dict({{"a", "2"}}));
  pick(sub["username"]);
  ASSERT_TRUE(waitFor([&] { return picked == 2; }));
  // Without this the scripted acceptance would answer for "nobody" as well, and the server's own
  // refusal would never be seen.
  server_.resetScripts();
  pick("nobody");
  ASSERT_TRUE(waitFor([&] { return !refusedWith.isNil(); }));
  EXPECT_EQ(refusedWith, Value("小号不存在"));
  refuseConnections("Index/adddllog");
  pick(sub["username"]);
  ASSERT_TRUE(waitFor([&] { return !transportWith.isNil(); }));
  EXPECT_EQ(transportWith, Value(API::kServerError));

  // Adding or listing without an answer ends the wait and says so.
  refuseConnections("login/addxiaohao");
  Value addFailed;
  API::addSubAccountWithName(
      kSender, "x", [](const Value&) { FAIL(); },
      [&](const Value& m) {
        // Checked inside the block, because the order is the point: done has to have risen from 1
        // to 2 before the failure is reported. Checking after the wait would pass in either order.
        EXPECT_EQ(done, 2) << "the wait ends first";
        addFailed = m;
      },
      [&] { ++done; });
  ASSERT_TRUE(waitFor([&] { return !addFailed.isNil(); }));
  EXPECT_EQ(addFailed, Value(API::kServerError));
  refuseConnections("login/xiaohao");
  Value listFailed;
  API::getSubAccountsWithSuccess(
      kSender, [](const Value&) { FAIL(); }, [&](const Value& m) { listFailed = m; });
  ASSERT_TRUE(waitFor([&] { return !listFailed.isNil(); }));
  EXPECT_EQ(listFailed, Value(API::kServerError));
}

// --- replies of the wrong kind -------------------------------------------------------------

// Every refusal hands its caller the server's message as shown: a text cut
// to 256 UTF-16 units and "…", a value of another kind as no message.
TEST_F(LoginAPITest, RefusalMessagesReachTheCallersCutAndOnlyAsText) {
  // One request together with the reply field that holds its message, which differs by path: "x",
  // "b", "d" or "msg". send hides the differing signatures behind one callback for the message.
  // The lambdas copy that callback into their blocks, since the answer comes after send has
  // returned.
  struct Request {
    const char* path;
    const char* messageKey;
    Value refusal;  // the reply without its message
    std::function<void(std::function<void(const Value&)>)> send;
  };
  const std::vector<Request> requests = {
      {"login/dologin", "x", Value::dict({{"z", 0}}),
       [](auto got) {
         API::LonginWithUsername(
             kSender, "n", "p", [](std::shared_ptr<LoginResult>) { FAIL(); },
             [got](const Value& m, const Value&) { got(m); });
       }},
      {"Sdkhome/yzm", "b", Value::dict({{"a", 0}}),
       [](auto got) {
         API::getSdkCodeWithNumber(
             kSender, "13912345678", "", "8", [](std::shared_ptr<MVBaseResponse>) { FAIL(); }, got);
       }},
      {"login/register", "d", Value::dict({{"z", 0}}),
       [](auto got) {
         API::registerNewWithUsername(
             kSender, "newbie", "pw", [](std::shared_ptr<RegisterResult>) { FAIL(); }, got);
       }},
      {"login/idcheck", "b", Value::dict({{"z", 0}}),
       [](auto got) {
         API::postRealNameToServerWithRealName(
             kSender, "张三", "1", [](std::shared_ptr<rzResult>) { FAIL(); }, got);
       }},
      {"login/xiaohao", "msg", Value::dict({{"data", Value::array({})}}),
       [](auto got) {
         API::getSubAccountsWithSuccess(
             kSender, [](const Value&) { FAIL(); }, got);
       }},
      {"login/addxiaohao", "msg", Value::dict({{"code", 0}}),
       [](auto got) {
         // The done block is passed as nullptr, an empty function, so this entry also shows that
         // the request can be used without one.
         API::addSubAccountWithName(
             kSender, "x", [](const Value&) { FAIL(); }, got, nullptr);
       }},
      {"Index/adddllog", "b", Value::dict({{"a", 0}}),
       [](auto got) {
         API::pickSubAccountWithName(
             kSender, "sub", [] { FAIL(); }, got, [](const Value&) { FAIL(); });
       }},
  };
  // Plain ASCII, so each letter is one UTF-16 unit: 300 units are cut to the first 256 and "…" is
  // appended, giving 257 units as shown.
  const std::string long300(300, 'm');
  struct Message {
    const char* name;
    Value sent;  // nil: the reply has no message
    Value shown;
    bool asList = false;  // the refusal sent inside a list, not as an object
  };
  // A number is passed on as a number, 404 and not "404", while an object, the JSON null and an
  // empty text all give way to the fixed text. In the last entry the message is present but sits
  // inside a list, so it is not looked for.
  const std::vector<Message> messages = {
      {"short", Value("账号已冻结"), Value("账号已冻结")},
      {"long", Value(long300), Value(std::string(256, 'm') + "…")},
      {"an object", Value::dict({{"x", 1}}), Value(API::kServerError)},
      {"the JSON null", Value::null(), Value(API::kServerError)},
      {"empty", Value(""), Value(API::kServerError)},
      {"a number", Value(404), Value(404)},
      {"a list reply", Value("账号已冻结"), Value(API::kServerError), true},
  };
  for (const auto& request : requests) {
    for (const auto& m : messages) {
      SCOPED_TRACE(std::string(request.path) + ", " + m.name);
      // A new reply is put together for each of the 49 combinations of request and message, so
      // that no message from an earlier round remains in it.
      auto reply = os::MutableDict::from(request.refusal);
      reply.set(request.messageKey, m.sent);
      server_.reply(PlatformAPIServer::route(request.path),
                    m.asList ? Value::array({reply.value()}) : reply.value());
      bool done = false;
      Value shown;
      request.send([&](const Value& message) {
        done = true;
        shown = message;
      });
      ASSERT_TRUE(waitFor([&] { return done; }));
      EXPECT_EQ(shown, m.shown);
    }
  }
}

// A login success names its account; the token, box address and every other
// field are taken only as texts, and what a reply leaves out stays stored.
TEST_F(LoginAPITest, LoginRepliesOfTheWrongKindNeitherStoreNorEraseValues) {
  const Value object = Value::dict({{"x", 1}});
  struct Case {
    const char* name;
    const char* path;
    Value reply;
    bool succeeds;
    Value token;  // stored after the reply (before: "tk-old")
    Value box;    // stored after the reply (before: "https://box.example/old")
  };
  // The three failing replies all carry "z" 1 and a new address, and one a new token too. That the
  // old values are expected afterwards shows that the account name is checked before anything is
  // stored. In the succeeding ones a token or address of the wrong kind is skipped by itself: the
  // phone login with an object address still stores "tk-2".
  const std::vector<Case> cases = {
      {"token login with a new token", "Login/auto_login",
       Value::dict({{"z", 1}, {"b", "player40"}, {"tk", "tk-new"}}), true, "tk-new",
       "https://box.example/old"},
      {"token login without a token", "Login/auto_login",
       Value::dict({{"z", 1}, {"b", "player40"}}), true, "tk-old", "https://box.example/old"},
      {"token login with an object token", "Login/auto_login",
       Value::dict({{"z", 1}, {"b", "player40"}, {"tk", object}}), true, "tk-old",
       "https://box.example/old"},
      {"token login with a null token", "Login/auto_login",
       Value::dict({{"z", 1}, {"b", "player40"}, {"tk", Value::null()}}), true, "tk-old",
       "https://box.example/old"},
      {"phone login with an object address", "Login/telregister",
       Value::dict({{"z", 1}, {"b", "player40"}, {"tk", "tk-2"}, {"url", object}}), true, "tk-2",
       "https://box.example/old"},
      {"phone login naming an object", "Login/telregister",
       Value::dict({{"z", 1}, {"b", object}, {"tk", "tk-3"}, {"url", "https://box.example/3"}}),
       false, "tk-old", "https://box.example/old"},
      {"password login naming nobody", "login/dologin",
       Value::dict({{"z", 1}, {"b", Value::null()}, {"url", "https://box.example/4"}}), false,
       "tk-old", "https://box.example/old"},
      {"password login naming the empty name", "login/dologin",
       Value::dict({{"z", 1}, {"b", ""}, {"url", "https://box.example/5"}}), false, "tk-old",
       "https://box.example/old"},
      {"password login", "login/dologin",
       Value::dict({{"z", 1}, {"b", "player40"}, {"url", "https://box.example/6"}}), true, "tk-old",
       "https://box.example/6"},
  };
  // Keyed by the same paths as the cases; a case with a path that is not listed here makes at()
  // throw instead of being passed over.
  const std::map<std::string, std::function<void(LoginOutcome&)>> send = {
      {"Login/auto_login",
       [](LoginOutcome& o) { API::doNoPwdLoginWithSuccess(kSender, succeed(o), fail(o)); }},
      {"Login/telregister",
       [](LoginOutcome& o) {
         API::doPhoneYzmLoginWithNumber(kSender, "13912345678", "1234", succeed(o), fail(o));
       }},
      {"login/dologin",
       [](LoginOutcome& o) {
         API::LonginWithUsername(kSender, "player40", "pw", succeed(o), fail(o));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again in every round, because a succeeding case replaces the token or the address and
    // the expectations of the next one start from the old values.
    store().setUserName("player40");
    store().setLoginToken("tk-old");
    store().iosWapBoxUrl = Value("https://box.example/old");
    server_.reply(PlatformAPIServer::route(c.path), c.reply);
    LoginOutcome outcome;
    send.at(c.path)(outcome);
    ASSERT_TRUE(waitFor([&] { return outcome.done; }));
    EXPECT_EQ(outcome.succeeded, c.succeeds);
    if (!c.succeeds) {
      // As a reply that could not be read: the transport's text and code.
      EXPECT_EQ(outcome.code, Value(API::kTransportCode));
      EXPECT_TRUE(outcome.message == Value(API::kServerError) ||
                  outcome.message == Value(API::kCannotConnect));
    } else {
      EXPECT_EQ(outcome.result->userName, Value("player40"));
    }
    EXPECT_EQ(store().loginToken(), c.token);
    EXPECT_EQ(store().iosWapBoxUrl, c.box);
  }
}

// --- saved accounts -----------------------------------------------------------------------

TEST_F(LoginAPITest, SavedAccountsKeepOneEntryPerNameAndNoPasswordInTheDefaults) {
  auto defaults = os::foundation::UserDefaults::standardUserDefaults();
  // An older build's list: clear passwords and a duplicate.
  defaults->setObject(Value::array({Value::array({"old", "oldpw"}), Value::array({"a", "x"}),
                                    Value::array({"a", "y"}), Value("junk")}),
                      API::kSavedAccountsKey);
  os::testing::LogCapture log;
  // Saves a record with just a name and a password. A nil password is meaningful: it asks for the
  // password kept under that name to be removed.
  auto save = [](const char* name, Value password) {
    LoginResult result;
    result.userName = Value(name);
    result.urserPwd = std::move(password);
    API::userLoginInfoWriteToLocal(kSender, result);
  };
  save("a", "pw-a1");
  save("b", "pw-b");
  save("a", "pw-a2");
  save("c", Value());
  // A record with a password but no user name. It has to leave the list as it is, which the count
  // of four below confirms.
  LoginResult nameless;
  nameless.urserPwd = Value("lost");
  API::userLoginInfoWriteToLocal(kSender, nameless);

  EXPECT_EQ(defaults->objectForKey(API::kSavedAccountsKey),
            Value::array({Value::array({"old", ""}), Value::array({"b", ""}),
                          Value::array({"a", ""}), Value::array({"c", ""})}));
  const auto saved = API::savedAccounts();
  ASSERT_EQ(saved.size(), 4u);
  // This password existed only in the old list. After the saves its pair has an empty second
  // place, yet the password is still found for the name, so it was moved to the keychain and not
  // dropped.
  EXPECT_EQ(saved[0].password, Value("oldpw"));
  EXPECT_EQ(saved[1].password, Value("pw-b"));
  EXPECT_EQ(saved[2].password, Value("pw-a2"));
  EXPECT_TRUE(saved[3].password.isNil());
  // The passwords saved above all begin with "pw-", so one search covers them; a new one added to
  // this test needs the same beginning to be covered.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("pw-"), std::string::npos) << line;

  // A record without a password removes the one saved for the name.
  save("b", Value());
  // Index 3, because saving "b" again also moves it to the end: old, b, a, c becomes old, a, c, b.
  // The name stays in the list without a password.
  EXPECT_TRUE(API::savedAccounts()[3].password.isNil());
}

}  // namespace

// The platform API stand-in: its own codec, routing by exact path, replies
// in the request's format, and held replies.
#include "tests/servers/PlatformAPIServer.h"

#include <gtest/gtest.h>

#include <thread>

#include "os/crypto/Base64.h"
#include "os/crypto/Digest.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLConnection.h"

namespace {

// What a client saw of one exchange. The status stays 0 when no HTTP response arrived, which the
// held and the faulted request tests rely on.
struct PlatformAnswer {
  int status = 0;
  std::string contentType;
  std::string body;
};

// Sends one POST and blocks until it is answered or fails. The body is returned still encoded, so
// each caller must pick the decoder for the format it sent. The error object is not passed on;
// without an HTTP response the caller sees only status 0.
PlatformAnswer postRequest(const std::string& url, const std::string& contentType,
                           const std::string& body) {
  os::net::URLRequest request(os::URL::parse(url));
  request.setHTTPMethod("POST");
  request.setValue(contentType, "Content-Type");
  request.setHTTPBody(os::dataFromString(body));
  os::net::URLResponsePtr response;
  os::ErrorPtr error;
  auto data = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
  PlatformAnswer answer;
  // The cast yields null both for a missing response and for one that is not HTTP, and the answer
  // then keeps its defaults.
  if (auto http = std::dynamic_pointer_cast<os::net::HTTPURLResponse>(response)) {
    answer.status = http->statusCode();
    answer.contentType = http->valueForHTTPHeaderField("Content-Type").value_or("");
  }
  if (data) answer.body = os::stringFromData(*data);
  return answer;
}

TEST(PlatformAPIServer, OwnCodecTakesRequestLinesAndRefusesMalformedBodies) {
  using Layout = PlatformAPIServer::Base64Layout;
  // The 100 letters push the JSON well past the 48 bytes that fill one 64-character Base64 line,
  // so the request layout has to break it while the reply layout does not. An object that fits one
  // line would have no break to tell the two layouts apart in the cross checks below. The second
  // entry takes non-ASCII text through the codec.
  const os::Value object = os::Value::dict({{"k", std::string(100, 'v')}, {"n", "中文"}});
  EXPECT_EQ(PlatformAPIServer::decodeScrambled(PlatformAPIServer::encodeScrambledRequest(object)),
            object);
  EXPECT_EQ(PlatformAPIServer::decodeScrambled(PlatformAPIServer::encodeScrambled(object),
                                               Layout::ReplyLine),
            object);
  // Each direction's reader takes its own layout only.
  EXPECT_TRUE(
      PlatformAPIServer::decodeScrambled(PlatformAPIServer::encodeScrambled(object)).isNil());
  EXPECT_TRUE(PlatformAPIServer::decodeScrambled(PlatformAPIServer::encodeScrambledRequest(object),
                                                 Layout::ReplyLine)
                  .isNil());
  // The reply is one Base64 line: no CR or LF number in it.
  const std::string text = PlatformAPIServer::gunzip(PlatformAPIServer::encodeScrambled(object));
  EXPECT_EQ(text.front(), 'x');
  EXPECT_EQ(text.back(), 'y');
  // The bad bodies differ in how far they get. The empty string and "garbage" are not gzip data at
  // all; the other three unpack, but to text with nothing between the x and y marks, with a letter
  // where a number belongs, or with no marks.
  for (const std::string& bad : {std::string(), std::string("garbage"), os::testing::gzip("xy"),
                                 os::testing::gzip("x12_ay"), os::testing::gzip("abc")}) {
    EXPECT_TRUE(PlatformAPIServer::decodeScrambled(bad).isNil()) << bad;
  }
}

// A request's Base64 text is read only as the request codec lays it out:
// lines of exactly 64 characters joined by CR LF, the last one 1 to 64
// characters with nothing after it. Any other layout is undecodable, and the
// server answers it 400 even on a scripted path.
TEST(PlatformAPIServer, RequestBase64IsReadOnlyInTheCodecsLines) {
  PlatformAPIServer server;
  ASSERT_TRUE(server.start());
  // With a scripted reply in place, a body that decodes gets 200, so a 400 in the loop can only be
  // due to the body.
  server.reply(PlatformAPIServer::route("Sdkhome/yzm"), os::Value::dict({{"code", 1}}));
  const std::string url = server.apiBaseURL() + "Sdkhome/yzm";

  const os::Value three = os::Value::dict({{"k", std::string(99, 'v')}});  // 107 bytes of JSON
  const std::string flat = os::crypto::base64Encode(ScriptedJSONServer::jsonText(three));
  ASSERT_EQ(flat.size(), 144u);  // lines of 64, 64 and 16
  const std::string l1 = flat.substr(0, 64), l2 = flat.substr(64, 64), l3 = flat.substr(128);
  const std::string lines = l1 + "\r\n" + l2 + "\r\n" + l3;
  const os::Value one = os::Value::dict({{"k", std::string(39, 'v')}});  // 47 bytes: 64 characters
  const std::string full = os::crypto::base64Encode(ScriptedJSONServer::jsonText(one));
  ASSERT_EQ(full.size(), 64u);

  struct Case {
    const char* name;
    std::string base64;
    os::Value decoded;  // nil: refused
  };
  // Each refused text holds the same Base64 characters as an accepted one and differs only in its
  // separators, so a reader that skips white space would wrongly take them all. The 63 and 65
  // cases cut the 144 characters into 63, 64 and 17, and into 65, 64 and 15: the total stays right
  // and only the line lengths break the rule.
  const Case cases[] = {
      {"the codec's lines", lines, three},
      {"one full line", full, one},
      {"one full line and a line break", full + "\r\n", os::Value()},
      {"all on one line", flat, os::Value()},
      {"LF alone", l1 + "\n" + l2 + "\n" + l3, os::Value()},
      {"CR alone", l1 + "\r" + l2 + "\r" + l3, os::Value()},
      {"a line of 63",
       flat.substr(0, 63) + "\r\n" + flat.substr(63, 64) + "\r\n" + flat.substr(127), os::Value()},
      {"a line of 65",
       flat.substr(0, 65) + "\r\n" + flat.substr(65, 64) + "\r\n" + flat.substr(129), os::Value()},
      {"a line break at the end", lines + "\r\n", os::Value()},
      {"a line break at the start", "\r\n" + lines, os::Value()},
      {"an empty line", l1 + "\r\n\r\n" + l2 + "\r\n" + l3, os::Value()},
      {"a space in the last line", l1 + "\r\n" + l2 + "\r\n" + l3.substr(0, 8) + " " + l3.substr(8),
       os::Value()},
  };
  for (const Case& c : cases) {
    // Wraps the text as given, without laying out its lines again; otherwise the malformed layouts
    // would not survive into the body.
    const std::string body = PlatformAPIServer::encodeScrambledBase64(c.base64);
    EXPECT_EQ(PlatformAPIServer::decodeScrambled(body), c.decoded) << c.name;
    const PlatformAnswer answer = postRequest(url, "text/html", body);
    EXPECT_EQ(answer.status, c.decoded.isNil() ? 400 : 200) << c.name;
    if (c.decoded.isNil()) {
      EXPECT_EQ(answer.body, "") << c.name;
    }
  }
  // Refused requests are recorded too, one per case and in the order sent. The size must be
  // asserted before the loop because it uses the same index for both lists. The direct
  // decodeScrambled calls above leave no record.
  const auto seen = server.apiRequestsTo("Sdkhome/yzm");
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].format, cases[i].decoded.isNil() ? PlatformAPIServer::Format::Undecodable
                                                       : PlatformAPIServer::Format::Scrambled)
        << cases[i].name;
  }
}

TEST(PlatformAPIServer, RoutesByExactPathAndAnswersInTheRequestsFormat) {
  PlatformAPIServer server;
  ASSERT_TRUE(server.start());
  const os::Value reply = os::Value::dict({{"code", 1}});
  server.reply(PlatformAPIServer::route("Sdkhome/yzm"), reply);
  const std::string url = server.apiBaseURL() + "Sdkhome/yzm";

  const PlatformAnswer scrambled =
      postRequest(url, "text/html",
                  PlatformAPIServer::encodeScrambledRequest(os::Value::dict({{"tel", "139"}})));
  EXPECT_EQ(scrambled.status, 200);
  // Only the start of the header is compared, so a parameter such as a charset may follow the
  // type.
  EXPECT_EQ(scrambled.contentType.rfind("text/html", 0), 0u);
  EXPECT_EQ(PlatformAPIServer::decodeScrambled(scrambled.body,
                                               PlatformAPIServer::Base64Layout::ReplyLine),
            reply);

  // The same scripted object now comes back as plain JSON text, because the reply's format follows
  // the request and not the route.
  const PlatformAnswer form =
      postRequest(url, "application/x-www-form-urlencoded", "tel=139&code=%E4%B8%AD");
  EXPECT_EQ(form.status, 200);
  EXPECT_EQ(form.body, R"({"code":1})");

  // The lower-case s makes this a different path, with nothing to answer it. The body is judged
  // before the route: an empty body gets 400 here, and only the well-formed one in the next check
  // gets as far as 404.
  EXPECT_EQ(postRequest(server.apiBaseURL() + "sdkhome/yzm", "text/html", "").status, 400);
  EXPECT_EQ(
      postRequest(server.apiBaseURL() + "sdkhome/yzm", "text/html",
                  PlatformAPIServer::encodeScrambledRequest(os::Value::dict({{"tel", "139"}})))
          .status,
      404);

  const auto seen = server.apiRequests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].format, PlatformAPIServer::Format::Scrambled);
  EXPECT_EQ(seen[0].parameters, os::Value::dict({{"tel", "139"}}));
  EXPECT_EQ(seen[1].format, PlatformAPIServer::Format::Form);
  // Form values are percent-decoded before they are recorded: %E4%B8%AD is the UTF-8 form of the
  // one character expected here.
  EXPECT_EQ(seen[1].parameters, os::Value::dict({{"code", "中"}, {"tel", "139"}}));
  EXPECT_EQ(seen[2].path, "sdkhome/yzm");
  // A request that cannot be decoded still keeps its path and its place in the log.
  EXPECT_EQ(seen[2].format, PlatformAPIServer::Format::Undecodable);
}

TEST(PlatformAPIServer, HeldRepliesWaitForTheRelease) {
  PlatformAPIServer server;
  ASSERT_TRUE(server.start());
  server.reply(PlatformAPIServer::route("login/dologin"), os::Value::dict({{"code", 1}}));
  // The hold must be in place before the client starts, or the reply could go out before the test
  // looks at it.
  server.hold("login/dologin");
  PlatformAnswer answer;
  // postRequest blocks until the reply comes, so it needs its own thread; this one has to stay
  // free to call release.
  std::thread client(
      [&] { answer = postRequest(server.apiBaseURL() + "login/dologin", "x/y", "a=1"); });
  while (server.apiRequestCount("login/dologin") == 0) std::this_thread::yield();
  // The request has been counted but its reply is held, so the client thread has not yet written
  // to answer. This is an EXPECT because an ASSERT would return with the thread still joinable,
  // and destroying it then ends the program.
  EXPECT_EQ(answer.status, 0);
  server.release("login/dologin");
  // The join orders the client's write to answer before the read that follows.
  client.join();
  EXPECT_EQ(answer.status, 200);
}

// A scrambled request to the stand-in's API path, answered object.
os::Value call(PlatformAPIServer& server, const std::string& apiPath, const os::Value& body) {
  const PlatformAnswer answer = postRequest(server.apiBaseURL() + apiPath, "text/html",
                                            PlatformAPIServer::encodeScrambledRequest(body));
  // The request went out scrambled, so the reply is scrambled too, but in the one-line layout; the
  // default request layout would refuse a long one. The HTTP status is dropped, so use postRequest
  // where it matters.
  return PlatformAPIServer::decodeScrambled(answer.body,
                                            PlatformAPIServer::Base64Layout::ReplyLine);
}

// Form counterpart of call: the body is passed on as written, so the caller does any
// percent-encoding, and the reply is parsed as plain JSON.
os::Value callForm(PlatformAPIServer& server, const std::string& apiPath, const std::string& form) {
  const PlatformAnswer answer =
      postRequest(server.apiBaseURL() + apiPath, "application/x-www-form-urlencoded", form);
  return os::foundation::JSONSerialization::JSONObjectWithData(os::dataFromString(answer.body));
}

TEST(PlatformAPIServer, AccountsRegisterLogInByPasswordTokenAndPhoneCode) {
  PlatformAPIServer server(PlatformAPIServer::Role::AccountServer);
  ASSERT_TRUE(server.start());
  using os::Value;
  EXPECT_EQ(call(server, "login/register", Value::dict({{"z", "p1"}, {"b", "pw"}})),
            Value::dict({{"z", 1}, {"d", "注册成功"}, {"b", "p1"}, {"c", "pw"}}));
  // A second registration under a taken name is refused whatever its password, and the first
  // password stays valid for the login below.
  EXPECT_EQ(call(server, "login/register", Value::dict({{"z", "p1"}, {"b", "x"}}))["d"],
            Value("用户名已存在"));

  const Value login = call(server, "login/dologin", Value::dict({{"z", "p1"}, {"b", "pw"}}));
  EXPECT_EQ(login["z"], Value(1));
  EXPECT_EQ(login["b"], Value("p1"));
  EXPECT_EQ(login["c"], Value("pw"));
  EXPECT_EQ(login["rz"], Value("0"));
  EXPECT_EQ(login["frz"], Value(0));
  // These keys only have to be present; apart from the token, their values are not compared.
  for (const char* key : {"x", "d", "e", "ic", "sid", "isck", "nrz", "lmit", "tk", "url"}) {
    EXPECT_TRUE(login.contains(key)) << key;
  }
  // Compared before any further successful login, since that would replace the token held by the
  // server.
  EXPECT_EQ(login["tk"], Value(server.loginToken("p1")));
  // The result tells the two failures apart: 0 for a wrong password, -1 for an unknown name.
  // Neither attempt uses up the token, which still logs in below.
  EXPECT_EQ(call(server, "login/dologin", Value::dict({{"z", "p1"}, {"b", "no"}}))["z"], Value(0));
  EXPECT_EQ(call(server, "login/dologin", Value::dict({{"z", "p9"}, {"b", "no"}}))["z"], Value(-1));

  // The token of the last login logs in once more and is replaced.
  const Value token = login["tk"];
  EXPECT_EQ(call(server, "Login/auto_login", Value::dict({{"z", "p1"}, {"tk", token}}))["z"],
            Value(1));
  EXPECT_EQ(call(server, "Login/auto_login", Value::dict({{"z", "p1"}, {"tk", token}}))["z"],
            Value(0));

  // SMS code (form) for a phone; the code logs in once and makes an account.
  EXPECT_EQ(callForm(server, "Sdkhome/yzm", "sj=13900000001&username=&type=8"),
            Value::dict({{"a", 1}, {"b", "发送成功"}}));
  const auto code = server.smsCode("13900000001");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 6u);
  const Value phone =
      call(server, "Login/telregister", Value::dict({{"z", "13900000001"}, {"i", *code}}));
  // The new account takes the phone number as its name.
  EXPECT_EQ(phone["b"], Value("13900000001"));
  EXPECT_EQ(
      call(server, "Login/telregister", Value::dict({{"z", "13900000001"}, {"i", *code}}))["z"],
      Value(0));
  // With neither a phone nor a user name there is nowhere to send a code, so the request is
  // refused.
  EXPECT_EQ(callForm(server, "Sdkhome/yzm", "sj=&username=&type=8")["a"], Value(0));

  // Every request recorded decoded, in order.
  const auto seen = server.apiRequests();
  // Five register and password logins, two token logins, the SMS request, two phone logins and the
  // refused SMS request make 11, which puts the first form request at index 7.
  ASSERT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen[0].path, "login/register");
  EXPECT_EQ(seen[0].parameters, Value::dict({{"z", "p1"}, {"b", "pw"}}));
  EXPECT_EQ(seen[7].format, PlatformAPIServer::Format::Form);
  EXPECT_EQ(seen[7].parameters["sj"], Value("13900000001"));
}

TEST(PlatformAPIServer, RealNameNoticeSubAccountsHeartbeatAndPages) {
  PlatformAPIServer server(PlatformAPIServer::Role::AccountServer);
  ASSERT_TRUE(server.start());
  using os::Value;
  PlatformAPIServer::Account player;
  player.name = "p2";
  player.password = "pw";
  player.rz = "1";
  player.mustRealName = true;
  // The account is added directly because registering through the API gives no way here to set the
  // real-name fields.
  server.addAccount(player);
  EXPECT_EQ(call(server, "login/dologin", Value::dict({{"z", "p2"}, {"b", "pw"}}))["frz"],
            Value(1));
  // Passing the check clears frz in the answer and also changes the stored account, whose rz goes
  // from "1" to "0".
  EXPECT_EQ(call(server, "login/idcheck",
                 Value::dict({{"i", "p2"}, {"r", "李四"}, {"id", "110105194912310021"}})),
            Value::dict({{"z", 1}, {"b", "认证成功"}, {"frz", 0}, {"nrz", "1"}, {"lmit", ""}}));
  EXPECT_EQ(server.account("p2")->rz, "0");

  EXPECT_EQ(call(server, "Sdkmsg/getmsg", Value::dict())["code"], Value(0));
  server.setNotice(PlatformAPIServer::Notice{"n1", Value("公告"), Value()});
  EXPECT_EQ(call(server, "Sdkmsg/getmsg", Value::dict())["data"],
            Value::dict({{"content", "公告"}, {"id", "n1"}}));

  EXPECT_EQ(call(server, "login/xiaohao", Value::dict({{"z", "p2"}}))["data"], Value::array());
  const Value added = call(server, "login/addxiaohao", Value::dict({{"z", "p2"}, {"x", "小号"}}));
  EXPECT_EQ(added["code"], Value(1));
  const Value sub = added["data"][0];
  EXPECT_EQ(sub["nickname"], Value("小号"));
  EXPECT_EQ(sub["lasttime"], Value(false));
  // Nine characters are refused where the two above were accepted. This does not pin down the
  // exact limit.
  EXPECT_EQ(call(server, "login/addxiaohao",
                 Value::dict({{"z", "p2"}, {"x", "九个字符九个字符九"}}))["code"],
            Value(0));
  // Reporting the sub-account's login is what turns its lasttime from false to true in the next
  // listing.
  EXPECT_EQ(callForm(server, "Index/adddllog", "username=p2&xh=" + sub["username"].str())["a"],
            Value(1));
  EXPECT_EQ(call(server, "login/xiaohao", Value::dict({{"z", "p2"}}))["data"][0]["lasttime"],
            Value(true));

  EXPECT_EQ(call(server, "login/setTime", Value::dict({{"n", "p2"}}))["z"], Value(1));
  // Starts from the server's current copy: the local player still has rz "1" from before the
  // check, and adding it again would undo that. Adding an account under an existing name replaces
  // it.
  player = *server.account("p2");
  player.playTimeUsedUp = true;
  server.addAccount(player);
  EXPECT_EQ(call(server, "login/setTime", Value::dict({{"n", "p2"}}))["z"], Value(-2));

  // Proposed names are used up first; once the single one is gone, the server makes up a name that
  // starts with "mv".
  server.proposeNames({"first"});
  EXPECT_EQ(call(server, "login/oneRegister", Value::dict())["b"], Value("first"));
  EXPECT_EQ(call(server, "login/oneRegister", Value::dict())["b"].str().rfind("mv", 0), 0u);

  for (const char* page :
       {PlatformAPIServer::kAgreementPath, PlatformAPIServer::kAntiAddictionPath}) {
    os::net::URLRequest request(os::URL::parse(server.apiBaseURL() + page));
    os::net::URLResponsePtr response;
    os::ErrorPtr error;
    auto data = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
    auto http = std::dynamic_pointer_cast<os::net::HTTPURLResponse>(response);
    ASSERT_TRUE(http) << page;
    EXPECT_EQ(http->statusCode(), 200);
    ASSERT_TRUE(data);
    EXPECT_NE(os::stringFromData(*data).find("<html>"), std::string::npos);
  }
}

TEST(PlatformAPIServer, UserCentreProfilePhoneCodesOfTheirTypeAndPages) {
  using os::Value;
  PlatformAPIServer server(PlatformAPIServer::Role::AccountServer);
  ASSERT_TRUE(server.start());
  PlatformAPIServer::Account player;
  player.name = "p1";
  player.password = "old";
  player.nickname = "阿星";
  server.addAccount(player);
  const Value profile = call(server, "sdkhome/index", Value::dict({{"username", "p1"}}));
  EXPECT_EQ(profile["a"], Value(1));
  EXPECT_EQ(profile["c"]["uinfo"]["nicename"], Value("阿星"));
  EXPECT_EQ(profile["c"]["uinfo"]["ismobile"], Value(0));

  // Binding takes only the last code of type "4" sent to the number.
  const std::string phone = "13800001111";
  // Requests a code of the given type and returns the last one sent to the phone. The result is
  // dereferenced unchecked, so the server must have accepted the request.
  auto code = [&](const char* type) {
    callForm(server, "Sdkhome/yzm", std::string("sj=") + phone + "&username=p1&type=" + type);
    return *server.smsCode(phone);
  };
  const std::string resetCode = code("5");
  auto bind = [&](const std::string& c) {
    return call(server, "Sdkhome/bdtel",
                Value::dict({{"username", "p1"}, {"tel", phone}, {"newcode", c}}))["a"];
  };
  // This code is the latest one sent to the number, so only its type can be the reason for the
  // refusal.
  EXPECT_EQ(bind(resetCode), Value(0));
  EXPECT_EQ(bind(code("4")), Value(1));
  EXPECT_EQ(server.account("p1")->phone, phone);
  // The reset finds the account by the phone.
  EXPECT_EQ(call(server, "Sdkhome/forgetpassword",
                 Value::dict({{"phone", phone}, {"yzm", code("5")}, {"password", "new"}}))["a"],
            Value(1));
  EXPECT_EQ(server.account("p1")->password, "new");
  // Unbinding: a type "7" code goes to the bound phone.
  callForm(server, "Sdkhome/yzm", "sj=&username=p1&type=7");
  // The request above named no phone, yet the code is found under this number because the server
  // looked up the binding by user name. Unbinding therefore has to come after the bind.
  EXPECT_EQ(call(server, "Sdkhome/jiebang",
                 Value::dict({{"username", "p1"}, {"code", *server.smsCode(phone)}}))["a"],
            Value(1));
  EXPECT_EQ(server.account("p1")->phone, "");

  // The tasks page checks its sign.
  auto get = [&](const std::string& pathAndQuery) {
    os::net::URLRequest request(os::URL::parse(server.apiBaseURL() + pathAndQuery));
    os::net::URLResponsePtr response;
    os::ErrorPtr error;
    os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
    auto http = std::dynamic_pointer_cast<os::net::HTTPURLResponse>(response);
    return http ? static_cast<int>(http->statusCode()) : 0;
  };
  // The sign covers the user name, a key that is not sent in the URL, and the login time. Changing
  // 42 to 43 while keeping the sign must therefore give 403.
  const std::string sign = os::crypto::md5Hex("username=p1&appkey=oyddcta@!cgf&logintime=42");
  EXPECT_EQ(get("Agreement/rw?username=p1&logintime=42&sign=" + sign), 200);
  EXPECT_EQ(get("Agreement/rw?username=p1&logintime=43&sign=" + sign), 403);
  EXPECT_EQ(get("sdkservicesdk/sdk_kefu_index?username=p1"), 200);
  EXPECT_EQ(get("Agreement/tx"), 200);
}

TEST(PlatformAPIServer, FaultedRequestsAreRecordedAndRoutesExtend) {
  PlatformAPIServer server;
  ASSERT_TRUE(server.start());
  os::testing::HttpFault closed;
  closed.closeWithoutAnswer = true;
  // The fault is spent after one request.
  closed.times = 1;
  server.fault(PlatformAPIServer::route("login/logout"), closed);
  const PlatformAnswer lost =
      postRequest(server.apiBaseURL() + "login/logout", "text/html",
                  PlatformAPIServer::encodeScrambledRequest(os::Value::dict({{"z", "p"}})));
  EXPECT_EQ(lost.status, 0);
  ASSERT_EQ(server.apiRequestCount("login/logout"), 1u);
  // The record holds the decoded parameters although the client got no answer, so a test can still
  // check what was sent.
  EXPECT_EQ(server.apiRequestsTo("login/logout")[0].parameters, os::Value::dict({{"z", "p"}}));

  // A transport stand-in knows no account path.
  EXPECT_EQ(postRequest(server.apiBaseURL() + "login/dologin", "text/html",
                        PlatformAPIServer::encodeScrambledRequest(os::Value::dict({{"z", "p"}})))
                .status,
            404);
  // The handler returns a plain object and the server encodes it in the request's format, which is
  // why call can read it.
  server.addRoute("pay/extra", [](const PlatformAPIServer::Request& request) {
    return os::Value::dict({{"echo", request.parameters["q"]}});
  });
  EXPECT_EQ(call(server, "pay/extra", os::Value::dict({{"q", "v"}})),
            os::Value::dict({{"echo", "v"}}));
  // A scripted reply still wins over the route.
  server.reply(PlatformAPIServer::route("pay/extra"), os::Value::dict({{"scripted", 1}}));
  // The route would have answered with an "echo" key, so getting "scripted" alone shows that the
  // handler's answer was not used.
  EXPECT_EQ(call(server, "pay/extra", os::Value::dict()), os::Value::dict({{"scripted", 1}}));
}

}  // namespace

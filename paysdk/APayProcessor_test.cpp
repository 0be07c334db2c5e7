// The cashier gateway client against the gateway stand-in over TLS: each
// request type as the gateway reads it, the reply edge cases, key updates
// with their bound, bombs, overlapping requests and the stored state.
#include "paysdk/APayProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/foundation/Environment.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/URLError.h"
#include "paysdk/APKKeychainBindings.h"
#include "paysdk/APayProcessorTestSupport_test.h"
#include "paysdk/APayRouteName.h"
#include "paysdk/APaySecurity.h"
#include "paysdk/NSString+APEX.h"
#include "paysdk/UIDevice+APEX.h"

namespace {

using os::Value;
using namespace std::string_literals;
using paysdk::testsupport::GatewayTest;
using paysdk::testsupport::Received;
using Reply = CashierGatewayServer::Reply;
using Encoding = CashierGatewayServer::Encoding;
using Raw = CashierGatewayServer::Raw;

// A request key: 24 characters of "0123456789abcdefghijklmnopqrstuvwsyz"
// (the letter x never occurs).
bool isRequestKey(const std::string& text) {
  // The length test alone is not enough, since find_first_not_of gives npos for any text drawn
  // from the alphabet, the empty one included. Twenty-four characters with an x among them fail
  // here, although isKeyText would take each of those characters.
  return text.size() == 24 &&
         text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwsyz") == std::string::npos;
}

// Wider than isRequestKey: it takes the full range a to z, x included, and the caller states the
// length. An empty text passes only for length 0, because the size is compared before the loop.
bool isKeyText(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// Builds the nesting form, onload, name, which is where the processor looks for a route name in a
// reply. The tests pass the result as the whole reply object, or add members such as end_code
// beside "form".
Value routeWithName(const std::string& name) {
  return Value::dict({{"form", Value::dict({{"onload", Value::dict({{"name", Value(name)}})}})}});
}

// Gives 0 when the result holds no error, so a comparison with a nonzero code such as -1011 also
// proves that an error is there.
std::int64_t errorCode(const Value& result) {
  auto error = result["error"].error();
  return error ? error->code() : 0;
}

// The count of 1 rules out a result that carries a command beside the error. The pointer is tested
// before it is used, so a result without an error gives false and does not crash. Domain and
// description are compared with the same constant, as the processor uses one text for both.
bool isSystemBusy(const Value& result) {
  auto error = result["error"].error();
  return result.count() == 1 && error && error->code() == kAPSystemBusyErrorCode &&
         error->domain() == kAPSystemBusyErrorDomain &&
         error->localizedDescription() == kAPSystemBusyErrorDomain;
}

// --- requests as the gateway reads them --------------------------------------------------

TEST_F(GatewayTest, PayRequestCarriesFrameHeadersAndParamsAndShowsLoadingAroundTheBlock) {
  // Handing the loading object to block() makes the call of the result block show up as "block"
  // among the loading events. Without it the list would hold show and dismiss alone, and the order
  // checked at the end could not be seen.
  Received received;
  processor->processOrder("partner=\"2088\"&total_fee=\"1.00\"", received.block(loading));
  ASSERT_TRUE(received.waitFor());

  auto requests = server.requests();
  // A fatal check, because the reference taken on the next line would point at nothing if no
  // request had arrived.
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  ASSERT_TRUE(request.decoded) << request.failure;
  EXPECT_FALSE(request.keyHadTrailingNul);
  EXPECT_TRUE(isRequestKey(request.requestKey)) << request.requestKey;
  // The params went through deflate in gzip form (level -1, method 8, window
  // bits 31): its fixed header, no name, no time, written on Unix.
  ASSERT_GE(request.sealedParams.size(), 10u);
  // The length 10 has to be given: the header contains zero bytes, and a string built from the
  // bare literal would stop at the first of them, after three characters. The size check above
  // keeps begin() + 10 inside the data.
  EXPECT_EQ(std::string(request.sealedParams.begin(), request.sealedParams.begin() + 10),
            std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10));
  // The whole dictionary is compared, so an additional member in the proto part fails the test
  // just as a changed one does.
  EXPECT_EQ(request.proto,
            Value::dict({{"data", Value::dict({{"namespace", Value("com.vedize.mobilecashier")},
                                               {"api_name", Value("com.vedize.mcpay")},
                                               {"api_version", Value("4.9.0")}})}}));
  // "Vzp-Param" is empty: the transport leaves a header without a value out.
  EXPECT_EQ(request.header("Vzp-Param"), "");
  EXPECT_EQ(request.header("Operation-Type"), "vedize.vzp.cashier.dispatch.bytes");
  EXPECT_EQ(request.header("Vzp-Gzip"), "true");
  // Derived from the bundle identifier com.example.game, seen in "pa" below: the last part,
  // "game", in capitals. AppIdFollowsTheBundleIdentifier covers the other shapes.
  EXPECT_EQ(request.header("AppId"), "GAME");
  EXPECT_EQ(request.header("Version"), "2.0");
  EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
  EXPECT_TRUE(request.record.secure);

  const Value& params = request.paramsJSON;
  EXPECT_EQ(params["action"], Value::dict({{"type", Value("cashier")}, {"method", Value("main")}}));
  // The order text travels as it was given, quotes included. Only JSON escaping is applied on the
  // way, and that is undone when the gateway parses the parameters.
  EXPECT_EQ(params["external_info"], Value("partner=\"2088\"&total_fee=\"1.00\""));
  EXPECT_EQ(params["app_key"], Value("1181444698315112"));
  EXPECT_TRUE(isKeyText(params["new_client_key"].str(), 10)) << params["new_client_key"].str();
  EXPECT_EQ(params["zurav"], Value(kZurav));
  EXPECT_EQ(params["pa"], Value("(com.example.game;27)"));
  EXPECT_TRUE(os::hasPrefix(params["user_agent"].str(), "Vzp/15.5.7 ("));
  // With no tid stored the member is left out altogether; it is not sent as an empty string. The
  // next test stores a tid first and finds it in each request.
  EXPECT_FALSE(params.contains("tid"));

  // No reply was queued, so this is the server's default answer: a route name that opens the
  // cashier page, turned into the h5pay command by the processor.
  EXPECT_EQ(received.last(), Value::dict({{"command", Value("h5pay")},
                                          {"url", Value(server.cashierPageURL())},
                                          {"params", Value::dict({{"title", Value("收银台")}})}}));
  // The loading view stays up until the result block has run. A dismiss before the block would
  // leave a gap in which the user sees neither the loading view nor the result.
  EXPECT_EQ(loading->events(), (std::vector<std::string>{"show", "block", "dismiss"}));
  EXPECT_TRUE(tracks->events().empty());
}

TEST_F(GatewayTest, EachRequestTypeAsTheGatewayDecodesIt) {
  // Stored before the first request, so that every case can expect the same tid among its
  // parameters.
  UIDeviceAPEX::saveTid("TIDSTORED1", "clientkey123");
  // One request type and what the gateway should read for it. The sender takes the result block as
  // an argument, so the loop can give each case a Received of its own. The flag says whether the
  // type shows the loading view.
  struct Case {
    const char* name;
    std::function<void(APayProcessorInterface::ResultBlock)> send;
    const char* type;
    const char* method;
    const char* apiVersion;
    std::string externalInfo;
    bool loading;
  };
  // The auth case shows its input app_id=1&biz=auth kept at the front with four fixed parameters
  // added behind it. An unknown type, "walk", is sent as an ordinary cashier main request and does
  // show the loading view. Absent external info arrives as an empty string, not as an absent
  // member. The info type alone uses api version 5.0.0.
  const std::vector<Case> cases = {
      {"auth", [&](auto block) { processor->processAuthInfo("app_id=1&biz=auth", block); },
       "cashier", "main", "4.9.0",
       "app_id=1&biz=auth&view=wap&scope=kuaijie&login_goal=auth&prod_code=WAP_FAST_LOGIN", true},
      {"info", [&](auto block) { processor->processGetConfigInfo(block); }, "sdkConfig", "obtain",
       "5.0.0", "", false},
      {"other type", [&](auto block) { processor->procBizReqInfo(std::nullopt, "walk", block); },
       "cashier", "main", "4.9.0", "", true},
      // Last: its reply stores a new tid.
      {"tid", [&](auto block) { processor->processGenTid(block); }, "cashier", "gentid", "4.9.0",
       "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    // Loading events pile up over the cases, so each case counts from where the last one ended.
    // The expected 2 are show and dismiss; "block" is not among them because block() is called
    // here without the loading object.
    auto before = loading->events().size();
    Received received;
    c.send(received.block());
    ASSERT_TRUE(received.waitFor());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].decoded) << requests[0].failure;
    EXPECT_EQ(requests[0].paramsJSON["action"]["type"], Value(c.type));
    EXPECT_EQ(requests[0].paramsJSON["action"]["method"], Value(c.method));
    EXPECT_EQ(requests[0].proto["data"]["api_version"], Value(c.apiVersion));
    EXPECT_EQ(requests[0].paramsJSON["external_info"], Value(c.externalInfo));
    // Holds for the tid request too: it sends the tid stored before it, and its reply replaces
    // that one afterwards.
    EXPECT_EQ(requests[0].paramsJSON["tid"], Value("TIDSTORED1"));
    EXPECT_EQ(loading->events().size() - before, c.loading ? 2u : 0u);
  }
}

TEST_F(GatewayTest, AppIdFollowsTheBundleIdentifier) {
  struct Case {
    const char* identifier;
    const char* appId;
  };
  // The id is the text after the last dot, in capitals: "com.example.game" gives GAME, and
  // "gamehost", which has no dot, is taken whole. "com.example." leaves nothing after its last dot
  // and falls back to VEDIZESDK, as an empty identifier does.
  const std::vector<Case> cases = {{"com.example.game", "GAME"},
                                   {"gamehost", "GAMEHOST"},
                                   {"com.example.", "VEDIZESDK"},
                                   {"", "VEDIZESDK"}};
  // The bundle path is one setting for the whole process, so the old value is kept here and put
  // back as the last step. Tests that run later in the same process read their identifier through
  // it.
  const std::string saved = os::foundation::Environment::bundlePath();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    // The counter gives the folders AppId0 to AppId3 in the order of the cases. AppId1 therefore
    // holds the "gamehost" plist, which the request after the loop relies on; moving a case would
    // change which identifier that request sends.
    const std::string folder = "AppId" + std::to_string(n++);
    env_.write(folder + "/Info.plist", paysdk::testsupport::infoPlist(c.identifier, ""));
    os::foundation::Environment::setBundlePath(env_.root() + "/" + folder);
    EXPECT_EQ(APayProcessor::appId(), c.appId);
  }
  os::foundation::Environment::setBundlePath(env_.root() + "/AppId1");
  Received received;
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor());
  EXPECT_EQ(server.requests().at(0).header("AppId"), "GAMEHOST");
  // The plist was written with an empty second argument, so nothing follows the semicolon. The
  // brackets and the semicolon stay even then.
  EXPECT_EQ(server.requests().at(0).paramsJSON["pa"], Value("(gamehost;)"));
  os::foundation::Environment::setBundlePath(saved);
}

TEST_F(GatewayTest, ZuravIsReadFromDefaultsElseAskedOnceAndStored) {
  EXPECT_EQ(APayProcessor::zurav(), std::optional<std::string>(kZurav));
  // An empty string under the key counts as no value at all, so the next call has to obtain a new
  // one instead of returning the empty text.
  defaults()->setObject(Value(""), "mpzurav");
  auto asked = APayProcessor::zurav();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->size(), 24u);
  // The new value must be in the defaults already when the call returns; the call below then finds
  // it there and gives the same one.
  EXPECT_EQ(defaults()->stringForKey("mpzurav"), Value(*asked));
  EXPECT_EQ(APayProcessor::zurav(), asked);
}

TEST_F(GatewayTest, EveryRequestAndResendHasAFreshKeyAndClientKey) {
  Received received;
  // The three requests are started without waiting in between and share one Received, so the wait
  // below counts to three replies.
  for (int i = 0; i < 3; ++i) processor->processGenTid(received.block());
  ASSERT_TRUE(received.waitFor(3));
  std::set<std::string> keys, clientKeys;
  for (const auto& request : server.requests()) {
    keys.insert(request.requestKey);
    clientKeys.insert(request.paramsJSON["new_client_key"].str());
  }
  // A set drops duplicates, so a size of 3 means that no two requests shared a key. The key of a
  // resend is compared with that of its first request in the key update tests.
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(clientKeys.size(), 3u);
}

// --- replies -----------------------------------------------------------------------------

TEST_F(GatewayTest, ReplyEdgeCasesGiveTheirBlockValueAndTrackingReports) {
  // The arguments are title, message, the two button texts, and then the actions of the ok and
  // cancel buttons. The two actions are commands written as text inside the command.
  const Value confirm =
      routeWithName("js://confirm('标题','内容','确定','取消','js://exit','js://wappay')");
  const std::string page = "https://127.0.0.1/cashier";
  const Value openweb = routeWithName("loc:openweb('" + page + "','收银台')");
  const Value expectedOpenweb =
      Value::dict({{"command", Value("h5pay")},
                   {"url", Value(page)},
                   {"params", Value::dict({{"title", Value("收银台")}})}});

  // A case gives a predicate, not an expected value, because some rows check a single error code
  // or selected members. The tracking entries are prefixes, since the text behind the bar may hold
  // details.
  struct Case {
    const char* name;
    Reply reply;
    std::function<bool(const Value&)> check;
    std::vector<std::string> tracking;  // each must be reported (in order)
  };
  // Both helpers take the reply by value and return the changed copy, so protoOnlyRoute can be
  // used in several rows without one row altering the next.
  auto withHeader = [](Reply reply, const char* name) {
    reply.headerName = name;
    return reply;
  };
  Reply protoOnlyRoute = CashierGatewayServer::rawReply(Raw::ProtoOnly);
  // The route sits in the proto part and no parameter part follows. Such a reply is still answered
  // with the route, which shows that the processor falls back to the proto part when there is
  // nothing enciphered.
  protoOnlyRoute.proto = openweb;
  auto trailing = [](Reply reply, std::string bytes) {
    reply.trailingBytes = std::move(bytes);
    return reply;
  };
  // The route enciphered as it should be, after a proto part that does not parse.
  Reply protoNotJSON = CashierGatewayServer::replyWith(openweb);
  // The text replaces the proto part with JSON that breaks off, while the enciphered part still
  // holds a usable route. A system-busy result can then come from the proto part alone.
  protoNotJSON.protoText = "{\"data\":{";
  Reply headerWithoutValue = CashierGatewayServer::rawReply(Raw::Text);
  const std::string plainBody =
      "{\"data\":{\"params\":{\"form\":{\"onload\":{\"name\":\"loc:openweb('" + page +
      "','收银台')\"}}}}}";
  auto isRoute = [expectedOpenweb](const Value& v) { return v == expectedOpenweb; };

  // A frame is a five-digit length with the proto part, then a second such pair for the
  // parameters: "00002{}" is a length of 2 and two bytes. Four bytes cannot hold even the first
  // length. After a proto part "00000" means no parameters and is accepted, "00000x" has a byte
  // left over and is refused. Rows that fail while the frame is being read report nothing; those
  // that fail in decrypting or unzipping report one event.
  const std::vector<Case> cases = {
      {"framed gzip, header VZP-GZIP",
       withHeader(CashierGatewayServer::replyWith(openweb), "VZP-GZIP"),
       isRoute,
       {}},
      {"framed plain, header vzp-gzip false",
       withHeader(CashierGatewayServer::replyWith(openweb, Encoding::FramedPlain), "vzp-gzip"),
       isRoute,
       {}},
      {"plain JSON, no header",
       CashierGatewayServer::replyWith(openweb, Encoding::PlainJSON),
       isRoute,
       {}},
      {"4-byte frame", CashierGatewayServer::rawReply(Raw::Short), isSystemBusy, {}},
      {"proto length 00000", CashierGatewayServer::rawReply(Raw::ZeroLength), isSystemBusy, {}},
      {"proto only, no form", CashierGatewayServer::rawReply(Raw::ProtoOnly), isSystemBusy, {}},
      {"proto only holding the route", protoOnlyRoute, isRoute, {}},
      {"bad padding",
       CashierGatewayServer::rawReply(Raw::BadPadding),
       isSystemBusy,
       {"biz:deCryptGzip(decrypt err)|"}},
      {"gzip bomb",
       CashierGatewayServer::rawReply(Raw::GzipBomb),
       isSystemBusy,
       {"biz:deCryptGzip(unzip err)|"}},
      {"exit only", CashierGatewayServer::replyWith(routeWithName("js://exit")), isSystemBusy, {}},
      {"no form",
       CashierGatewayServer::replyWith(Value::dict({{"a", Value("b")}})),
       isSystemBusy,
       {}},
      {"confirm with exit as ok action",
       CashierGatewayServer::replyWith(confirm),
       [](const Value& v) {
         return v["command"] == Value("confirm") &&
                v["confirm_param"]["ok_action"] == Value::dict({{"command", Value("exit")}}) &&
                v["confirm_param"]["cancel_action"] == Value("js://wappay") &&
                v["confirm_param"]["title"] == Value("标题");
       },
       {}},
      // Damaged frames: refused as the others are, before any decryption.
      {"a byte after the frame",
       trailing(CashierGatewayServer::replyWith(openweb), "x"),
       isSystemBusy,
       {}},
      {"a second frame after the frame",
       trailing(CashierGatewayServer::replyWith(openweb, Encoding::FramedPlain), "00002{}"),
       isSystemBusy,
       {}},
      {"proto only, then stray bytes", trailing(protoOnlyRoute, "abc"), isSystemBusy, {}},
      {"proto only, then a length field that is no number",
       trailing(protoOnlyRoute, "12ab5"),
       isSystemBusy,
       {}},
      {"proto only, then an empty length field and a byte",
       trailing(protoOnlyRoute, "00000x"),
       isSystemBusy,
       {}},
      {"proto only, then an empty length field", trailing(protoOnlyRoute, "00000"), isRoute, {}},
      {"a proto part that is no JSON", protoNotJSON, isSystemBusy, {}},
      {"a route name with a quote in its address",
       CashierGatewayServer::replyWith(routeWithName("loc:openweb('" + page + "'x','收银台')")),
       isSystemBusy,
       {}},
      {"a route name with a quote in its title",
       CashierGatewayServer::replyWith(routeWithName("loc:openweb('" + page + "','收银'台')")),
       isSystemBusy,
       {}},
      {"a route name with a NUL",
       CashierGatewayServer::replyWith(
           routeWithName("loc:openweb('" + page + "\0.evil','收银台')"s)),
       isSystemBusy,
       {}},
      {"a route name whose injected quote is followed by \";\"",
       CashierGatewayServer::replyWith(
           routeWithName("loc:openweb('https://127.0.0.1:1/a');alert(1);//','x')")),
       isSystemBusy,
       {}},
      {"status 500",
       CashierGatewayServer::statusReply(500),
       [](const Value& v) { return errorCode(v) == -1011; },
       {"net:net(http err(-1011))|Expected status code"}},
  };
  (void)headerWithoutValue;
  (void)plainBody;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.enqueueReply(c.reply);
    // Events of earlier rows stay in the list; remembering its length lets the row look at what it
    // added itself.
    auto before = tracks->events().size();
    Received received;
    processor->processOrder("order", received.block());
    ASSERT_TRUE(received.waitFor());
    // Lets work that is still pending run before the count is checked, so that a block called a
    // second time would be noticed.
    os::testing::runUntilIdle();
    EXPECT_EQ(received.size(), 1u);
    EXPECT_TRUE(c.check(received.last())) << os::describe(received.last());
    auto events = tracks->events();
    std::vector<std::string> added(events.begin() + before, events.end());
    // Fatal, and an equality: it catches an unexpected report and also keeps the index below
    // inside both vectors.
    ASSERT_EQ(added.size(), c.tracking.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
      EXPECT_TRUE(os::hasPrefix(added[i], c.tracking[i])) << added[i];
    }
  }
}

TEST_F(GatewayTest, AReplyEncipheredUnderAnotherKeyIsSystemBusy) {
  server.enqueueReply(CashierGatewayServer::rawReply(Raw::WrongKey));
  Received received;
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor());
  EXPECT_TRUE(isSystemBusy(received.last()));
  // Fatal because the next check reads the first event. Exactly one report is expected, whichever
  // of the two steps fails.
  ASSERT_EQ(tracks->events().size(), 1u);
  // Almost always the padding fails; rarely it passes and gunzip fails.
  EXPECT_TRUE(tracks->events()[0] == "biz:deCryptGzip(decrypt err)|" ||
              tracks->events()[0] == "biz:deCryptGzip(unzip err)|");
}

TEST_F(GatewayTest, ReplyStoresEndCodeTidAndClientKey) {
  // The route name holds only an exit, which gives the pay no route. The end code beside it has to
  // be stored all the same.
  server.enqueueReply(CashierGatewayServer::replyWith(Value::dict(
      {{"end_code", Value("6001")},
       {"form", Value::dict({{"onload", Value::dict({{"name", Value("js://exit")}})}})}})));
  Received received;
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor());
  EXPECT_EQ(defaults()->stringForKey("zid_endcode"), Value("6001"));

  // The same Received is used through the whole test, so each wait names the total of results so
  // far: 1, 2, then 3.
  processor->processGenTid(received.block());
  ASSERT_TRUE(received.waitFor(2));
  // The expected tid and client key are read from the server's own default reply, so they follow
  // that reply if it changes.
  auto tid = CashierGatewayServer::defaultTidReply(1);
  EXPECT_EQ(UIDeviceAPEX::tid(), std::optional<std::string>(tid["tid"].str()));
  EXPECT_EQ(UIDeviceAPEX::clientKey(), tid["client_key"].str());

  // Two commands in one route name: the update replaces the tid and client key stored by the
  // request before, and openweb becomes the result. The addresses "u" and "t" come back untouched,
  // which shows that the processor does not check that they are real ones.
  server.enqueueReply(CashierGatewayServer::replyWith(
      routeWithName("js://update('x','TIDUPDATED','clientkey999');loc:openweb('u','t')")));
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor(3));
  EXPECT_EQ(UIDeviceAPEX::tid(), std::optional<std::string>("TIDUPDATED"));
  EXPECT_EQ(UIDeviceAPEX::clientKey(), "clientkey999");
  EXPECT_EQ(received.last(), Value::dict({{"command", Value("h5pay")},
                                          {"url", Value("u")},
                                          {"params", Value::dict({{"title", Value("t")}})}}));
}

TEST_F(GatewayTest, InfoReplyGivesTheConfigurationOrSystemBusy) {
  Received received;
  processor->processGetConfigInfo(received.block());
  ASSERT_TRUE(received.waitFor());
  EXPECT_EQ(received.last(), CashierGatewayServer::defaultConfig());
  // A well-formed reply that lacks the configuration member is a failure for this request type.
  // The caller gets system busy, not an empty configuration.
  server.enqueueReply(CashierGatewayServer::replyWith(Value::dict({{"other", Value(1)}})));
  processor->processGetConfigInfo(received.block());
  ASSERT_TRUE(received.waitFor(2));
  EXPECT_TRUE(isSystemBusy(received.last()));
}

// --- key updates ---------------------------------------------------------------------------

TEST_F(GatewayTest, KeyUpdateStoresTheKeyAndResendsOnceWithANewRequestKey) {
  // The key can arrive inside a frame or in a bare JSON reply, and both forms must lead to the
  // same resend.
  for (Encoding encoding : {Encoding::FramedGzip, Encoding::PlainJSON}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    server.clearRequests();
    // Just the first answer is queued. The resend therefore gets the server's default reply, which
    // is where the h5pay command below comes from.
    server.enqueueReply(CashierGatewayServer::keyUpdateReply(encoding));
    Received received = payAndSettle();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.last()["command"], Value("h5pay"));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].requestKey, requests[1].requestKey);
    // Each update adds a key pair on the server, so the newest has the index size() - 1. Finding
    // that index on the second request proves that the new key was in use before the resend was
    // sealed, not merely stored afterwards.
    EXPECT_EQ(requests[1].keyPairIndex, server.keyPairs().size() - 1);
    EXPECT_EQ(requests[1].paramsJSON["external_info"], Value("order"));
    EXPECT_EQ(APaySecurity::sharedSecurity().publicKey(), server.currentPublicKey());
  }
  EXPECT_FALSE(loading->isShowing());
}

// A reply that carries a new key and a result is taken: the gateway did
// the work, and sending again would have it do the work twice. Every kind
// of request and every reply encoding; the key is stored all the same.
TEST_F(GatewayTest, AReplyWithAKeyAndAResultIsTakenNotSentAgain) {
  // An address that differs from the server's default cashier page. If the pay were sent again,
  // the default reply would answer it and the result would show the other address.
  const Value route = routeWithName("loc:openweb('https://127.0.0.1:1/paid','收银台')");
  const Value h5pay = Value::dict({{"command", Value("h5pay")},
                                   {"url", Value("https://127.0.0.1:1/paid")},
                                   {"params", Value::dict({{"title", Value("收银台")}})}});
  const Value log = Value::dict({{"proto_data", Value(os::dataFromString("{}"))},
                                 {"param_data", Value(os::dataFromString("[a]"))}});
  // Holds the reply object that accompanies the key and the result the block must get. The two
  // differ for the first four types; a log reply is passed on as it is.
  struct Case {
    const char* name;
    std::function<void(APayProcessorInterface::ResultBlock)> send;
    Value replyObject;
    Value expected;
  };
  // The tid request is given a route here, not a tid, and hands it to its block like the pay types
  // do. The info request wants its configuration under st_sdk_config and returns the inner value
  // without that wrapper.
  const std::vector<Case> cases = {
      {"pay", [&](auto block) { processor->processOrder("order", block); }, route, h5pay},
      {"auth", [&](auto block) { processor->processAuthInfo("app_id=1", block); }, route, h5pay},
      {"tid", [&](auto block) { processor->processGenTid(block); }, route, h5pay},
      {"info", [&](auto block) { processor->processGetConfigInfo(block); },
       Value::dict({{"st_sdk_config", CashierGatewayServer::defaultConfig()}}),
       CashierGatewayServer::defaultConfig()},
      {"log", [&](auto block) { processor->processLog(log, block); },
       Value::dict({{"result", Value("kept")}}), Value::dict({{"result", Value("kept")}})},
  };
  for (const auto& c : cases) {
    for (Encoding encoding : {Encoding::FramedGzip, Encoding::FramedPlain, Encoding::PlainJSON}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(encoding)));
      server.clearRequests();
      // Each of the 15 rounds, five types in three encodings, brings another key. The stored key
      // is compared with the server's current one every time, so an update that was skipped in one
      // encoding cannot hide behind an earlier one.
      server.enqueueReply(CashierGatewayServer::keyUpdateReplyWith(c.replyObject, encoding));
      Received received;
      c.send(received.block());
      ASSERT_TRUE(received.waitFor());
      // Gives a wrongly scheduled resend the chance to go out before the request count is read.
      os::testing::runUntilIdle();
      EXPECT_EQ(server.requestCount(), 1u);
      EXPECT_EQ(received.size(), 1u);
      EXPECT_EQ(received.last(), c.expected);
      EXPECT_EQ(APaySecurity::sharedSecurity().publicKey(), server.currentPublicKey());
    }
  }
  // A key and no result still sends the pay again, once, under the new key.
  server.clearRequests();
  server.enqueueReply(CashierGatewayServer::keyUpdateReply());
  Received received;
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor());
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(received.last()["command"], Value("h5pay"));
  EXPECT_TRUE(tracks->events().empty());
}

// A reply that carries a new key beside a route name the client refuses or
// reads as no route is the pay's answer all the same: its end code and tid
// are kept once, the pay ends as system busy and is never sent again (the
// gateway may have taken it). Only a key and nothing else asks for the pay
// again, once. Behind each reply waits a second one with writes of its
// own: it is heard only when the pay goes out again.
TEST_F(GatewayTest, AKeyBesideARouteNameWithoutARouteEndsThePayWithoutSendingItAgain) {
  const std::string second = "https://127.0.0.1:1/second";
  // Every part of this reply is recognisable: its address, its end code and its tid. Whichever of
  // them turns up afterwards shows that a second request was made.
  const Value secondReply = Value::dict(
      {{"end_code", Value("SECOND")},
       {"form",
        Value::dict(
            {{"onload", Value::dict({{"name", Value("js://update('x','TIDSECOND','clientkeysec');"
                                                    "loc:openweb('" +
                                                    second + "')")}})}})}});
  // Works on a copy of the route object, so the end code stands beside "form" and the argument is
  // left as it was.
  auto withEndCode = [](Value route) {
    os::MutableDict reply = os::MutableDict::from(route);
    reply.set("end_code", Value("6001"));
    return reply.value();
  };
  // A nil end code and an empty tid both mean that nothing may be stored. The number of pay
  // requests also decides which kind of result is expected: 1 means system busy, 2 means the
  // second reply's address.
  struct Case {
    const char* name;
    Value besideTheKey;  // nil: the key alone
    std::size_t payRequests;
    std::optional<std::string> tid;
    Value endCode;
  };
  // A refused route name loses all its pieces: TIDFIRST is not stored although its update is well
  // formed, while the end code, which lies outside the name, is kept. "Update alone" is a valid
  // name that merely gives no route, so its tid is stored. In the last row nothing but the key
  // came, so the pay goes out again and the values of the second reply are found.
  const std::vector<Case> cases = {
      {"refused by the grammar",
       withEndCode(routeWithName("js://update('x','TIDFIRST','clientkeyfst');loc:openwebX('u')")),
       1, std::nullopt, Value("6001")},
      {"refused past a bound",
       withEndCode(routeWithName("js://update('x','TIDFIRST','clientkeyfst');"
                                 "js://update('x','TIDOTHER','clientkeyoth');loc:openweb('u')")),
       1, std::nullopt, Value("6001")},
      {"exit alone", withEndCode(routeWithName("js://exit")), 1, std::nullopt, Value("6001")},
      {"update alone", routeWithName("js://update('x','TIDFIRST','clientkeyfst')"), 1, "TIDFIRST",
       Value()},
      {"end code alone", Value::dict({{"end_code", Value("6001")}}), 1, std::nullopt,
       Value("6001")},
      {"key alone", Value(), 2, "TIDSECOND", Value("SECOND")},
  };
  for (const auto& c : cases) {
    for (Encoding encoding : {Encoding::FramedGzip, Encoding::PlainJSON}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(encoding)));
      server.clearRequests();
      // In five of the six cases the second reply is not fetched and would still be queued for the
      // next round. The tid and the end code are cleared for the same reason: a value left from
      // the round before could pass for one of this round.
      server.clearReplies();
      UIDeviceAPEX::clearTid();
      defaults()->removeObjectForKey("zid_endcode");
      server.enqueueReply(c.besideTheKey.isNil()
                              ? CashierGatewayServer::keyUpdateReply(encoding)
                              : CashierGatewayServer::keyUpdateReplyWith(c.besideTheKey, encoding));
      server.enqueueReply(CashierGatewayServer::replyWith(secondReply));
      Received received = payAndSettle();
      ASSERT_EQ(received.size(), 1u);
      // Counts the requests whose method is "main", the one a pay uses. Requests with another
      // method would not disturb the result.
      EXPECT_EQ(server.requestsWithAction("main").size(), c.payRequests);
      if (c.payRequests == 1) {
        EXPECT_TRUE(isSystemBusy(received.last())) << os::describe(received.last());
      } else {
        EXPECT_EQ(received.last()["url"], Value(second));
      }
      EXPECT_EQ(UIDeviceAPEX::tid(), c.tid);
      EXPECT_EQ(defaults()->stringForKey("zid_endcode"), c.endCode);
      EXPECT_EQ(APaySecurity::sharedSecurity().publicKey(), server.currentPublicKey());
      EXPECT_FALSE(loading->isShowing());
    }
  }
}

// A reply writes each value it carries once, however its route name is
// made up: a route name of 8,000 tid updates (a few KB gzipped, within the
// reply's bounds) is refused at its second update as system busy, and
// none of its pieces reaches the keychain or the defaults; a reply that
// carries a tid in its members and another in its route's update writes
// the tid once, the update's.
TEST_F(GatewayTest, AReplyWritesTheKeychainAndDefaultsOnceWhateverItsRouteName) {
  // The keychain object is shared by the process and its write counter runs on, so the test
  // compares differences and does not expect fixed totals.
  auto& keychain = APKKeychainBindingsController::sharedKeychainBindingsController();
  Received received;
  // The device's own identifiers are made by the first request, and with a
  // tid stored, sending a request writes nothing.
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor());
  UIDeviceAPEX::saveTid("TIDBEFORE", "clientkeybefore");

  // Each piece is 42 characters long, so the 8,000 pieces with 7,999 semicolons make 343,999
  // characters. The pieces differ only in their numbers, from T00000 to T07999, which is why the
  // text packs so well.
  std::string name;
  for (int i = 0; i < 8000; ++i) {
    if (i > 0) name += ';';
    name += os::format("js://update('x','T%05d','clientkey%05d')", Value(std::int64_t{i}),
                       Value(std::int64_t{i}));
  }
  server.clearRequests();
  server.enqueueReply(CashierGatewayServer::replyWith(routeWithName(name)));
  // Taken after the first request and after saveTid, so neither of their writes is counted. From
  // here on the refused reply must leave the counter where it is.
  const std::size_t before = keychain.writesForTesting();
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor(2));
  EXPECT_TRUE(isSystemBusy(received.last()));
  EXPECT_EQ(keychain.writesForTesting(), before);
  EXPECT_EQ(UIDeviceAPEX::tid(), std::optional<std::string>("TIDBEFORE"));
  EXPECT_EQ(UIDeviceAPEX::clientKey(), "clientkeybefore");
  EXPECT_EQ(server.requestCount(), 1u);

  // A key, a tid in the members, another in the route: the key and the
  // route's tid, one write each.
  server.enqueueReply(CashierGatewayServer::keyUpdateReplyWith(Value::dict(
      {{"tid", Value("TIDMEMBER")},
       {"client_key", Value("clientkeymember")},
       {"end_code", Value("6001")},
       {"form",
        Value::dict({{"onload", Value::dict({{"name", Value("js://update('x','TIDROUTE',"
                                                            "'clientkeyroute');"
                                                            "loc:openweb('u','t')")}})}})}})));
  const std::size_t beforeKeyed = keychain.writesForTesting();
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor(3));
  EXPECT_EQ(received.last()["url"], Value("u"));
  // Two writes: one for the public key, and one that holds the tid together with its client key. A
  // count of three would mean that TIDMEMBER had been stored first and then replaced, or that the
  // tid and its client key were written apart.
  EXPECT_EQ(keychain.writesForTesting(), beforeKeyed + 2);
  EXPECT_EQ(UIDeviceAPEX::tid(), std::optional<std::string>("TIDROUTE"));
  EXPECT_EQ(UIDeviceAPEX::clientKey(), "clientkeyroute");
  EXPECT_EQ(defaults()->stringForKey("zid_endcode"), Value("6001"));
  EXPECT_EQ(APaySecurity::sharedSecurity().publicKey(), server.currentPublicKey());
}

TEST_F(GatewayTest, ASecondKeyUpdateForOneRequestEndsAsSystemBusy) {
  // The first reply uses up the one resend a request has. The second reply answers that resend,
  // and since it brings a key and no result again, the request has to end instead of going round
  // once more.
  server.enqueueReply(CashierGatewayServer::keyUpdateReply());
  server.enqueueReply(CashierGatewayServer::keyUpdateReply());
  Received received = payAndSettle();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(isSystemBusy(received.last()));
  EXPECT_EQ(server.requestCount(), 2u);
  // The loading view is taken down before the resend and shown again for it, so two pairs appear.
  // The block is called in the second pair alone, because the first answer is no result for the
  // caller.
  EXPECT_EQ(loading->events(),
            (std::vector<std::string>{"show", "dismiss", "show", "block", "dismiss"}));
  // The next request starts with a fresh bound.
  server.enqueueReply(CashierGatewayServer::keyUpdateReply());
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor(2));
  EXPECT_EQ(received.last()["command"], Value("h5pay"));
}

TEST_F(GatewayTest, AStoredKeyThatDoesNotParseSendsTheProtoOnlyFrame) {
  // As an earlier version could leave it in the keychain.
  APKKeychainBindings::sharedKeychainBindings().setObject(std::string("bm90IGEga2V5"),
                                                          "public_key");
  server.enqueueReply(CashierGatewayServer::keyUpdateReply());
  Received received;
  processor->processOrder("order", received.block());
  ASSERT_TRUE(received.waitFor());
  auto requests = server.requests();
  // The first request goes out with the proto part alone, since there is no usable key to seal the
  // parameters with. That is enough for the gateway to answer with a key, and the second request
  // then carries its envelope.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].decoded);
  EXPECT_FALSE(requests[0].hasEnvelope);
  EXPECT_TRUE(requests[1].hasEnvelope);
  EXPECT_EQ(received.last()["command"], Value("h5pay"));
}

TEST_F(GatewayTest, AKeyUpdateWithAKeyThatDoesNotParseKeepsTheWorkingKey) {
  // Three ways for a key to be unusable: text that does not parse, an empty string, and a number
  // where a string belongs.
  for (const Value& key : {Value("bm90IGEga2V5"), Value(""), Value(7)}) {
    SCOPED_TRACE(os::describe(key));
    server.clearRequests();
    Reply broken = CashierGatewayServer::replyWith(Value::dict());
    // Puts the key under data.params of the proto part in place of the server's own proto. No new
    // key pair is made, so the index of the working key stays 0.
    broken.proto =
        Value::dict({{"data", Value::dict({{"params", Value::dict({{"public_key", key}})}})}});
    server.enqueueReply(broken);
    Received received;
    processor->processOrder("order", received.block());
    ASSERT_TRUE(received.waitFor());
    // The resend and the next request are sealed with the key that works.
    processor->processOrder("next", received.block());
    ASSERT_TRUE(received.waitFor(2));
    EXPECT_EQ(received.last()["command"], Value("h5pay"));
    auto requests = server.requests();
    // The first pay, its resend, and the pay for "next". An unusable key still leads to a resend,
    // but must not replace the stored key, or the second and third request would come without an
    // envelope.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
      EXPECT_TRUE(request.hasEnvelope);
      EXPECT_EQ(request.keyPairIndex, 0u);
    }
    EXPECT_EQ(APaySecurity::sharedSecurity().publicKey(), kAPayBuiltInPublicKey);
  }
}

// --- overlapping requests -------------------------------------------------------------------

TEST_F(GatewayTest, OverlappingRequestsAreEachAnsweredOnceToTheirOwnBlock) {
  // The two replies differ in their address alone, so a result given to the wrong block is
  // visible.
  server.enqueueReply(CashierGatewayServer::replyWith(routeWithName("loc:openweb('first','t')")));
  server.enqueueReply(CashierGatewayServer::replyWith(routeWithName("loc:openweb('second','t')")));
  Received a, b;
  processor->processOrder("order-a", a.block());
  processor->processOrder("order-b", b.block());
  ASSERT_TRUE(a.waitFor());
  ASSERT_TRUE(b.waitFor());
  os::testing::runUntilIdle();
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(b.size(), 1u);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Replies went out in arrival order: each order's block has its own.
  const bool aFirst = requests[0].paramsJSON["external_info"] == Value("order-a");
  EXPECT_EQ(a.last()["url"], Value(aFirst ? "first" : "second"));
  EXPECT_EQ(b.last()["url"], Value(aFirst ? "second" : "first"));
}

// --- failures and limits --------------------------------------------------------------------

TEST_F(GatewayTest, TransportFailureReportsTheErrorWithTheFailingURL) {
  os::testing::HttpFault fault;
  fault.closeWithoutAnswer = true;
  server.http().setFault("/mgw.htm", fault);
  Received received;
  processor->processOrder("order", received.block(loading));
  ASSERT_TRUE(received.waitFor());
  auto error = received.last()["error"].error();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), os::kURLErrorDomain);
  ASSERT_EQ(tracks->events().size(), 1u);
  // The report is put together from the error the block received, so the test does not fix which
  // code a closed connection gives. Its shape is the code, then the description and the full
  // gateway address, split by a bar and set in brackets.
  EXPECT_EQ(tracks->events()[0], "net:net(http err(" + std::to_string(error->code()) + "))|(" +
                                     error->localizedDescription() + "|" + server.gatewayURL() +
                                     ")");
  // A failed request follows the same order as a successful one: the view is dismissed after the
  // block, so a failure cannot leave it on the screen.
  EXPECT_EQ(loading->events(), (std::vector<std::string>{"show", "block", "dismiss"}));
}

// Every request type the processor sends, on a connection an earlier
// exchange kept alive that dies after the gateway did the work: the
// configuration question is a read; every other type reaches the gateway
// once and its block hears the lost connection. A type without a sender
// here fails the test.
TEST_F(GatewayTest, EveryRequestTypeButTheReadReachesTheGatewayOnceWhenItsConnectionDies) {
  const Value log = Value::dict({{"proto_data", Value(os::dataFromString("{}"))},
                                 {"param_data", Value(os::dataFromString("x"))}});
  // Keyed by the type names the processor uses. The log request is the one whose type is the empty
  // string.
  const std::map<std::string, std::function<void(APayProcessorInterface::ResultBlock)>> senders = {
      {"pay", [&](auto block) { processor->processOrder("order", block); }},
      {"auth", [&](auto block) { processor->processAuthInfo("app_id=1&biz=auth", block); }},
      {"tid", [&](auto block) { processor->processGenTid(block); }},
      {"info", [&](auto block) { processor->processGetConfigInfo(block); }},
      {"", [&](auto block) { processor->processLog(log, block); }},
  };
  // The list comes from the processor and not from the map above, so a newly added type is found
  // here even if nobody adds a sender for it.
  for (const std::string& type : APayProcessor::requestTypes()) {
    SCOPED_TRACE("type \"" + type + "\"");
    auto sender = senders.find(type);
    ASSERT_NE(sender, senders.end()) << "no sender for the type";
    const bool read = APayProcessor::sendingFor(type) == APayNetwork::Sending::Read;
    EXPECT_EQ(read, type == "info");
    // A kept-alive connection to the gateway.
    Received warm;
    // A config request, being a read, is used to warm up, since it starts no pay. Its request is
    // cleared from the record afterwards so that it does not count below.
    processor->processGetConfigInfo(warm.block());
    ASSERT_TRUE(warm.waitFor());
    server.clearRequests();
    os::testing::HttpFault fault;
    // The connection closes after the server has handled the request, so the work is done and the
    // client cannot know it. With times set to 1 a repeated request would succeed, and an unwanted
    // repeat would show as a second request and a normal result.
    fault.closeAfterHandler = true;
    fault.times = 1;
    server.http().setFault("/", fault);  // the cashier and the log gateway alike
    Received received;
    sender->second(received.block());
    ASSERT_TRUE(received.waitFor());
    server.http().clearFaults();
    if (read) {
      // The gateway's connections are not kept for another request (the
      // cashier's trust answer isolates them), so a read has no kept-alive
      // connection to lose; it is answered on its own.
      EXPECT_LE(server.requests().size(), 2u);
      continue;
    }
    // One request and an error for the caller: sending again by itself could carry out a pay
    // twice, so the decision is left to whoever called.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(errorCode(received.last()), os::net::kURLErrorNetworkConnectionLost);
  }
}

TEST_F(GatewayTest, ParametersTooLargeForTheLengthFieldAreNotSent) {
  // Random text does not compress: its ciphertext would need six digits.
  std::string order;
  while (order.size() < 200000) order += NSStringAPEX::randomNumWithCount(1000);
  Received received;
  processor->processOrder(order, received.block());
  ASSERT_TRUE(received.waitFor());
  auto error = received.last()["error"].error();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), kAPProcessorErrorDomain);
  // The domain and the code both differ from system busy, so a caller can tell a request that was
  // too large from one the gateway could not answer.
  EXPECT_NE(error->code(), kAPSystemBusyErrorCode);
  EXPECT_EQ(server.requestCount(), 0u);

  Received log;
  // 100,000 is the smallest length with six digits. Repeated characters are enough here, because
  // the proto part is framed without being compressed; the small second part shows that either
  // part alone can stop the request.
  processor->processLog(Value::dict({{"proto_data", Value(os::Data(100000, '{'))},
                                     {"param_data", Value(os::Data(4, 'x'))}}),
                        log.block());
  ASSERT_TRUE(log.waitFor());
  EXPECT_EQ(log.last()["error"].error()->domain(), kAPProcessorErrorDomain);
  EXPECT_EQ(server.requestCount(), 0u);
}

// --- log requests ---------------------------------------------------------------------------

TEST_F(GatewayTest, LogRequestFramesTheRecordAndResendsOnceForAKeyUpdate) {
  const std::string proto = "{\"data\":{\"api_name\":\"log\"}}";
  const Value log = Value::dict({{"proto_data", Value(os::dataFromString(proto))},
                                 {"param_data", Value(os::dataFromString("[a|b|c]"))}});
  // The key update answers the first sending and the server's default answer, with "ok" as its
  // result, answers the second.
  server.enqueueReply(CashierGatewayServer::keyUpdateReply());
  Received received;
  processor->processLog(log, received.block());
  ASSERT_TRUE(received.waitFor());
  os::testing::runUntilIdle();
  EXPECT_EQ(received.size(), 1u);
  EXPECT_EQ(received.last(), Value::dict({{"result", Value("ok")}}));
  auto requests = server.logRequests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    ASSERT_TRUE(request.decoded) << request.failure;
    // Log requests go to their own path and without the cashier's AppId and Operation-Type
    // headers, but use the same frame, sealing and gzip header as a pay.
    EXPECT_EQ(request.record.path, "/sdklog.do");
    EXPECT_EQ(os::stringFromData(request.params), "[a|b|c]");
    EXPECT_EQ(request.proto, Value::dict({{"data", Value::dict({{"api_name", Value("log")}})}}));
    EXPECT_EQ(request.header("Vzp-Gzip"), "true");
    EXPECT_FALSE(request.record.hasHeader("AppId"));
    EXPECT_FALSE(request.record.hasHeader("Operation-Type"));
  }
  EXPECT_NE(requests[0].requestKey, requests[1].requestKey);

  // The bound applies to log requests as well: the second key update in a row ends this one as
  // system busy, even though the log request before it had already used its resend.
  server.enqueueReply(CashierGatewayServer::keyUpdateReply());
  server.enqueueReply(CashierGatewayServer::keyUpdateReply());
  processor->processLog(log, received.block());
  ASSERT_TRUE(received.waitFor(2));
  EXPECT_TRUE(isSystemBusy(received.last()));
  EXPECT_TRUE(tracks->events().empty());
}

TEST_F(GatewayTest, LogRequestFailuresReachTheBlockWithoutTracking) {
  const Value log = Value::dict({{"proto_data", Value(os::dataFromString("{}"))},
                                 {"param_data", Value(os::dataFromString("x"))}});
  // The same status sent to a pay produces a tracking event. A log request passes the error to its
  // block and reports nothing.
  server.enqueueReply(CashierGatewayServer::statusReply(500));
  Received received;
  processor->processLog(log, received.block());
  ASSERT_TRUE(received.waitFor());
  EXPECT_EQ(errorCode(received.last()), -1011);
  server.enqueueReply(CashierGatewayServer::rawReply(Raw::BadPadding));
  processor->processLog(log, received.block());
  ASSERT_TRUE(received.waitFor(2));
  // A log reply that cannot be decrypted gives a nil value, where a pay would get the system-busy
  // error. A caller of processLog must therefore be ready for nil.
  EXPECT_TRUE(received.last().isNil());
  EXPECT_TRUE(tracks->events().empty());
}

// --- pure parts -----------------------------------------------------------------------------

TEST(APayProcessorParts, ZipTypeFromTheFirstMatchingHeader) {
  // The headers are a list of pairs and not a map, because one row needs two names that differ in
  // case alone and depends on their order.
  struct Case {
    std::vector<std::pair<std::string, Value>> headers;
    std::int64_t zipType;
  };
  // The header name is compared whole and without regard to case, so X-Vzp-Gzip does not count.
  // The value is read loosely: "9x" is true for its leading nonzero digit, "YES" and "True" count
  // too. An empty value is the same as no header. In the row with two spellings "false" comes
  // first and wins.
  const std::vector<Case> cases = {
      {{{"Vzp-Gzip", Value("true")}}, kAPZipTypeGzip},
      {{{"VZP-GZIP", Value("True")}}, kAPZipTypeGzip},
      {{{"vzp-gzip", Value("YES")}}, kAPZipTypeGzip},
      {{{"vzp-gzip", Value("1")}}, kAPZipTypeGzip},
      {{{"vzp-gzip", Value("9x")}}, kAPZipTypeGzip},
      {{{"Vzp-Gzip", Value("false")}}, kAPZipTypePlain},
      {{{"Vzp-Gzip", Value("0")}}, kAPZipTypePlain},
      {{{"Vzp-Gzip", Value("no")}}, kAPZipTypePlain},
      {{{"Vzp-Gzip", Value("")}}, kAPZipTypeNotStated},
      {{{"Content-Type", Value("text/plain")}}, kAPZipTypeNotStated},
      {{{"X-Vzp-Gzip", Value("true")}}, kAPZipTypeNotStated},
      {{{"vzp-gzip", Value("false")}, {"Vzp-Gzip", Value("true")}}, kAPZipTypePlain},
      {{}, kAPZipTypeNotStated},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(APayProcessor::getZipTypeFromHeader(Value::dict(c.headers)), c.zipType)
        << os::describe(Value::dict(c.headers));
  }
}

TEST(APayProcessorParts, ProcessJSCommandTable) {
  // Two valid base64 texts whose content is valid JSON. The first is an object and becomes
  // ap_h5_options, the second is an array and is dropped.
  const std::string options = os::crypto::base64Encode(os::dataFromString("{\"k\":\"v\"}"));
  const std::string notObject = os::crypto::base64Encode(os::dataFromString("[1]"));
  auto download = [](const std::string& url) {
    return Value::dict({{"command", Value("download")}, {"url", Value(url)}});
  };
  // A nil expected value means that the text is no command.
  struct Case {
    std::string command;
    Value expected;
  };
  // Argument counts are exact: update takes 3, confirm 6, exit none, wappay 1 or 2, openweb 1 to
  // 3. The download address stands in brackets without quotes; empty brackets give an empty
  // address, while no brackets at all give the wallet's download page. Options that are no base64
  // or no JSON object are dropped and the page still opens, but a damaged quote voids the whole
  // command. Names are matched with their case, and the s suffix on some rows keeps the zero byte
  // in the string.
  const std::vector<Case> cases = {
      {"js://update('a','TID','KEY')", Value::dict({{"command", Value("update_tid")},
                                                    {"tid", Value("TID")},
                                                    {"client_key", Value("KEY")}})},
      {"js://update('a','TID','KEY','d')", Value()},
      {"js://wappay('u')", Value::dict({{"command", Value("wappay")}, {"url", Value("u")}})},
      {"js://wappay('u','p')",
       Value::dict({{"command", Value("wappay")}, {"url", Value("u")}, {"params", Value("p")}})},
      {"js://wappay('u','p','q')", Value()},
      {"js://wappay", Value()},
      {"js://wappay('','')",
       Value::dict({{"command", Value("wappay")}, {"url", Value("")}, {"params", Value("")}})},
      {"js://confirm('t','m','o','c','oa','ca')",
       Value::dict({{"command", Value("confirm")},
                    {"confirm_param", Value::dict({{"title", Value("t")},
                                                   {"message", Value("m")},
                                                   {"ok", Value("o")},
                                                   {"cancel", Value("c")},
                                                   {"ok_action", Value("oa")},
                                                   {"cancel_action", Value("ca")}})}})},
      {"js://confirm('t','m','o','c','oa')", Value()},
      {"js://exit", Value::dict({{"command", Value("exit")}})},
      {"js://exit('x')", Value()},
      {"js://download(https://d.example/x)", download("https://d.example/x")},
      {"js://download(https://d.example/x", Value()},
      {"js://download()", download("")},
      {"js://download", download(APayProcessor::walletDownloadURL())},
      {"js://download(a)(b)", Value()},
      {"loc:openweb('u','t','" + options + "')",
       Value::dict(
           {{"command", Value("h5pay")},
            {"url", Value("u")},
            {"params", Value::dict({{"title", Value("t")},
                                    {"ap_h5_options", Value::dict({{"k", Value("v")}})}})}})},
      {"loc:openweb('u','t','" + notObject + "')",
       Value::dict({{"command", Value("h5pay")},
                    {"url", Value("u")},
                    {"params", Value::dict({{"title", Value("t")}})}})},
      {"loc:openweb('u','t','%%%')",
       Value::dict({{"command", Value("h5pay")},
                    {"url", Value("u")},
                    {"params", Value::dict({{"title", Value("t")}})}})},
      {"loc:openweb('u','t')", Value::dict({{"command", Value("h5pay")},
                                            {"url", Value("u")},
                                            {"params", Value::dict({{"title", Value("t")}})}})},
      {"loc:openweb('u')", Value::dict({{"command", Value("h5pay")}, {"url", Value("u")}})},
      {"loc:openweb('u", Value()},
      {"loc:openweb('u','t','o','x')", Value()},
      {"loc:openweb", Value()},
      // A quote inside an argument moves the pieces: the command is damaged.
      {"loc:openweb('u'x','t')", Value()},
      {"loc:openweb('u','t'x')", Value()},
      {"loc:openweb('u','t','" + options + "'x)", Value()},
      {"js://wappay('u'','p')", Value()},
      {"js://update('a','T'D','KEY')", Value()},
      {"js://confirm('t','m','o','c','oa','c'a')", Value()},
      {"loc:openweb( 'u' , 't' )", Value()},
      {"loc:openweb('u\0v','t')"s, Value()},
      {"js://exit\0"s, Value()},
      {"JS://exit", Value()},
      {"Loc:openweb('u')", Value()},
      {" js://exit", Value()},
      {"", Value()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(APayProcessor::processJSCommand(c.command), c.expected) << c.command;
  }
}

TEST(APayProcessorParts, DownloadWithoutAddressNamesTheConfiguredAppStoreHost) {
  APayProcessor::setAppStoreHost("apps.example.test");
  EXPECT_EQ(APayProcessor::processJSCommand("js://download")["url"],
            Value("https://apps.example.test/cn/app/zhi-fu-bao-qian-bao-qiang/id333206289?mt=8"));
  // The host is a static setting, so it is put back for the tests that follow.
  APayProcessor::setAppStoreHost(APayProcessor::kUnconfiguredAppStoreHost);
}

// Whole route names: empty pieces, commands that set nothing, at most one
// that sets the route, and a ";" inside a quoted argument kept as text.
TEST(APayProcessorParts, AnalyseJSCommandTakesWholeRouteNames) {
  // The expected address also tells two outcomes apart: an empty string is a route with an empty
  // address, nil is no route at all.
  struct Case {
    std::string command;
    Value url;  // of the result; nil: no result
  };
  const std::vector<Case> cases = {
      {"loc:openweb('u')", Value("u")},
      {"js://exit", Value()},
      {"js://exit;js://download(x);;", Value()},
      {"js://wappay('a');js://exit;;js://download(x)", Value("a")},
      {";;loc:openweb('c');", Value("c")},
      {"js://exit;loc:openweb('u');", Value("u")},
      {"js://update('x','T','K');loc:openweb('u','t')", Value("u")},
      {"loc:openweb('https://127.0.0.1:1/a;b=1','t;x')", Value("https://127.0.0.1:1/a;b=1")},
      {"loc:openweb('','')", Value("")},
      // As much as a reply has to say: each command once, eight pieces.
      {"js://update('x','T','K');js://exit;js://download;loc:openweb('u');;;;", Value("u")},
  };
  for (const auto& c : cases) {
    // The writes are collected in this object and not stored at once. That is what lets these
    // tests run without a device state, and lets a reply be refused after some of its pieces were
    // read.
    APayProcessor::DeviceWrites writes;
    const Value result = APayProcessor::analyseJSCommand(c.command, writes);
    EXPECT_EQ(result["url"], c.url) << c.command;
    // Needed beside the check above, since looking up "url" in a nil result gives nil as well and
    // would hide a result that has no address.
    EXPECT_EQ(result.isNil(), c.url.isNil()) << c.command;
  }
  APayProcessor::DeviceWrites writes;
  // The ok action is itself a command and is turned into its dictionary. "nope" is none, so it
  // stays text; an action that cannot be read does not make the confirm fail.
  const Value confirm = APayProcessor::analyseJSCommand(
      "js://exit;js://confirm('t','m','o','c','js://download(d)','nope')", writes);
  EXPECT_EQ(confirm["command"], Value("confirm"));
  EXPECT_EQ(confirm["confirm_param"]["ok_action"],
            Value::dict({{"command", Value("download")}, {"url", Value("d")}}));
  EXPECT_EQ(confirm["confirm_param"]["cancel_action"], Value("nope"));
}

// Every shape of a route name that is not whole and well-formed is refused
// as a whole: no route, and no tid update of any of its pieces.
TEST(APayProcessorParts, AnalyseJSCommandRefusesHostileRouteNames) {
  // The shape names the rule that the text breaks and appears in the trace when a row fails.
  struct Case {
    const char* shape;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"argument never closed", "loc:openweb('u"},
      {"argument never closed", "loc:openweb('u','t"},
      {"argument never closed", "loc:openweb('u','t'"},
      {"argument never closed", "js://wappay('https://127.0.0.1:1/a;loc:openweb('b')"},
      {"argument never closed", "js://update('x','T','K';loc:openweb('u')"},
      {"argument never closed", "js://download(https://127.0.0.1:1/a;loc:openweb('u')"},
      {"quote inside an argument", "loc:openweb('https://127.0.0.1:1/a');alert(1);//','x')"},
      {"quote inside an argument", "js://wappay('https://127.0.0.1:1/a');//','p')"},
      {"quote inside an argument", "loc:openweb('u'x','t');loc:openweb('v')"},
      {"quote inside an argument", "js://confirm('t','m','o','c','oa','c'a')"},
      {"name matched by its prefix", "loc:openwebX('https://127.0.0.1:1/evil')"},
      {"name matched by its prefix", "loc:openweb2('u')"},
      {"name matched by its prefix", "js://wappayy('u')"},
      {"name matched by its prefix", "js://exitX;loc:openweb('u')"},
      {"name matched by its prefix", "js://downloads(x);loc:openweb('u')"},
      {"name matched by its prefix", "js://exit('x');loc:openweb('u')"},
      {"name in another case", "Loc:openweb('u')"},
      {"text between name and arguments", "loc:openweb ('u')"},
      {"text between name and arguments", "loc:openweb x('u')"},
      {"text between name and arguments", "js://wappay/('u')"},
      {"text inside the argument list", "loc:openweb( 'u' , 't' )"},
      {"text inside the argument list", "loc:openweb('u' ,'t')"},
      {"text inside the argument list", "loc:openweb('u''t')"},
      {"text after the arguments", "loc:openweb('u')x"},
      {"text after the arguments", "loc:openweb('u')'v'"},
      {"text after the arguments", "loc:openweb('u'))"},
      {"text after the arguments", "js://download(a)(b);loc:openweb('u')"},
      {"piece that is no command", "loc:openweb('u');alert(1)"},
      {"piece that is no command", "loc:openweb('u');x"},
      {"piece that is no command", "loc:openweb('u'); "},
      {"piece that is no command", " ;loc:openweb('u')"},
      {"piece that is no command", "loc:openweb('u') ; js://exit"},
      {"piece that is no command", "loc:openweb('u');//"},
      {"second route command",
       "loc:openweb('https://127.0.0.1:1/good','收银台');"
       "loc:openweb('https://127.0.0.1:1/evil')"},
      {"second route command", "js://wappay('a');js://wappay('b')"},
      {"second route command", "js://wappay('a');loc:openweb('b')"},
      {"second route command", "loc:openweb('a');js://confirm('t','m','o','c','oa','ca')"},
      {"second route command", "js://update('x','T','K');loc:openweb('a');loc:openweb('b')"},
      {"a command twice", "js://update('x','T1','K1');js://update('x','T2','K2');loc:openweb('u')"},
      {"a command twice", "js://exit;loc:openweb('u');js://exit"},
      {"a command twice", "js://download;js://download(d);loc:openweb('u')"},
      {"more pieces than a route has", ";;;;;;;;loc:openweb('u')"},
      {"more pieces than a route has", "loc:openweb('u');js://exit;;;;;;;"},
      {"extra argument", "loc:openweb('u','t','o','https://127.0.0.1:1/evil')"},
      {"extra argument", "js://wappay('u','p','q')"},
      {"extra argument", "js://update('a','T','K','d');loc:openweb('u')"},
      {"missing argument", "js://update('a','T');loc:openweb('u')"},
      {"missing argument", "js://confirm('t','m','o','c','oa')"},
      {"missing argument", "loc:openweb()"},
      {"missing argument", "js://wappay"},
      {"NUL", "loc:openweb('u\0v')"s},
      {"NUL", "loc:openweb('u');js://exit\0"s},
      {"NUL", "js://exit\0;loc:openweb('u')"s},
      {"NUL", "js://download(a\0);loc:openweb('u')"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shape) + ": " + c.command);
    APayProcessor::DeviceWrites writes;
    EXPECT_TRUE(APayProcessor::analyseJSCommand(c.command, writes).isNil());
    EXPECT_FALSE(APayRouteName::parse(c.command));
    // A sound update goes in front of the damaged name. The update is read first, so this would
    // catch code that records each piece as it goes and notices the damage later.
    const std::string withUpdate = "js://update('x','TIDNEW','clientkeynew');" + c.command;
    EXPECT_TRUE(APayProcessor::analyseJSCommand(withUpdate, writes).isNil());
    // The same object went through both calls, so these checks cover the row's own updates, as in
    // the rows with T1 and T2, and the one put in front.
    EXPECT_EQ(writes.tid, std::nullopt);
    EXPECT_EQ(writes.clientKey, std::nullopt);
  }
  // Quotes written as JSON escapes are quotes once the reply is read: the
  // injected second command is refused the same way.
  const Value reply = os::foundation::JSONSerialization::JSONObjectWithData(os::dataFromString(
      R"json({"form":{"onload":{"name":"loc:openweb(\u0027https://127.0.0.1:1/good\u0027,)json"
      R"json(\u0027t\u0027);loc:openweb(\u0027https://127.0.0.1:1/evil\u0027)"}}})json"));
  // Makes sure the JSON itself is sound; otherwise the nil below could come from a failed parse
  // and would say nothing about the route name.
  ASSERT_TRUE(reply.isDict());
  APayProcessor::DeviceWrites writes;
  EXPECT_TRUE(APayProcessor::processDataWithJson(reply, writes).isNil());
}

// A whole name re-serialises to its own text, and a serialised name reads
// back as the same name; names outside the grammar have no text.
TEST(APayProcessorParts, RouteNamesRoundTrip) {
  for (const char* text :
       {"", ";", "js://exit", "js://download", "js://download()", "js://download(https://x/a)",
        "js://update('','T','K');;loc:openweb('u','t','b3B0')", "js://wappay('u','p');js://exit",
        "js://confirm('t','m','o','c','js://exit','js://download(d)')", "loc:openweb('a;b')"}) {
    auto route = APayRouteName::parse(text);
    ASSERT_TRUE(route) << text;
    EXPECT_EQ(route->serialise(), std::optional<std::string>(text));
  }
  using Kind = APayRouteCommand::Kind;
  // Commands built by hand can hold what no parsed text could. A quote would end the openweb
  // argument early, a closing bracket would end the download address, and wappay takes two
  // arguments at most. Serialising them would give a text that reads back as something else or not
  // at all.
  const APayRouteCommand quote{Kind::OpenWeb, {"a'b"}};
  const APayRouteCommand tooMany{Kind::Wappay, {"a", "b", "c"}};
  const APayRouteCommand paren{Kind::Download, {"a)b"}};
  const APayRouteCommand openweb{Kind::OpenWeb, {"u"}};
  for (const auto& bad : {quote, tooMany, paren}) EXPECT_FALSE(bad.serialise());
  // The openweb command is valid alone, but two of them with an empty piece between break the rule
  // of one route per name. The bound thus applies when writing as well as when reading.
  EXPECT_FALSE((APayRouteName{{openweb, std::nullopt, openweb}}.serialise()));
  // A name without pieces has no text, since even the empty text reads back as one empty piece.
  EXPECT_FALSE(APayRouteName{}.serialise());
}

// Through the gateway, a hostile route name ends as the system-busy error.
TEST_F(GatewayTest, AHostileRouteNameEndsAsSystemBusy) {
  // Three of the refused shapes, a second route, a longer command name and an argument that is not
  // closed, sent through a real exchange to show that the refusal reaches the caller's block.
  for (const std::string name :
       {"loc:openweb('https://127.0.0.1:1/good','t');loc:openweb('https://127.0.0.1:1/evil')",
        "loc:openwebX('https://127.0.0.1:1/evil')", "loc:openweb('u"}) {
    SCOPED_TRACE(name);
    server.enqueueReply(CashierGatewayServer::replyWith(routeWithName(name)));
    Received received;
    processor->processOrder("order", received.block());
    ASSERT_TRUE(received.waitFor());
    EXPECT_TRUE(isSystemBusy(received.last()));
  }
}

TEST(APayProcessorParts, GzipRoundTripAndInflateLimits) {
  // The output is over four times the 16 KiB step, so the buffer has to grow several times while
  // the input stays tiny. The different ending shows whether the last, partly filled step is kept.
  const os::Data text = os::dataFromString(std::string(70000, 'a') + "tail");
  auto zipped = APayProcessor::gzipCompressWithData(text);
  ASSERT_TRUE(zipped);
  EXPECT_EQ((*zipped)[0], 0x1f);
  EXPECT_EQ((*zipped)[1], 0x8b);
  // Checked first with the test server's own gunzip and then with the processor's, so a mistake
  // shared by both directions of the processor's code would not cancel itself out.
  EXPECT_EQ(GatewayCryptoKit::gunzip(*zipped), text);
  EXPECT_EQ(APayProcessor::gzipDecompressWithData(*zipped), text);
  // Incompressible data larger than one 16 KiB step.
  os::Data noise;
  while (noise.size() < 50000) {
    auto piece = os::dataFromString(NSStringAPEX::randomNumWithCount(1000));
    noise.insert(noise.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(APayProcessor::gzipDecompressWithData(*APayProcessor::gzipCompressWithData(noise)),
            noise);
  // A 1-byte stream used to grow by nothing; a truncated one never ends.
  EXPECT_FALSE(APayProcessor::gzipDecompressWithData(os::Data{0x1f}));
  // Half of a good stream: the header and the first blocks are fine, but the end of the stream is
  // not reached. The partial output must not be returned as if it were whole.
  EXPECT_FALSE(APayProcessor::gzipDecompressWithData(
      os::Data(zipped->begin(), zipped->begin() + zipped->size() / 2)));
  EXPECT_FALSE(APayProcessor::gzipDecompressWithData(os::Data()));
  // Exactly the limit inflates; one byte more does not.
  EXPECT_EQ(APayProcessor::gzipDecompressWithData(
                GatewayCryptoKit::gzip(os::Data(kAPMaxInflatedLength, 'z')))
                ->size(),
            kAPMaxInflatedLength);
  EXPECT_FALSE(APayProcessor::gzipDecompressWithData(
      GatewayCryptoKit::gzip(os::Data(kAPMaxInflatedLength + 1, 'z'))));
}

TEST(APayProcessorParts, LogGatewayAddressKeepsHostAndPortOnly) {
  // The scheme is forced to https and the path and query are replaced by the fixed log path; host
  // and port are what remains of the given address.
  APayProcessor::setLogGatewayURL("http://127.0.0.1:8443/anything?x=1");
  EXPECT_EQ(APayProcessor::logGatewayURL(), "https://127.0.0.1:8443/sdklog.do");
  APayProcessor::setLogGatewayURL("not a url");
  // An address that does not parse is ignored, and the one set before stays in force.
  EXPECT_EQ(APayProcessor::logGatewayURL(), "https://127.0.0.1:8443/sdklog.do");
  // Puts the static setting back for later tests. The check below shows that this constant comes
  // through the setter unchanged.
  APayProcessor::setLogGatewayURL(APayProcessor::kUnconfiguredLogGatewayURL);
  EXPECT_EQ(APayProcessor::logGatewayURL(), APayProcessor::kUnconfiguredLogGatewayURL);
}

}  // namespace

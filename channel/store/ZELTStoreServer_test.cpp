/*
 * Runs the store's server calls against the scripted game server game_ and checks both what was
 * sent and what came back. Loads are checked for the main queue, purchases for a queue that isn't
 * main, and failed loads for their HUD text. Since replies arrive later, these tests start a call,
 * wait with waitFor until a captured variable changes, and only then assert. The signature, order
 * notice and query tests compare returned texts directly and need no waiting.
 */
#include "channel/store/ZELTStoreServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "channel/ZELTNetworkManager.h"
#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "os/base/Describe.h"
#include "os/crypto/Digest.h"
#include "os/dispatch/Queue.h"

namespace {

using os::Value;
using store_testing::StoreTest;

class ZELTStoreServerTest : public StoreTest {};

// The number 200 and the text "200" must both pass. A reply without a status and a nil reply are
// refused just like a "500", so a caller may pass on whatever it got.
TEST_F(ZELTStoreServerTest, AReplyIsAcceptedWhenItsStatusReads200) {
  const std::pair<Value, bool> cases[] = {
      {Value::dict({{"status", 200}}), true},
      {Value::dict({{"status", "200"}}), true},
      {Value::dict({{"msg", "ok"}}), false},
      {Value::dict({{"status", "500"}}), false},
      {Value(), false},
  };
  for (const auto& [reply, accepted] : cases) {
    SCOPED_TRACE(os::describe(reply));
    EXPECT_EQ(ZELTStoreServer::isAccepted(reply), accepted);
  }
}

TEST_F(ZELTStoreServerTest, ARefusalShowsTheServersMessageOrTheClientsText) {
  const std::string unknown = "网络请求发生未知错误，请稍后再试！";
  // The number 3 is shown as "3", while a dictionary counts as no message. The last case is cut:
  // 300 characters become the first 256 followed by "…".
  const std::pair<Value, std::string> cases[] = {
      {Value("库存不足"), "库存不足"},
      {Value(), unknown},
      {Value::null(), unknown},
      {Value(""), unknown},
      {Value::dict({{"t", "x"}}), unknown},
      {Value(3), "3"},
      {Value(std::string(300, 'm')), std::string(256, 'm') + "…"},
  };
  for (const auto& [msg, shown] : cases) {
    SCOPED_TRACE(os::describe(msg));
    auto reply = os::MutableDict::from(Value::dict({{"status", "500"}}));
    // A nil msg is left out of the reply, so that case tests a missing key, while Value::null() is
    // stored and tests a key that is present but null.
    if (!msg.isNil()) reply.set("msg", msg);
    ZELTStoreServer::showRefusal(reply.value());
    EXPECT_TRUE(waitForHUD(shown));
  }
}

// Every load a store screen waits for that fails shows the client's text.
TEST_F(ZELTStoreServerTest, AFailedLoadShowsTheClientsTextAndTheNextLoadWorks) {
  os::testing::HttpFault garbage;
  garbage.garbageBody = true;
  os::testing::HttpFault closed;
  closed.closeWithoutAnswer = true;
  struct Case {
    const char* name;
    std::function<void()> script;
    std::string shown;
  };
  const char* path = "levelstore/goodsnew";
  const std::string unknown = "网络请求发生未知错误，请稍后再试！";
  // An answer of 500 and a closed connection have texts of their own; the other three failures
  // share the unknown-error text.
  const std::vector<Case> cases = {
      {"500", [&] { game_.replyRaw(path, "{}", 500); }, "服务器异常！"},
      {"401", [&] { game_.replyRaw(path, "", 401); }, unknown},
      {"garbage", [&] { game_.fault(path, garbage); }, unknown},
      {"closed", [&] { game_.fault(path, closed); }, "连接丢失，请稍后重试！"},
      {"over the body limit",
       [&] {
         // The body scripted next carries 200 x's plus its JSON around them, well over 64. It is
         // valid JSON with status 200, so only the limit can make this load fail.
         ZELTNetworkManager::setMaximumResponseBodyLength(64);
         game_.replyRaw(path, "{\"status\":200,\"data\":\"" + std::string(200, 'x') + "\"}");
       },
       unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game_.resetScripts();
    c.script();
    bool failed = false, replied = false;
    ZELTStoreServer::get(
        std::string(path) + "?level=30", [&](const Value&) { replied = true; },
        [&] { failed = true; });
    // Waiting for either block ends the wait even when a load wrongly succeeds; the next line then
    // tells which one ran.
    ASSERT_TRUE(waitFor([&] { return failed || replied; }));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(waitForHUD(c.shown));
    // Limit and script must both be undone before the second load, which uses the same path and
    // has to be accepted. It shows that a failure leaves nothing behind that spoils later loads.
    ZELTNetworkManager::setMaximumResponseBodyLength(-1);
    game_.resetScripts();
    Value next;
    ZELTStoreServer::get(std::string(path) + "?level=30", [&](const Value& r) { next = r; });
    ASSERT_TRUE(waitFor([&] { return !next.isNil(); }));
    EXPECT_TRUE(ZELTStoreServer::isAccepted(next));
  }
}

TEST_F(ZELTStoreServerTest, TheSignIsTheMD5OfTheFieldsRandomAndStoreKey) {
  // The key is written out again here so that a change to kStoreKey fails the test instead of
  // silently changing every signature.
  const std::string key = "5f3c9e1a7b2d4086c1e8f0a3b6d9c274";
  EXPECT_EQ(ZELTStoreServer::kStoreKey, key);
  // The texts are joined without separators, so u1, g1, (null), 42 and 12345 are hashed as
  // "u1g1(null)4212345" plus the key. A "(null)" is signed like any other text, and with no fields
  // only random and key remain.
  EXPECT_EQ(ZELTStoreServer::sign({"u1", "g1", "(null)", "42"}, "12345"),
            os::crypto::md5Hex("u1g1(null)4212345" + key));
  EXPECT_EQ(ZELTStoreServer::sign({}, "10000"), os::crypto::md5Hex("10000" + key));
  // Two purchases, two randoms (a repeat has a chance of 1 in 90000).
  const std::string a = ZELTStoreServer::randomText(), b = ZELTStoreServer::randomText();
  EXPECT_EQ(a.size(), 5u);
  EXPECT_NE(a, b);
  // The same field signed with two randoms must give two signatures, which shows that random
  // really goes into the hash.
  EXPECT_NE(ZELTStoreServer::sign({"42"}, a), ZELTStoreServer::sign({"42"}, b));
}

TEST_F(ZELTStoreServerTest, AGetSendsTheWholeAddressAndRepliesOnMain) {
  std::atomic<bool> onMain{false};
  Value reply;
  // get takes an address that is already written out, so the parentheses stand here as they are;
  // pathWithQuery would write them as %28null%29.
  ZELTStoreServer::get("levelstore/goodsnew?server_id=(null)&level=30", [&](const Value& r) {
    onMain = os::dispatch::isMainThread();
    reply = r;
  });
  ASSERT_TRUE(waitFor([&] { return !reply.isNil(); }));
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(ZELTStoreServer::isAccepted(reply));
  auto request = game_.lastRequestTo("levelstore/goodsnew");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->queryItems.at("server_id"), "(null)");
  EXPECT_EQ(request->queryItems.at("level"), "30");
}

TEST_F(ZELTStoreServerTest, APostSendsTheFormAndRepliesOnTheSessionQueue) {
  const std::string random = "12345";
  // Holds the signed fields and random but not the sign itself, because orderSign works out the
  // expected sign from it below.
  const std::map<std::string, std::string> form = {{"super_user_id", "u1"}, {"game_id", "g1"},
                                                   {"service_id", "s1"},    {"role_id", "r1"},
                                                   {"good_id", "42"},       {"random", random}};
  // onMain starts as true, so the check for false passes only if the reply block ran and wrote it.
  std::atomic<bool> done{false}, onMain{true};
  // The reply block runs on the session's queue while the test waits on another thread, so reply
  // is written and read under this lock.
  std::mutex mutex;
  Value reply;
  ZELTStoreServer::post(
      "charge/levelorder",
      Value::dict({{"super_user_id", "u1"},
                   {"game_id", "g1"},
                   {"service_id", "s1"},
                   {"role_id", "r1"},
                   {"good_id", "42"},
                   {"random", random},
                   {"sign", ZELTStoreServer::sign({"u1", "g1", "s1", "r1", "42"}, random)}}),
      [&](const Value& r) {
        std::lock_guard lock(mutex);
        onMain = os::dispatch::isMainThread();
        reply = r;
        // Set last, so a waiter that sees done also finds onMain and reply filled in.
        done = true;
      });
  ASSERT_TRUE(waitFor([&] { return done.load(); }));
  std::lock_guard lock(mutex);
  EXPECT_FALSE(onMain);
  EXPECT_TRUE(ZELTStoreServer::isAccepted(reply)) << os::describe(reply);
  // The sent sign is compared with the one the game server's side computes from the form, so a
  // wrong field order in the request would show up here.
  EXPECT_EQ(ChannelGameServer::orderSign("charge/levelorder", form),
            game_.lastRequestTo("charge/levelorder")->form.at("sign"));
}

TEST_F(ZELTStoreServerTest, TheOrderNoticeTakesTheModelsValuesAndTheReplysOrderAndRemark) {
  // The order id comes as the number 9001 and must end up as the text "9001", while the model's
  // good id 42 stays a number.
  const Value reply = Value::dict(
      {{"status", "200"}, {"data", Value::dict({{"order_id", 9001}, {"remark", "7|0|0|0|0"}})}});
  const Value notice = ZELTStoreServer::orderNotice("等级礼包", 42, reply, "30");
  EXPECT_EQ(os::describe(notice), os::describe(Value::dict({{"good_name", "等级礼包"},
                                                            {"good_id", 42},
                                                            {"order_id", "9001"},
                                                            {"remark", "7|0|0|0|0"},
                                                            {"money", "30"}})));
  // With nothing given, all five keys must still be there, each reading "(null)", so an observer
  // can read them without checking.
  const Value bare = ZELTStoreServer::orderNotice(Value(), Value(), Value(), Value());
  for (const char* key : {"good_name", "good_id", "order_id", "remark", "money"}) {
    EXPECT_EQ(bare[key].str(), "(null)") << key;
  }

  Value heard;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      ZELTLEVELPAYNotification, nullptr, nullptr,
      [&](const os::foundation::Notification& n) { heard = n.object; });
  // The notice is posted on the calling queue, so the observer has run by the time this returns
  // and no wait is needed.
  ZELTStoreServer::postOrderNotice(ZELTLEVELPAYNotification, notice);
  EXPECT_EQ(os::describe(heard), os::describe(notice));
}

// A plain TEST without the StoreTest fixture, as only text is built. In "s1&good_id=999" the & and
// = become %26 and %3D, so the value can't add a second field; 区服 is written as its six UTF-8
// bytes. The time field behind it shows where the value ends.
TEST(ZELTStoreServerQueryTest, EachValueIsOneQueryComponent) {
  struct Case {
    std::string value;
    std::string written;
  } cases[] = {
      {"s1", "s1"},
      {"(null)", "%28null%29"},
      {"a-b_c.d~e", "a-b_c.d~e"},
      {"s1&good_id=999", "s1%26good_id%3D999"},
      {"r 1#x+y%/?", "r%201%23x%2By%25%2F%3F"},
      {"区服", "%E5%8C%BA%E6%9C%8D"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ZELTStoreServer::pathWithQuery("luck/get", {{"server_id", c.value}, {"time", "day"}}),
              "luck/get?server_id=" + c.written + "&time=day");
  }
  // Without fields the path stays bare, with no trailing "?".
  EXPECT_EQ(ZELTStoreServer::pathWithQuery("menu/new", {}), "menu/new");
}

}  // namespace

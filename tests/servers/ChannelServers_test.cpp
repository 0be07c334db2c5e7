/*
 * Exercises both local channel servers over real HTTP: default replies, recorded requests, scripts
 * and faults, privilege claims, purchase signs, pictures and worker threads. The fixture tests
 * start their own pair of servers, call send(), which blocks until an answer or an error, and then
 * check the parsed JSON or ask the server object what it recorded. The last test does without the
 * fixture, because it counts the threads of the process around start() and opens its connections
 * itself with rawGet().
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/base/Describe.h"
#include "os/crypto/Digest.h"
#include "os/foundation/JSONSerialization.h"
#include "os/graphics/ImageSource.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLConnection.h"
#include "os/net/URLRequest.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"

namespace {

using os::Value;

// What send() got back. Without an HTTP response "status" stays 0, and "json" is nil when the body
// does not parse, so a test can tell a dropped connection from a bad body.
struct Answer {
  int status = 0;
  std::string body;
  Value json;
  bool failed = false;
};

// Sends one blocking request. "form" must already be percent-encoded and is used only when "post"
// is true; a GET carries its fields in the URL.
Answer send(const std::string& url, const std::string& form = "", bool post = false) {
  os::net::URLRequest request(os::URL::parse(url));
  // Bounds the wait in seconds, so a server that does not answer gives a failed Answer instead of
  // hanging the test.
  request.setTimeoutInterval(5);
  if (post) {
    request.setHTTPMethod("POST");
    request.setHTTPBody(os::dataFromString(form));
    request.setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
  }
  os::net::URLResponsePtr response;
  os::ErrorPtr error;
  auto data = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
  Answer answer;
  // Only a missing body counts as failure. An error status such as 404 or 502 still arrives with
  // data and leaves this false.
  answer.failed = !data.has_value();
  if (auto http = os::net::asHTTPResponse(response)) answer.status = http->statusCode();
  if (data) {
    answer.body = os::stringFromData(*data);
    answer.json = os::foundation::JSONSerialization::JSONObjectWithData(*data);
  }
  return answer;
}

// GoogleTest builds a new fixture object for each test, so order numbers, claims, scripts and
// request records start afresh. Expectations such as "GS000001" rely on that.
class ChannelServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
    // that did not start.
    ASSERT_TRUE(sdk_.start());
    ASSERT_TRUE(game_.start());
  }
  ChannelSDKServer sdk_;
  ChannelGameServer game_;
};

TEST_F(ChannelServersTest, SDKDefaultsHaveTheServerShapes) {
  Answer init = send(sdk_.url("init"), "platform_id=256&game_id=1001&os_type=2&", true);
  EXPECT_EQ(init.status, 200);
  EXPECT_EQ(init.json["code"].str(), "200");
  EXPECT_TRUE(init.json["data"]["notice_data"].isDict());
  EXPECT_EQ(init.json["data"]["notice_data"].count(), 0u);

  Answer login = send(sdk_.url("login/index"), "uid=u1&token=t&", true);
  EXPECT_EQ(login.json["data"]["super_user_id"].str(), ChannelSDKServer::kSuperUserID);
  EXPECT_EQ(login.json["data"]["token"].str().size(), 32u);
  // The token is the MD5 of "token" and the uid, so "tokenu1" and "tokenu2" must give different
  // ones.
  Answer other = send(sdk_.url("login/index"), "uid=u2&", true);
  EXPECT_NE(other.json["data"]["token"].str(), login.json["data"]["token"].str());

  EXPECT_EQ(send(sdk_.url("login/enter"), "", true).json["code"].str(), "200");
  EXPECT_EQ(send(sdk_.url("role/index"), "", true).json["data"]["role_id"].str(),
            ChannelSDKServer::kRoleID);
  // Only the order branch of the default replies draws a sequence number, so the requests above do
  // not move it and the first order is number 1.
  const std::string first = send(sdk_.url("order/index"), "", true).json["data"]["order_id"].str();
  const std::string second = send(sdk_.url("order/index"), "", true).json["data"]["order_id"].str();
  EXPECT_EQ(first, "ZELT000001");
  EXPECT_NE(first, second);

  EXPECT_EQ(send(sdk_.url("no/such"), "", true).status, 404);
}

TEST_F(ChannelServersTest, RequestsAreRecordedWithTheirFormFields) {
  // The name holds an encoded "&". The body has to be split into fields before decoding; otherwise
  // "A%26B" would break into "A" and a stray "B".
  send(sdk_.url("role/index"), "super_user_id=100001&role_name=A%26B&sign=abc&", true);
  // The leading slash makes no difference: the same request is counted below as "role/index".
  auto record = sdk_.lastRequestTo("/role/index");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->method, "POST");
  EXPECT_EQ(record->form.at("role_name"), "A&B");
  EXPECT_EQ(record->form.at("sign"), "abc");
  EXPECT_EQ(sdk_.requestCount("role/index"), 1u);
  // The fields of a GET are recorded in "queryItems", not in "form", and are decoded as well:
  // "S%201" becomes "S 1".
  send(game_.url("menu/new?game_id=1001&server_id=S%201"));
  auto get = game_.lastRequestTo("menu/new");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->queryItems.at("server_id"), "S 1");
  // Each server keeps its own record, so the GET sent to game_ does not show up here.
  EXPECT_EQ(sdk_.requests().size(), 1u);
  sdk_.clearRequests();
  EXPECT_EQ(sdk_.requestCount("role/index"), 0u);
}

TEST_F(ChannelServersTest, ScriptsTakePrecedenceInOrder) {
  sdk_.reply("role/index", ChannelSDKServer::failure("角色不存在"));
  // Set after the lasting reply but used up first: request one gets this 201, request two falls
  // back to the refusal.
  sdk_.replyOnce("role/index", ScriptedJSONServer::Reply::JSON(ChannelSDKServer::success(), 201));
  Answer once = send(sdk_.url("role/index"), "", true);
  EXPECT_EQ(once.status, 201);
  EXPECT_EQ(once.json["code"].str(), "200");
  Answer scripted = send(sdk_.url("role/index"), "", true);
  EXPECT_EQ(scripted.json["code"].str(), "500");
  EXPECT_EQ(scripted.json["msg"].str(), "角色不存在");

  // A body that is not JSON must come through byte for byte, with its own status, while the parsed
  // value stays nil.
  sdk_.replyRaw("init", "<html>oops</html>", 502);
  Answer raw = send(sdk_.url("init"), "", true);
  EXPECT_EQ(raw.status, 502);
  EXPECT_EQ(raw.body, "<html>oops</html>");
  EXPECT_TRUE(raw.json.isNil());

  // The handler builds its reply from the recorded request. at() throws when the field is missing,
  // so the request has to carry "uid".
  sdk_.replyWith("login/index", [](const os::testing::HttpRequestRecord& r) {
    return ScriptedJSONServer::Reply::JSON(
        ChannelSDKServer::success(Value::dict({{"token", r.form.at("uid")}})));
  });
  EXPECT_EQ(send(sdk_.url("login/index"), "uid=abcdef&", true).json["data"]["token"].str(),
            "abcdef");

  sdk_.resetScripts();
  EXPECT_EQ(send(sdk_.url("role/index"), "", true).json["data"]["role_id"].str(),
            ChannelSDKServer::kRoleID);
}

TEST_F(ChannelServersTest, FaultsSpoilTheirPath) {
  os::testing::HttpFault close;
  close.closeWithoutAnswer = true;
  // Limits the fault to one request: the first is dropped, the second answered. Both are counted,
  // since the dropped one was received too.
  close.times = 1;
  game_.fault("menu/new", close);
  EXPECT_TRUE(send(game_.url("menu/new")).failed);
  EXPECT_FALSE(send(game_.url("menu/new")).failed);
  EXPECT_EQ(game_.requestCount("menu/new"), 2u);
}

TEST_F(ChannelServersTest, PrivilegeClaimsAreRememberedPerRoleAndMarkTheNextLists) {
  // The two categories differ in "is_get": level 1 has "0", level 2 lacks the key. Claiming level
  // 2 must add "1" there and leave the "0" of level 1 alone.
  game_.setPrivilegeList(
      false, Value::array(
                 {ChannelGameServer::privilegeCategory("11", "一", "1", "0", Value::array()),
                  ChannelGameServer::privilegeCategory("12", "二", "2", Value(), Value::array())}));
  Answer claim = send(game_.url("store/getgm"), "token=t&role_id=r1&level=2&server_id=s", true);
  EXPECT_EQ(os::describe(claim.json["status"]), "200");
  EXPECT_EQ(game_.claimedLevels(false, "r1"), std::set<std::string>{"2"});
  EXPECT_TRUE(game_.claimedLevels(true, "r1").empty()) << "VIP claims are apart";
  Answer mine = send(game_.url("store/gmgoods?game_id=1&role_id=r1&server_id=s"));
  EXPECT_EQ(os::describe(mine.json["data"]["list"][0]["is_get"]), "0");
  EXPECT_EQ(os::describe(mine.json["data"]["list"][1]["is_get"]), "1");
  // Role r2 has claimed nothing, so its level 2 category comes back without "is_get", as it was
  // set.
  Answer other = send(game_.url("store/gmgoods?game_id=1&role_id=r2&server_id=s"));
  EXPECT_TRUE(other.json["data"]["list"][1]["is_get"].isNil()) << "another role's list";
  // Only the GM list was replaced above, so the VIP path still serves its default category.
  Answer vip = send(game_.url("store/vipgoods?game_id=1&role_id=r1&server_id=s"));
  EXPECT_EQ(os::describe(vip.json["data"]["list"][0]["name"]), "VIP特权一") << "the default list";
  // A scripted refusal is not remembered.
  game_.reply("store/getvip", ChannelGameServer::refused("不够"));
  send(game_.url("store/getvip"), "token=t&role_id=r1&level=1&server_id=s", true);
  EXPECT_TRUE(game_.claimedLevels(true, "r1").empty());
}

TEST_F(ChannelServersTest, GameDefaultsHaveTheServerShapes) {
  Answer menu = send(game_.url("menu/new?game_id=1&server_id=2"));
  EXPECT_EQ(os::describe(menu.json["status"]), "200");
  EXPECT_EQ(menu.json["data"][0].str(), "1");
  EXPECT_TRUE(menu.json["time"]["level_list"].isArray());
  EXPECT_EQ(menu.json["time"]["shop_time"].intValue(), 30);

  for (const char* path : {"store/gmgoods", "store/vipgoods"}) {
    Answer a = send(game_.url(path));
    EXPECT_EQ(a.json["data"]["list"][0]["items"][0]["prop_desc"].str(), "游戏内通用货币") << path;
  }
  Answer time = send(game_.url("timestore/goodsnew"));
  EXPECT_EQ(time.json["data"]["list"].count(), 2u);
  EXPECT_EQ(time.json["data"]["list"][1]["is_all_fixed"].str(), "1");

  Answer level = send(game_.url("levelstore/goodsnew"));
  // The gift's items travel as one string, not as a nested array, so a reader has to parse them in
  // a second step.
  EXPECT_TRUE(level.json["data"]["list"][0]["items"].isString());

  Answer goods = send(game_.url("infiniteres/goodsnew"));
  EXPECT_EQ(goods.json["data"]["list"][0]["id"].str(), "501");
  EXPECT_EQ(goods.json["data"]["notice"].str(), "资源公告");

  Answer wheel = send(game_.url("infiniteres/superwelfareturntable"));
  // Eight ring prizes and the centre one make nine.
  EXPECT_EQ(wheel.json["data"]["items"].count(), 9u);
  EXPECT_EQ(wheel.json["data"]["select_extra_items"]["nums"].str(), "10");
  Answer five = send(game_.url("infiniteres/getwelfareturntable?game_id=1&nums=5"));
  EXPECT_EQ(five.json["data"]["prop_list"].count(), 5u);

  Answer luck = send(game_.url("luck/index"));
  EXPECT_EQ(luck.json["data"]["items"].count(), 1u);
  Answer video = send(game_.url("freevideogift/index"));
  EXPECT_EQ(video.json["data"]["is_get"].str(), "0");
  EXPECT_EQ(send(game_.url("luck/get")).json["msg"].str(), "领取成功");

  // The server recomputes the sign from the form it receives, so the fields signed here must equal
  // those sent below, remark and random included.
  const std::string orderSign = ChannelGameServer::orderSign(
      "charge/order", {{"good_id", "301"}, {"remark", "301,1002"}, {"random", "12345"}});
  Answer order = send(game_.url("charge/order"),
                      "good_id=301&remark=301,1002&random=12345&sign=" + orderSign + "&", true);
  EXPECT_EQ(order.json["data"]["order_id"].str(), "GS000001");
  EXPECT_EQ(order.json["data"]["remark"].str(), "301,1002");
  const std::string resSign =
      ChannelGameServer::orderSign("charge/resorder", {{"good_id", "501"}, {"random", "12345"}});
  // Both purchase paths draw on one counter, so this second accepted order is number 2 although
  // its path is new.
  EXPECT_EQ(
      send(game_.url("charge/resorder"), "good_id=501&random=12345&sign=" + resSign + "&", true)
          .json["data"]["order_id"]
          .str(),
      "GS000002");
}

TEST_F(ChannelServersTest, PurchasesCarryTheSignOfTheirFieldsRandomAndStoreKey) {
  // Signed in the order user, game, service, role, good, these values join to "u1g1s1r142". For
  // "charge/order" the remark follows, then random and the store key.
  const std::string base = "super_user_id=u1&game_id=g1&service_id=s1&role_id=r1&good_id=42&";
  struct Case {
    const char* path;
    std::string signedOver;  // the text whose MD5 is sent as "sign"
    std::string extra;       // further fields sent
    const char* status;
  };
  const std::string key = ChannelGameServer::kStoreKey;
  // Each path has one row with the right text and at least one with a single deviation, so a
  // server that accepted any sign would fail here.
  const Case cases[] = {
      {"charge/order", "u1g1s1r142" + std::string("42|a|0|0|0") + "12345" + key,
       "remark=42|a|0|0|0&random=12345&", "200"},
      {"charge/order", "u1g1s1r142" + std::string("12345") + key, "remark=42|a|0|0|0&random=12345&",
       "500"},  // remark left out
      {"charge/levelorder", "u1g1s1r142" + std::string("12345") + key, "random=12345&", "200"},
      {"charge/levelorder", "u1g1s1r142" + std::string("54321") + key, "random=12345&",
       "500"},  // another random
      {"charge/resorder", "u1g1s1r142" + std::string("12345") + key, "random=12345&", "200"},
      {"charge/resorder", "u1g1r1s142" + std::string("12345") + key, "random=12345&",
       "500"},                                          // role before service
      {"charge/resorder", "", "random=12345&", "500"},  // the sign of nothing
  };
  // The sign is hashed from the spelled-out text instead of calling orderSign(), so an error in
  // that function cannot cancel itself out.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.signedOver);
    Answer a = send(game_.url(c.path),
                    base + c.extra + "sign=" + os::crypto::md5Hex(c.signedOver) + "&", true);
    EXPECT_EQ(os::describe(a.json["status"]), c.status);
    if (std::string(c.status) == "500") {
      EXPECT_EQ(a.json["msg"].str(), "签名错误");
    }
  }
}

TEST_F(ChannelServersTest, IconsArePicturesAndPicturesMayBeAnimated) {
  Answer icon = send(game_.iconURL("gem"));
  EXPECT_EQ(icon.status, 200);
  // The served bytes must equal the generated ones, which shows that binary data, zero bytes
  // included, survives the transfer.
  EXPECT_EQ(os::dataFromString(icon.body), ChannelGameServer::iconPNG("gem"));
  EXPECT_NE(ChannelGameServer::iconPNG("gem"), ChannelGameServer::iconPNG("gold"));
  auto still = os::graphics::ImageSource::createWithData(os::dataFromString(icon.body));
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->count(), 1u);
  Answer gif = send(game_.gifURL("offer"));
  auto animated = os::graphics::ImageSource::createWithData(os::dataFromString(gif.body));
  ASSERT_NE(animated, nullptr);
  EXPECT_EQ(animated->count(), 3u);
  // Only the documented extension is served; the same name with ".jpg" finds no default reply.
  EXPECT_EQ(send(game_.url("icons/gem.jpg")).status, 404);
}

// Threads of this process.
std::size_t threadCount() {
  // Linux lists one directory per live thread under this path, so counting the entries counts the
  // threads.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

// Sends "GET path" on a connection of its own and reads the answer to the end.
std::string rawGet(int port, const std::string& path) {
  // Any failure (no socket, no connection, a short send) yields an empty string, which the
  // caller's search for the body then reports.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    // "Connection: close" asks the server to hang up after answering; the read loop below ends on
    // that hang-up.
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would end
    // the whole test process.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) answer.append(buffer, n);
    }
  }
  ::close(fd);
  return answer;
}

TEST(ChannelServersWorkers, AStandInStartsFewWorkersAndStillServesManyConnectionsAtOnce) {
  // Taken before the server exists, so the difference after start() is what the server added.
  const std::size_t before = threadCount();
  ChannelGameServer server;
  ASSERT_TRUE(server.start());
  // The listener and a handful of workers, not a worker per possible connection.
  const auto started = static_cast<long>(threadCount()) - static_cast<long>(before);
  EXPECT_LE(started, static_cast<long>(1 + os::testing::HttpServer::Options().threads));

  // Every handler waits until all connections are being served at once: with
  // a fixed set of workers the later connections would wait behind the first.
  constexpr std::size_t kConnections = 12;
  // Shared by the handler calls, which run on server threads and hold these by reference;
  // "arrived" is touched only under the mutex.
  std::mutex mutex;
  std::condition_variable inside;
  std::size_t arrived = 0;
  server.replyWith("together", [&](const os::testing::HttpRequestRecord&) {
    std::unique_lock<std::mutex> lock(mutex);
    ++arrived;
    inside.notify_all();
    // Waiting releases the mutex so that further handlers can enter, and the twelfth arrival
    // satisfies all of them. The time limit turns a lack of workers into "alone" instead of a
    // deadlock: with four fixed workers the first eight requests would time out.
    const bool together =
        inside.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= kConnections; });
    return ScriptedJSONServer::Reply::raw(together ? "together" : "alone", 200, "text/plain");
  });
  // Sized up front, so each client writes its own element without a lock and nothing is
  // reallocated meanwhile.
  std::vector<std::string> answers(kConnections);
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < kConnections; ++i) {
    // The index is captured by value, because the loop changes it while earlier threads may still
    // be running.
    clients.emplace_back([&, i] { answers[i] = rawGet(server.http().port(), "/together"); });
  }
  // The answers may be read only after every client has finished writing its own.
  for (auto& client : clients) client.join();
  server.stop();  // before the handler's state goes
  for (const auto& answer : answers) {
    // The blank line that ends the headers is part of the search, so the match has to be at the
    // start of the body.
    EXPECT_NE(answer.find("\r\n\r\ntogether"), std::string::npos) << answer;
  }
}

}  // namespace

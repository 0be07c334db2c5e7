// The log gateway stand-in from the wire format: a log frame made as the
// gateway's clients make it is decoded and checked, and the scripted answers
// (plain true by default, queued false, 500, held until released) go out.
#include "tests/servers/LogGatewayServer.h"

#include <gtest/gtest.h>

#include <future>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/crypto/RSAPublicKey.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLConnection.h"
#include "os/net/URLRequest.h"
#include "os/security/TrustedRoots.h"

namespace {

using os::Value;

// 24 characters, the length of a triple DES key (three keys of 8 bytes).
const std::string kKey = "0123456789abcdefghijklmn";

std::string text(const os::Data& d) { return os::stringFromData(d); }

// A log request frame: "%05d" proto, proto, "00128", RSA(key), "%05d" N, 3DES.
os::Data logFrame(const std::string& proto, const std::string& record, bool gzipped) {
  // The server opens the frame with the private half of this same built-in pair, so the test needs
  // no key exchange first.
  auto rsa =
      os::crypto::RSAPublicKey::fromBase64(GatewayCryptoKit::builtInKeyPair().publicKeyBase64);
  EXPECT_TRUE(rsa);
  auto block = rsa->encrypt(kKey);
  EXPECT_TRUE(block);
  os::Data payload = os::dataFromString(record);
  // Compressed before it is encrypted, so the reader decrypts first and unzips second. The flag
  // has to agree with the Vzp-Gzip header that the caller sends.
  if (gzipped) payload = GatewayCryptoKit::gzip(payload);
  const os::Data cipher = GatewayCryptoKit::tripleDESEncrypt(kKey, payload);
  // Lengths are five decimal digits: the 11 bytes of {"data":{}} give "00011". "00128" is the size
  // of the RSA block that follows.
  std::string out = os::format("%05d", static_cast<int>(proto.size())) + proto + "00128";
  out += text(*block);
  // N counts the encrypted bytes, not those of the record.
  out += os::format("%05d", static_cast<int>(cipher.size())) + text(cipher);
  return os::dataFromString(out);
}

struct GatewayAnswer {
  int status = 0;
  Value json;
};

// Blocks the calling thread until the answer or an error comes. With no HTTP response the status
// stays 0, and with no data json stays a default Value, so a failed connection shows up in the
// caller's expectations.
GatewayAnswer postFrame(const std::string& url, const os::Data& body,
                        std::vector<std::pair<std::string, std::string>> headers) {
  os::net::URLRequest request(os::URL::parse(url));
  request.setTimeoutInterval(20);
  request.setHTTPMethod("POST");
  request.setHTTPBody(body);
  for (auto& [name, value] : headers) request.setValue(value, name);
  os::net::URLResponsePtr response;
  os::ErrorPtr error;
  auto data = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
  GatewayAnswer answer;
  if (auto http = os::net::asHTTPResponse(response)) answer.status = http->statusCode();
  if (data) answer.json = os::foundation::JSONSerialization::JSONObjectWithData(*data);
  return answer;
}

class LogGatewayServerTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture, hence a new server with an empty record. Its authority has to
  // be among the trusted roots before postFrame can complete a TLS connection.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    authority_ = server.authorityCertificateDER();
    os::security::TrustedRoots::add(authority_);
  }
  void TearDown() override {
    // Stopping also lets held answers go, so a test that ended early leaves no worker waiting.
    server.stop();
    os::security::TrustedRoots::remove(authority_);
  }
  // The order of keys in this text does not matter, since the server compares parsed values.
  std::string proto() const {
    auto json = os::foundation::JSONSerialization::dataWithJSONObject(LogGatewayServer::logProto());
    return text(*json);
  }

  LogGatewayServer server;
  os::Data authority_;
};

TEST_F(LogGatewayServerTest, DecodesChecksAndAnswersAsScripted) {
  const std::string record =
      "[(-,2024-05-01 10:20:30:456),(-),(-),(-),(-),(-),(-),(-),(x),(-),(y)]";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string proto;
    // Runs just before the case's request; null leaves the default answer in place.
    std::function<void(LogGatewayServer&)> script;
    int status;
    Value result;  // data.params.result of a plain answer
    bool protoOK, onlyGzip, gzipped;
  } cases[] = {
      {"default true",
       {{"Vzp-Gzip", "true"}},
       proto(),
       nullptr,
       200,
       Value(true),
       true,
       true,
       true},
      {"queued false",
       {{"Vzp-Gzip", "false"}},
       proto(),
       [](LogGatewayServer& s) { s.enqueueResult(Value(false)); },
       200,
       Value(false),
       true,
       true,
       false},
      {"500 and a cashier header",
       {{"Vzp-Gzip", "false"}, {"AppId", "GAME"}},
       proto(),
       [](LogGatewayServer& s) { s.enqueueStatus(500); },
       500,
       Value(),
       true,
       false,
       false},
      {"another proto",
       {{"Vzp-Gzip", "false"}},
       "{\"data\":{}}",
       nullptr,
       200,
       Value(true),
       false,
       true,
       false},
  };
  // One server serves all the cases and its record is not cleared between them, so the expected
  // count grows from 1 to 4.
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A queued reply is used up by the one request that follows: after the 500 of the third case,
    // the fourth gets the default true again.
    if (c.script) c.script(server);
    GatewayAnswer answer =
        postFrame(server.logGatewayURL(), logFrame(c.proto, record, c.gzipped), c.headers);
    EXPECT_EQ(answer.status, c.status);
    // The 500 case has no result to compare; its Value() is a filler.
    if (c.status == 200) {
      EXPECT_EQ(answer.json["data"]["params"]["result"], c.result);
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), ++n);
    // The latest request comes last, so this is the one just posted.
    const auto& r = requests.back();
    EXPECT_TRUE(r.decoded) << r.raw.failure;
    EXPECT_EQ(r.protoIsLogProto, c.protoOK);
    EXPECT_EQ(r.onlyGzipHeader, c.onlyGzip);
    // The record must come through whatever the verdicts are: also when the answer was a 500, the
    // proto was another one or a cashier header was sent.
    EXPECT_EQ(r.recordText, record);
  }
  EXPECT_EQ(server.recordTexts().size(), n);
}

TEST_F(LogGatewayServerTest, HeldAnswersWaitForTheRelease) {
  // Set before the request is posted; otherwise the answer could go out before the hold exists.
  server.hold();
  // Posted from another thread, because postFrame does not return while the answer is held. If the
  // test stops early, the future's destructor still waits for that thread.
  auto pending = std::async(std::launch::async, [&] {
    return postFrame(server.logGatewayURL(), logFrame(proto(), "[x]", false),
                     {{"Vzp-Gzip", "false"}});
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return server.heldCount() == 1; }));
  // A wait of zero only asks whether the call has finished. It means something here because the
  // request is known to have reached the hold.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // Lets one answer go, the default count, which matches the single request held.
  server.release();
  GatewayAnswer answer = pending.get();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json["data"]["params"]["result"], Value(true));
}

}  // namespace

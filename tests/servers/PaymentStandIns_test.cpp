// The payment stand-ins: the gateway crypto kit against os/crypto's RSA and
// its own frames, and the wallet application's launch record and return.
#include <gtest/gtest.h>

#include <cstring>

#include "os/base/Strings.h"
#include "os/crypto/RSAPublicKey.h"
#include "os/dispatch/Testing.h"
#include "os/ui/Application.h"
#include "tests/servers/GatewayCryptoKit.h"
#include "tests/servers/WalletApp.h"

namespace {

// 24 characters, as triple DES needs for its three keys of 8 bytes.
const std::string kSessionKey = "0123456789abcdefghijklmn";

os::Data text(const std::string& s) { return os::Data(s.begin(), s.end()); }

// An envelope made the way the gateway's clients make it.
os::Data envelopeFor(const std::string& publicKey, const std::string& key,
                     const os::Data& payload) {
  // The session key travels inside the RSA block and the payload is encrypted under that key, so
  // whoever holds the private key recovers the first and then the second.
  auto rsa = os::crypto::RSAPublicKey::fromBase64(publicKey);
  EXPECT_TRUE(rsa);
  auto block = rsa->encrypt(key);
  EXPECT_TRUE(block);
  os::Data cipher = GatewayCryptoKit::tripleDESEncrypt(key, payload);
  char n[8];
  // Five digits and the terminator fit in the buffer. The field holds at most 99999, so payloads
  // here must stay below that once encrypted.
  std::snprintf(n, sizeof n, "%05zu", cipher.size());
  os::Data out = text("00128");
  out.insert(out.end(), block->begin(), block->end());
  // Copies the five digits without the terminator. The envelope is then 5 + 128 + 5 + N bytes
  // long.
  out.insert(out.end(), n, n + 5);
  out.insert(out.end(), cipher.begin(), cipher.end());
  return out;
}

TEST(GatewayCryptoKitTest, KeyPairsOpenTheirEnvelopesOnly) {
  auto pair = GatewayCryptoKit::generateKeyPair();
  ASSERT_TRUE(pair);
  // 216 base64 characters are 162 bytes, the size of an encoded 1024-bit RSA public key; such a
  // key makes blocks of 128 bytes, which is why envelopes begin with "00128".
  EXPECT_EQ(pair->publicKeyBase64.size(), 216u);
  EXPECT_TRUE(os::hasPrefix(pair->privateKeyPEM, "-----BEGIN"));
  os::Data envelope = envelopeFor(pair->publicKeyBase64, kSessionKey, text("{\"a\":1}"));
  auto opened = GatewayCryptoKit::openEnvelope(pair->privateKeyPEM, envelope);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->requestKey, kSessionKey);
  EXPECT_EQ(opened->payload, text("{\"a\":1}"));
  // The reported length covers both length fields, the block and the cipher, so here it equals the
  // whole input.
  EXPECT_EQ(opened->length, envelope.size());
  // Another private key, a cut envelope, a wrong length field.
  EXPECT_FALSE(
      GatewayCryptoKit::openEnvelope(GatewayCryptoKit::builtInKeyPair().privateKeyPEM, envelope));
  // With its last byte gone, the cipher is one byte shorter than its length field says.
  EXPECT_FALSE(GatewayCryptoKit::openEnvelope(pair->privateKeyPEM,
                                              os::Data(envelope.begin(), envelope.end() - 1)));
  os::Data wrong = envelope;
  // Overwrites just the five digits in a copy; the block is still 128 bytes long, so the declared
  // length no longer fits the data.
  std::memcpy(wrong.data(), "00127", 5);
  EXPECT_FALSE(GatewayCryptoKit::openEnvelope(pair->privateKeyPEM, wrong));
  // The built-in pair belongs together.
  const auto& builtIn = GatewayCryptoKit::builtInKeyPair();
  EXPECT_TRUE(GatewayCryptoKit::openEnvelope(
      builtIn.privateKeyPEM, envelopeFor(builtIn.publicKeyBase64, kSessionKey, text("x"))));
}

TEST(GatewayCryptoKitTest, RequestAndReplyFrames) {
  const auto& pair = GatewayCryptoKit::builtInKeyPair();
  // 32 bytes long; the offsets used on the reply below depend on that.
  const std::string proto = "{\"data\":{\"api_version\":\"4.9.0\"}}";
  for (bool gzipped : {false, true}) {
    os::Data params = text("{\"action\":{\"type\":\"cashier\"}}");
    // Zipped before sealing. openRequestFrame is given the same flag and must hand back the params
    // unzipped.
    os::Data sealed = gzipped ? GatewayCryptoKit::gzip(params) : params;
    char p[8];
    std::snprintf(p, sizeof p, "%05zu", proto.size());
    os::Data body = text(p);
    body.insert(body.end(), proto.begin(), proto.end());
    os::Data envelope = envelopeFor(pair.publicKeyBase64, kSessionKey, sealed);
    body.insert(body.end(), envelope.begin(), envelope.end());
    auto frame = GatewayCryptoKit::openRequestFrame(pair.privateKeyPEM, body, gzipped);
    ASSERT_TRUE(frame) << gzipped;
    EXPECT_EQ(frame->proto, text(proto));
    ASSERT_TRUE(frame->envelope);
    EXPECT_EQ(frame->envelope->payload, params);

    os::Data reply = GatewayCryptoKit::replyFrame(proto, "{\"form\":1}", kSessionKey, gzipped);
    // The reply begins with the proto's length and the proto itself: 5 + 32 = 37, so the cipher's
    // length stands at 37 to 41 and the cipher starts at 42. Unlike a request, it carries no RSA
    // block, since the client already knows the session key.
    ASSERT_EQ(std::string(reply.begin(), reply.begin() + 5), "00032");
    std::size_t n = std::stoul(std::string(reply.begin() + 37, reply.begin() + 42));
    // Fatal on a mismatch, because the next step slices the reply at these offsets.
    ASSERT_EQ(reply.size(), 42 + n);
    auto plain =
        GatewayCryptoKit::tripleDESDecrypt(kSessionKey, os::Data(reply.begin() + 42, reply.end()));
    ASSERT_TRUE(plain);
    if (gzipped) plain = GatewayCryptoKit::gunzip(*plain);
    // Asserted again because gunzip may have replaced the value with an empty one.
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, text("{\"form\":1}"));
  }
  // A frame that ends after its proto part has no envelope.
  os::Data bare = text("00002{}");
  auto frame = GatewayCryptoKit::openRequestFrame(pair.privateKeyPEM, bare, false);
  ASSERT_TRUE(frame);
  // "00002" announces the two bytes of {} and nothing follows: the frame is accepted, with its
  // envelope unset.
  EXPECT_FALSE(frame->envelope);
  // The first five characters are "0009{", which is not a number, so there is no frame at all.
  EXPECT_FALSE(GatewayCryptoKit::openRequestFrame(pair.privateKeyPEM, text("0009{}"), false));
  EXPECT_FALSE(GatewayCryptoKit::gunzip(text("not gzip")));
  // Seven bytes are not a whole number of 8-byte DES blocks.
  EXPECT_FALSE(GatewayCryptoKit::tripleDESDecrypt(kSessionKey, text("1234567")));
}

TEST(WalletAppTest, RecordsLaunchesAndOpensTheHostBack) {
  // Plays the application that asked for the payment: it keeps each URL it is opened with and
  // reports it as handled.
  class Host : public os::ui::ApplicationDelegate {
   public:
    std::vector<std::string> urls;
    std::optional<bool> application_openURL_options(os::ui::Application&, const os::URLPtr& url,
                                                    const os::Value&) override {
      urls.push_back(url->absoluteString());
      return true;
    }
  };
  // The application object is shared by the whole process, so the test resets it at its end.
  auto& app = os::ui::Application::sharedInstance();
  auto host = std::make_shared<Host>();
  app.setDelegate(host);
  app.launch();
  auto wallet = WalletApp::install({"walletpay"});
  wallet->setAnswer(WalletApp::Answer::Cancelled, WalletApp::Form::Pairs);
  const std::string payload =
      "{\"dataString\":\"a=1\",\"fromAppUrlScheme\":\"myhost\",\"requestType\":\"SafePay\"}";
  // Everything but lowercase letters is escaped, so the braces, quotes and capitals of the JSON
  // reach the wallet as %XX and it has to decode them.
  ASSERT_TRUE(app.openURL(os::URL::parse(
      "walletpay://vedizeclient/?" +
      os::stringByAddingPercentEncodingWithAllowedCharacters(
          payload, os::CharacterSet::fromCharacters("abcdefghijklmnopqrstuvwxyz")))));
  // The launch and the return run as queued work; the checks below hold once the queue has
  // drained.
  os::testing::runUntilIdle();
  ASSERT_EQ(wallet->launches().size(), 1u);
  EXPECT_EQ(wallet->launches()[0].dataString, "a=1");
  EXPECT_EQ(wallet->launches()[0].fromAppUrlScheme, "myhost");
  EXPECT_EQ(wallet->launches()[0].requestType, "SafePay");
  ASSERT_EQ(host->urls.size(), 1u);
  // The scheme comes from fromAppUrlScheme and the host is the request type in lower case.
  // Decoded, the query begins resultStatus={6001}, the status expected for Cancelled.
  EXPECT_TRUE(os::hasPrefix(host->urls[0], "myhost://safepay?resultStatus%3D%7B6001%7D"))
      << host->urls[0];
  EXPECT_EQ(app.applicationState(), os::ui::ApplicationState::Active);

  // Silent: recorded, no return. Uninstalled: the scheme no longer opens.
  // Installed again: it opens, and the record goes on.
  wallet->setAnswer(WalletApp::Answer::Silent);
  app.openURL(os::URL::parse("walletpay://vedizeclient/?x"));
  os::testing::runUntilIdle();
  // The query "x" is no JSON payload, yet the launch is counted.
  EXPECT_EQ(wallet->launches().size(), 2u);
  EXPECT_EQ(host->urls.size(), 1u);
  wallet->uninstall();
  EXPECT_FALSE(app.canOpenURL(os::URL::parse("walletpay://x")));
  // Refused, so "?y" is not recorded: the final count of 3 is the payment, "?x" and "?z".
  EXPECT_FALSE(app.openURL(os::URL::parse("walletpay://vedizeclient/?y")));
  wallet->install();
  EXPECT_TRUE(app.openURL(os::URL::parse("walletpay://vedizeclient/?z")));
  os::testing::runUntilIdle();
  EXPECT_EQ(wallet->launches().size(), 3u);
  wallet->uninstall();
  // A second uninstall must change nothing.
  wallet->uninstall();
  EXPECT_FALSE(app.canOpenURL(os::URL::parse("walletpay://x")));
  app.resetForTesting();
}

}  // namespace

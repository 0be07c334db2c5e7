/*
 * Tests the pay requests from both ends: what goes out to a scripted platform server, and which of
 * the caller's blocks runs for what comes back. A test sends a request, runs the main loop until a
 * block has recorded a value, and compares that record with the expected one. The central rule is
 * the split between a refusal and an unknown outcome: a pay that may have reached the server
 * without a readable status must not be reported as failed. Compile-time checks guard the block
 * that carries this unknown outcome. Cases share one server per test, so scripts, server address,
 * time-out and ledger changes last into later cases unless they are put back.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/net/Testing.h"
#include "os/net/URLError.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/pay/PayTestSupport_test.h"

namespace {

using os::Value;
using API = NSObject_MVPayAPI;

// Every block call as one value: ["success", ...], ["failed", message,
// code], ["free"].
struct Outcomes {
  // Holds the calls in the order they were made. Comparing the whole list, rather than its first
  // entry, also catches a request that runs two blocks or the same block twice.
  std::vector<Value> calls;
  // Runs the main loop until a block has recorded something and gives false when nothing came, so
  // callers assert on it before they read calls[0]. It stops at the first call; a test that must
  // rule out a second one runs the loop until idle afterwards.
  bool waitForOne() {
    return os::testing::runMainUntil([&] { return !calls.empty(); });
  }
  // The blocks made here and below capture this object by pointer. It therefore has to stay where
  // it is, neither copied nor destroyed, until the request it was given to has reported.
  API::Failed failed() {
    return [this](const Value& message) { calls.push_back(Value::array({"failed", message})); };
  }
  // Keeps the code in the kind it arrived in, so a test can tell a refusal with the text "0" from
  // one with the number 0.
  API::FailedWithCode failedWithCode() {
    return [this](const Value& message, const Value& code) {
      calls.push_back(Value::array({"failed", message, code}));
    };
  }
  API::FreePayment free() {
    return [this] { calls.push_back(Value::array({"free"})); };
  }
  // Records the error's code, or a nil value when the block is called with a null error. A test
  // can thus expect ["unknown", code] and so pin down which transport error was reported, not just
  // that one was.
  API::OutcomeUnknown unknown() {
    return [this](const os::ErrorPtr& error) {
      calls.push_back(Value::array({"unknown", error ? Value(error->code()) : Value()}));
    };
  }
  // Turns a typed success model into a plain value through read, which picks the fields the test
  // cares about. That lets results of different model types go through the same list and the same
  // comparison.
  template <typename Model>
  API::Success<Model> success(std::function<Value(const Model&)> read) {
    // Copies read into the block because the request answers long after this method has returned.
    // The model is dereferenced unchecked, so a success is expected to carry one.
    return [this, read](std::shared_ptr<Model> model) {
      calls.push_back(Value::array({"success", read(*model)}));
    };
  }
  API::ReplySuccess replied() {
    return [this](const Value& reply) { calls.push_back(Value::array({"success", reply})); };
  }
};

// --- the unknown-outcome block cannot be left out ----------------------------------------

// Whether API::name takes the arguments of the types given (evaluated in a
// template, so a call that does not compile is an answer, not an error).
#define PAY_CALL_COMPILES(name)                     \
  template <typename A, typename... Args>           \
  concept name##Compiles = requires(Args... args) { \
    A::name(args...);                               \
  };
// Makes one concept for each pay that may move money. The class comes in as the parameter A so
// that the call depends on a template argument; naming the class directly would turn a refused
// call into a hard error. The macro is undefined straight after, as nothing else needs it.
PAY_CALL_COMPILES(doH5PayWithMoney)
PAY_CALL_COMPILES(doVedizeAppPayWithMoney)
PAY_CALL_COMPILES(doWxPayWithMoney)
PAY_CALL_COMPILES(doPtbPayWithMoney)
PAY_CALL_COMPILES(doDjqPayWithMoney)
PAY_CALL_COMPILES(doStarsPayWithMoney)
#undef PAY_CALL_COMPILES

namespace unknown_block_required {

// The six pays that may move money, each checked both ways: with its
// unknown-outcome block the call compiles (so the types below are right),
// without it the compiler refuses it. Were the block to get a default
// again, this file would not build.
using V = const Value&;
using S = const os::Object&;
using U = API::OutcomeUnknown;
using Url = const std::string&;
using H5 = API::Success<NotifyServer>;
using Wallet = API::Success<VedizeInfo>;
using Ptb = API::Success<PtbPay>;
using Balance = API::Success<DiscountPayWay>;
// The positive check gives the negative one below its meaning. If a parameter were added or its
// type changed, both calls would stop compiling and the negative check would pass for the wrong
// reason; this line then fails and shows that the type list needs updating.
static_assert(doH5PayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, V, H5, API::Failed,
                                       API::FreePayment, U>);
static_assert(!doH5PayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, V, H5, API::Failed,
                                        API::FreePayment>);
// The wallet pay and the official WeChat pay take ten values and then the request path as a
// string, where the H5 pay takes eleven values, one of them the pay type. The type lists have to
// follow that difference exactly.
static_assert(doVedizeAppPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, Url, Wallet,
                                              API::Failed, API::FreePayment, U>);
static_assert(!doVedizeAppPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, Url, Wallet,
                                               API::Failed, API::FreePayment>);
static_assert(doWxPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, Url, H5, API::Failed,
                                       API::FreePayment, U>);
static_assert(!doWxPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, Url, H5, API::Failed,
                                        API::FreePayment>);
// The platform currency pay has ten values but no path and no free-payment block, and its failure
// block takes a code as well as a message.
static_assert(
    doPtbPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, Ptb, API::FailedWithCode, U>);
static_assert(
    !doPtbPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, Ptb, API::FailedWithCode>);
// Vouchers and star coins take eight values: the order number and the discount of the other pays
// are absent from their parameter lists.
static_assert(
    doDjqPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, Balance, API::FailedWithCode, U>);
static_assert(
    !doDjqPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, Balance, API::FailedWithCode>);
static_assert(
    doStarsPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, Balance, API::FailedWithCode, U>);
static_assert(
    !doStarsPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, Balance, API::FailedWithCode>);

// Nor can the block be nullptr: the type has no way to be made from it, so
// each of the six refuses it at compile time as it refuses no block.
using Null = std::nullptr_t;
// Construction covers a block made explicitly from nullptr, and the conversion below covers the
// implicit step a call argument goes through. Both must be ruled out, since either would let a
// caller write nullptr in place of the block.
static_assert(!std::is_constructible_v<U, Null>);
static_assert(!std::is_convertible_v<Null, U>);
// Here the argument count is right and the last type alone is wrong, so the refusal comes from the
// block's type and not from a missing argument.
static_assert(!doH5PayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, V, H5, API::Failed,
                                        API::FreePayment, Null>);
static_assert(!doVedizeAppPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, Url, Wallet,
                                               API::Failed, API::FreePayment, Null>);
static_assert(!doWxPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, Url, H5, API::Failed,
                                        API::FreePayment, Null>);
static_assert(!doPtbPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, V, V, Ptb,
                                         API::FailedWithCode, Null>);
static_assert(
    !doDjqPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, Balance, API::FailedWithCode, Null>);
static_assert(!doStarsPayWithMoneyCompiles<API, S, V, V, V, V, V, V, V, V, Balance,
                                           API::FailedWithCode, Null>);
}  // namespace unknown_block_required

// Collects the keys into a set, so two bodies can be compared by which keys they have, whatever
// the order. An unexpected key fails the comparison just as a missing one does.
std::set<std::string> keysOf(const Value& dict) {
  std::set<std::string> keys;
  for (const auto& key : dict.keys()) keys.insert(key);
  return keys;
}

class PayAPITest : public PayTest {
 protected:
  // Default made and passed as the receiver wherever a call here needs one.
  const os::Object self_;
  // The order pays with the cashier's usual arguments.
  void h5(Outcomes& out, Value cid = Value(), Value realMoney = "6.16") {
    // The nil description is deliberate: the body has to carry it as an empty string instead of
    // dropping the key. A nil coupon id behaves the other way and leaves its key out, so the two
    // nil arguments of this call test opposite rules.
    API::doH5PayWithMoney(self_, "10", realMoney, cid, "ord-1", "0.88", "wx", "role1", "s1", "礼包",
                          Value(), "cp-9", out.success<NotifyServer>([](const NotifyServer& r) {
                            return Value::array({r.url, r.messge});
                          }),
                          out.failed(), out.free(), out.unknown());
  }
  void wallet(Outcomes& out, Value realMoney = "6.16") {
    // Passes a coupon with each call, unlike the H5 helper, whose default has none. Its success
    // value is the signed order string alone.
    API::doVedizeAppPayWithMoney(
        self_, "10", realMoney, "c7", "ord-2", "0.88", "role1", "s1", "礼包", "desc", "cp-9",
        kMVAPIWalletAppPay, out.success<VedizeInfo>([](const VedizeInfo& r) { return r.signStr; }),
        out.failed(), out.free(), out.unknown());
  }
  void wx(Outcomes& out, Value realMoney = "6.16") {
    // Takes no coupon, so the body it sends is the one to look at for a missing "cid" on the
    // official WeChat path.
    API::doWxPayWithMoney(self_, "10", realMoney, Value(), "ord-3", "0.88", "role1", "s1", "礼包",
                          "desc", "cp-9", kMVAPIWxH5Pay,
                          out.success<NotifyServer>([](const NotifyServer& r) {
                            return Value::array({r.url, r.messge});
                          }),
                          out.failed(), out.free(), out.unknown());
  }
  void ptb(Outcomes& out, Value cid = Value(), Value realMoney = "62") {
    // The order number "ord-4" is handed over on purpose although the body must not contain it.
    // The body test searches the sent requests for exactly this text.
    API::doPtbPayWithMoney(self_, "100", realMoney, cid, "ord-4", "0.88", "role1", "s1", "礼包",
                           "desc", "cp-9",
                           out.success<PtbPay>([](const PtbPay& r) { return r.mesage; }),
                           out.failedWithCode(), out.unknown());
  }
  void djq(Outcomes& out, Value realMoney = "7") {
    // The amount is a parameter because the ledger test spends fractions such as "10.4", and the
    // success value is the message the server sent with it.
    API::doDjqPayWithMoney(
        self_, "10", realMoney, Value(), "role1", "s1", "礼包", "desc", "cp-9",
        out.success<DiscountPayWay>([](const DiscountPayWay& r) { return r.mesage; }),
        out.failedWithCode(), out.unknown());
  }
};

// An empty function (or a null function pointer) compiles where a block
// is taken, so it is refused where the block is made: before any request
// of the six leaves, never as a pay whose unknown outcome would fall to
// the failure block. A block that was copied or moved from still calls.
TEST_F(PayAPITest, AnEmptyUnknownOutcomeBlockIsRefusedBeforeAnythingIsSent) {
  using Block = std::function<void(const os::ErrorPtr&)>;
  // Three ways of having no block are tried across the calls below: an empty function object, a
  // null function pointer and a temporary empty function. They convert through different source
  // types, so a check on one of them would not show that the others are refused.
  const Block empty;
  void (*none)(const os::ErrorPtr&) = nullptr;
  // Counted first, so the comparison at the end is about what these calls sent and does not depend
  // on requests made earlier by the set-up.
  const std::size_t sent = server_.apiRequests().size();
  Outcomes out;
  const auto page = out.success<NotifyServer>([](const NotifyServer&) { return Value(); });
  const auto discount = out.success<DiscountPayWay>([](const DiscountPayWay&) { return Value(); });
  EXPECT_THROW(API::doH5PayWithMoney(self_, "10", "6", Value(), "o1", "1", "wx", "r", "s", "p", "d",
                                     "c", page, out.failed(), out.free(), empty),
               std::invalid_argument);
  EXPECT_THROW(
      API::doVedizeAppPayWithMoney(
          self_, "10", "6", Value(), "o2", "1", "r", "s", "p", "d", "c", kMVAPIWalletAppPay,
          out.success<VedizeInfo>([](const VedizeInfo&) { return Value(); }), out.failed(),
          out.free(), none),
      std::invalid_argument);
  EXPECT_THROW(API::doWxPayWithMoney(self_, "10", "6", Value(), "o3", "1", "r", "s", "p", "d", "c",
                                     kMVAPIWxH5Pay, page, out.failed(), out.free(), Block()),
               std::invalid_argument);
  EXPECT_THROW(
      API::doPtbPayWithMoney(self_, "100", "60", Value(), "o4", "1", "r", "s", "p", "d", "c",
                             out.success<PtbPay>([](const PtbPay&) { return Value(); }),
                             out.failedWithCode(), empty),
      std::invalid_argument);
  EXPECT_THROW(API::doDjqPayWithMoney(self_, "10", "6", Value(), "r", "s", "p", "d", "c", discount,
                                      out.failedWithCode(), empty),
               std::invalid_argument);
  EXPECT_THROW(API::doStarsPayWithMoney(self_, "10", "6", Value(), "r", "s", "p", "d", "c",
                                        discount, out.failedWithCode(), none),
               std::invalid_argument);
  // A request could leave after the call itself has thrown, for instance from queued work. Letting
  // the loads finish before counting makes "nothing sent" cover that too.
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_EQ(server_.apiRequests().size(), sent) << "nothing sent";
  EXPECT_TRUE(out.calls.empty());

  // Moves and copies the block, then calls all three, the moved-from one included. A moved-from
  // std::function may be empty, which would bring back the empty block the type refuses; three
  // recorded calls show that this does not happen.
  API::OutcomeUnknown given = out.unknown();
  API::OutcomeUnknown moved = std::move(given);
  API::OutcomeUnknown copied = moved;
  given(nullptr);
  moved(nullptr);
  copied(nullptr);
  EXPECT_EQ(out.calls.size(), 3u);
}

// --- bodies ---------------------------------------------------------------------------------

TEST_F(PayAPITest, OrderPayBodies) {
  // The name set here is what goes out under "tr". The balance body test sets none and expects an
  // empty string there.
  store().setSubUserName("sub01");
  Outcomes out;
  h5(out);
  ASSERT_TRUE(out.waitForOne());
  // Takes the last request on this path. The result is a copy of what the server saw, so the later
  // pays to the same path do not change it.
  const auto request = server_.apiRequestsTo("H5pay/pay").back();
  EXPECT_EQ(request.format, PlatformAPIServer::Format::Scrambled);
  EXPECT_EQ(request.parameters, Value::dict({{"z", "wx"},
                                             {"p", "10"},
                                             {"xx", "0.88"},
                                             {"b", "6.16"},
                                             {"c", "player01"},
                                             {"d", "role1"},
                                             {"e", "s1"},
                                             {"f", "10086"},
                                             {"x", "ord-1"},
                                             {"y", ""},
                                             {"j", "1001"},
                                             {"k", "102"},
                                             {"tr", "sub01"},
                                             {"h", adId()},
                                             {"l", "礼包"},
                                             {"n", "cp-9"},
                                             {"os", "ios"}}))
      << "no coupon: no \"cid\"; a missing description goes as \"\"";

  // With a coupon; the wallet pay as a form; the official WeChat pay as "wx".
  Outcomes withCoupon, walletOut, wxOut;
  // These three go to three different paths and may overlap. That does no harm to the checks,
  // which look up the last request by path instead of by arrival.
  h5(withCoupon, "c7");
  wallet(walletOut);
  wx(wxOut);
  ASSERT_TRUE(withCoupon.waitForOne() && walletOut.waitForOne() && wxOut.waitForOne());
  EXPECT_EQ(lastBody("H5pay/pay")["cid"], Value("c7"));
  const auto form = server_.apiRequestsTo(kMVAPIWalletAppPay).back();
  EXPECT_EQ(form.format, PlatformAPIServer::Format::Form);
  EXPECT_EQ(form.parameters["z"], Value("zfb"));
  EXPECT_EQ(form.parameters["cid"], Value("c7"));
  EXPECT_EQ(form.parameters["x"], Value("ord-2"));
  EXPECT_EQ(server_.apiRequestsTo(kMVAPIWxH5Pay).back().format,
            PlatformAPIServer::Format::Scrambled);
  EXPECT_EQ(lastBody(kMVAPIWxH5Pay)["z"], Value("wx"));
  // Compares the key set and not just a few values, which is how the absence of "cid" is shown:
  // this call had no coupon.
  EXPECT_EQ(keysOf(lastBody(kMVAPIWxH5Pay)),
            (std::set<std::string>{"z", "p", "xx", "b", "c", "d", "e", "f", "x", "y", "j", "k",
                                   "tr", "h", "l", "n", "os"}));
}

TEST_F(PayAPITest, BalancePayBodies) {
  // The first figure is the platform currency and the second the vouchers; the coupon "c7" has to
  // be listed because the platform currency pay below uses it.
  server_.setLedger("player01", {1000, "50", "50", {PlatformAPIServer::Coupon{"c7"}}});
  Outcomes ptbOut, djqOut, xbOut;
  ptb(ptbOut, "c7");
  djq(djqOut);
  API::doStarsPayWithMoney(
      self_, "10", "7", Value(), "role1", "s1", "礼包", Value(), "cp-9",
      xbOut.success<DiscountPayWay>([](const DiscountPayWay& r) { return r.orderID; }),
      xbOut.failedWithCode(), xbOut.unknown());
  // Waits for an outcome of whatever kind. The checks that follow are about the bodies alone, and
  // results have tests of their own.
  ASSERT_TRUE(ptbOut.waitForOne() && djqOut.waitForOne() && xbOut.waitForOne());
  // Platform currency: the discount but never the order number.
  EXPECT_EQ(lastBody(kMVAPIPtbPay), Value::dict({{"z", "ptb"},
                                                 {"p", "100"},
                                                 {"xx", "0.88"},
                                                 {"b", "62"},
                                                 {"cid", "c7"},
                                                 {"c", adId()},
                                                 {"d", "1001"},
                                                 {"e", "102"},
                                                 {"f", "player01"},
                                                 {"x", "role1"},
                                                 {"y", "cp-9"},
                                                 {"j", "10086"},
                                                 {"k", "礼包"},
                                                 {"tr", ""},
                                                 {"h", "s1"},
                                                 {"l", "desc"},
                                                 {"os", "ios"}}));
  // Vouchers and star coins: no "xx", no "cid" without a coupon.
  const std::set<std::string> plain = {"z", "p", "b", "c",  "d", "e", "f", "x",
                                       "y", "j", "k", "tr", "h", "l", "os"};
  // The same letters stand for different fields in the two body families. In an order pay "c" is
  // the player, "x" the order number and "h" the advertising id; in a balance pay "c" is the
  // advertising id, "x" the role and "h" the server. A key copied from one family to the other
  // would send a wrong value without any error.
  EXPECT_EQ(keysOf(lastBody(kMVAPIVoucherPay)), plain);
  EXPECT_EQ(keysOf(lastBody(kMVAPIStarCoinPay)), plain);
  EXPECT_EQ(lastBody(kMVAPIVoucherPay)["z"], Value("djq"));
  EXPECT_EQ(lastBody(kMVAPIStarCoinPay)["z"], Value("xb"));
  EXPECT_EQ(lastBody(kMVAPIStarCoinPay)["l"], Value(""));
  // Looks through the values of all requests, not only the platform currency one, so the order
  // number is found under whatever key it might have been sent.
  for (const auto& request : server_.apiRequests()) {
    for (const auto& [key, value] : request.parameters.entries()) {
      EXPECT_NE(value, Value("ord-4")) << "the order number went out under " << key;
    }
  }
}

// Every pay request whole: each key with its value and no key more or fewer
// (the member order of a JSON body carries no meaning); the one form body,
// the wallet pay's, as its exact text.
TEST_F(PayAPITest, EveryPayRequestGoesOutWhole) {
  store().setSubUserName("sub01");
  const Value ad = adId();
  // The body of the three order pays, with the pay type, order number and
  // coupon id of the call.
  const auto orderBody = [&](const char* z, const char* x, Value cid) {
    // Built as a list of pairs first because the coupon id is optional and has to be appended
    // before the dictionary is made.
    std::vector<std::pair<std::string, Value>> body = {
        {"z", z},       {"p", "10"},  {"xx", "0.88"},  {"b", "6.16"}, {"c", "player01"},
        {"d", "role1"}, {"e", "s1"},  {"f", "10086"},  {"x", x},      {"y", "desc"},
        {"j", "1001"},  {"k", "102"}, {"tr", "sub01"}, {"h", ad},     {"l", "礼包"},
        {"n", "cp-9"},  {"os", "ios"}};
    // Without a coupon the key must be absent altogether. A "cid" with a nil value would be a
    // different body, and the comparison would reject it.
    if (!cid.isNil()) body.emplace_back("cid", cid);
    return Value::dict(std::move(body));
  };
  // The body of the balance pays, with the pay type, the money and the
  // amount paid of the call; the platform currency's adds its discount and
  // coupon id.
  const auto balanceBody = [&](const char* z, const char* p, const char* b,
                               std::vector<std::pair<std::string, Value>> more = {}) {
    // Holds the fifteen keys common to the three balance pays. Only the platform currency pay adds
    // to them: with "xx" and "cid" in the argument more, its body comes to seventeen keys.
    std::vector<std::pair<std::string, Value>> body = {
        {"z", z},      {"p", p},          {"b", b},       {"c", ad},     {"d", "1001"},
        {"e", "102"},  {"f", "player01"}, {"x", "role1"}, {"y", "cp-9"}, {"j", "10086"},
        {"k", "礼包"}, {"tr", "sub01"},   {"h", "s1"},    {"l", "desc"}, {"os", "ios"}};
    body.insert(body.end(), more.begin(), more.end());
    return Value::dict(std::move(body));
  };
  // One request with the exact body expected of it. The path is written out as text in the cases,
  // so a changed endpoint constant is caught here, whereas a test that uses the constant on both
  // sides would follow the change.
  struct Case {
    const char* path;
    std::function<void(Outcomes&)> send;
    Value body;
    // The default fits all cases but the wallet pay, which overrides it with the form encoding.
    PlatformAPIServer::Format format = PlatformAPIServer::Format::Scrambled;
  };
  // The two top-ups share one body and differ in pay type and amount. Note "k" is "102" and "j" is
  // "10086" here, as opposed to the order pays, where "j" is "1001".
  const auto topUp = [&](const char* z, const char* money) {
    return Value::dict({{"z", z},
                        {"b", money},
                        {"c", "player01"},
                        {"os", "ios"},
                        {"h", ad},
                        {"j", "10086"},
                        {"k", "102"}});
  };
  // Several cases pass nullptr as the success block. That is possible because the loop scripts a
  // failing status, so these requests end without a success to deliver.
  const std::vector<Case> cases = {
      {"H5pay/pay",
       [&](Outcomes& o) {
         API::doH5PayWithMoney(self_, "10", "6.16", "c7", "ord-1", "0.88", "zfb", "role1", "s1",
                               "礼包", "desc", "cp-9", nullptr, o.failed(), o.free(), o.unknown());
       },
       orderBody("zfb", "ord-1", "c7")},
      {"Vedizeapp/apppayios", [&](Outcomes& o) { wallet(o); }, orderBody("zfb", "ord-2", "c7"),
       PlatformAPIServer::Format::Form},
      {"wxh5/h5pay", [&](Outcomes& o) { wx(o); }, orderBody("wx", "ord-3", Value())},
      {"Ttbpaynew/ttbnew", [&](Outcomes& o) { ptb(o, "c7"); },
       balanceBody("ptb", "100", "62", {{"xx", "0.88"}, {"cid", "c7"}})},
      {"Ttbpaynew/djqpay", [&](Outcomes& o) { djq(o); }, balanceBody("djq", "10", "7")},
      {"Ttbpaynew/starcoinpay",
       [&](Outcomes& o) {
         // Called in full instead of through a helper, since the fixture has none for star coins.
         // The description is given here, while the other body test leaves it nil to see the empty
         // string.
         API::doStarsPayWithMoney(self_, "10", "7", Value(), "role1", "s1", "礼包", "desc", "cp-9",
                                  nullptr, o.failedWithCode(), o.unknown());
       },
       balanceBody("xb", "10", "7")},
      {"Vedize/vedize",
       [&](Outcomes& o) { API::doBuyPtbByVedizeWithMoney(self_, "30", nullptr, o.failed()); },
       topUp("zfb", "30")},
      {"Wxh5ptb/wxpay",
       [&](Outcomes& o) { API::doBuyPtbByWxWithMoney(self_, "50", nullptr, o.failed()); },
       topUp("wx", "50")},
      {"Ttbpay/getTTB",
       [&](Outcomes& o) { API::GetMyPtbMoneyWithsuccess(self_, nullptr, o.failed()); },
       Value::dict({{"z", "1001"}, {"b", "player01"}})},
      {"pay/getPayWayios",
       [&](Outcomes& o) {
         // This failure block takes no arguments, so it records a bare "failed" where the others
         // record a list. Nothing compares the value; it merely ends the wait in the loop.
         API::cashierPayWaysWithSuccess(self_, o.replied(), [&o] { o.calls.push_back("failed"); });
       },
       Value::dict(
           {{"zz", "player01"}, {"z", "1001"}, {"b", "10086"}, {"bb", "102"}, {"os", "ios"}})},
      {"pay/getPayWayios",
       [&](Outcomes& o) { API::GetPayWayssuccess(self_, o.replied(), o.failed()); },
       Value::dict({{"z", "1001"}, {"b", "10086"}, {"h", ad}, {"os", "ios"}})},
      {"pay/getcoupons",
       [&](Outcomes& o) { API::getCouponsWithMoney(self_, "10", nullptr, o.failed()); },
       Value::dict({{"z", "player01"}, {"b", "1001"}, {"e", "10086"}, {"f", "102"}, {"mm", "10"}})},
      {"Pay/getUserSuccess",
       [&](Outcomes& o) {
         // The poll answers with a Boolean and has no success model, so any answer is recorded as
         // the same word. Its failure block is left out.
         API::getUserSuccessWithAnswer(
             self_, [&o](bool) { o.calls.push_back("answered"); }, nullptr);
       },
       Value::dict({{"z", "player01"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Every request fails alike, so each case waits for exactly its request.
    server_.reply(PlatformAPIServer::route(c.path), Value::dict({{"z", 0}, {"code", 0}}));
    // Counts relative to the requests already made, because "pay/getPayWayios" appears twice in
    // the list. For its second case the count goes from 1 to 2, and waiting for an absolute 1
    // would read the first case's body.
    const auto before = server_.apiRequestCount(c.path);
    Outcomes out;
    c.send(out);
    // Waits for the request and not for the outcome, since the body is known as soon as the server
    // has it. An exact count also fails if a case sends twice.
    ASSERT_TRUE(waitFor([&] { return server_.apiRequestCount(c.path) == before + 1; }));
    const auto sent = server_.apiRequestsTo(c.path).back();
    EXPECT_EQ(sent.format, c.format);
    EXPECT_EQ(sent.parameters, c.body) << os::describe(sent.parameters);
    // Lets the block run while out still exists: the blocks hold a pointer to it and it ends with
    // this pass of the loop. The result is not checked, as the outcome itself is no concern of
    // this test.
    os::testing::runMainUntil([&] { return !out.calls.empty(); });
  }
  // The form body: its fields sorted by name, percent-encoded.
  const auto form = server_.lastRequestTo(PlatformAPIServer::route("Vedizeapp/apppayios"));
  // Has to hold before the pointer access below. It also says that the wallet case did reach the
  // server at the route given.
  ASSERT_TRUE(form.has_value());
  // Works on the raw text because a parsed body would hide encoding errors. The two characters of
  // 礼包 become six escaped bytes, their UTF-8 form, while the dot in 6.16 and the hyphen in cp-9
  // stay as they are. Sorting puts "c" before "cid" and "x" before "xx".
  EXPECT_EQ(form->body, "b=6.16&c=player01&cid=c7&d=role1&e=s1&f=10086&h=" + ad.str() +
                            "&j=1001&k=102&l=%E7%A4%BC%E5%8C%85&n=cp-9&os=ios&p=10&tr=sub01"
                            "&x=ord-2&xx=0.88&y=desc&z=zfb");
  EXPECT_EQ(form->header("Content-Type"), "application/x-www-form-urlencoded");
}

// A success must carry its page address or signed order string as text;
// messages and codes of another kind are missing. Each such reply ends in
// the failure block, so the cashier can tell the player and the game.
TEST_F(PayAPITest, RepliesWithFieldsOfTheWrongKind) {
  // A case scripts one reply for one path and states the single call that must follow from it.
  struct Case {
    const char* name;
    const char* path;
    Value reply;
    std::function<void(Outcomes&)> send;
    Value expected;
  };
  // Stands for a value of the wrong kind wherever text is due. It is not empty, so a reader that
  // turned it into some description would produce visible text and fail the comparison.
  const auto object = Value::dict({{"x", 1}});
  const auto lost = Value::array({"failed", "服务器错误"});
  // The lambda has the name of the helper it wraps, so the call inside needs the explicit this to
  // reach the member function.
  const auto h5 = [this](Outcomes& o) { this->h5(o); };
  const auto walletPay = [this](Outcomes& o) { wallet(o); };
  // Two rules meet in this list. A readable status of 1 with an unusable payload is a failure, as
  // there is no page or order to open. An unreadable status is an unknown outcome, even when the
  // payload looks right: the wallet case with an object as status carries "partner" as its order
  // and still must not succeed. A bad message alone does not spoil a success; it arrives as nil.
  const std::vector<Case> cases = {
      {"H5 page address an object", "H5pay/pay", Value::dict({{"z", 1}, {"c", object}}), h5, lost},
      {"H5 page address null", "H5pay/pay", Value::dict({{"z", 1}, {"c", Value::null()}}), h5,
       lost},
      {"H5 page address missing", "H5pay/pay", Value::dict({{"z", "1"}, {"b", "ok"}}), h5, lost},
      {"H5 page address empty", "H5pay/pay", Value::dict({{"z", 1}, {"c", ""}}), h5, lost},
      {"H5 message an object", "H5pay/pay",
       Value::dict({{"z", 1}, {"c", "http://pay/h5"}, {"b", object}}), h5,
       Value::array({"success", Value::array({"http://pay/h5", Value()})})},
      {"H5 refusal message a list", "H5pay/pay",
       Value::dict({{"z", 0}, {"b", Value::array({"x"})}}), h5, lost},
      {"wallet order a number", kMVAPIWalletAppPay, Value::dict({{"z", 1}, {"c", 5}}), walletPay,
       lost},
      {"wallet order a list", kMVAPIWalletAppPay,
       Value::dict({{"z", "1"}, {"c", Value::array({"partner"})}}), walletPay, lost},
      // A status of another kind: no answer of the server, an unknown outcome.
      {"wallet status and message objects", kMVAPIWalletAppPay,
       Value::dict({{"z", object}, {"b", object}, {"c", "partner"}}), walletPay,
       Value::array({"unknown", std::int64_t{os::net::kURLErrorCannotParseResponse}})},
      {"official WeChat address an object", kMVAPIWxH5Pay,
       Value::dict({{"code", 1}, {"data", object}}), [this](Outcomes& o) { wx(o); }, lost},
      // No status: no answer of the server, an unknown outcome.
      {"platform currency refusal of objects", kMVAPIPtbPay,
       Value::dict({{"z", object}, {"c", object}}), [this](Outcomes& o) { ptb(o); },
       Value::array({"unknown", std::int64_t{os::net::kURLErrorCannotParseResponse}})},
      {"Vedize top-up order null", kMVAPIVedize, Value::dict({{"z", 1}, {"c", Value::null()}}),
       [this](Outcomes& o) { API::doBuyPtbByVedizeWithMoney(self_, "30", nullptr, o.failed()); },
       lost},
      {"WeChat top-up address true", kMVAPIWxPay, Value::dict({{"z", 1}, {"c", true}}),
       [this](Outcomes& o) { API::doBuyPtbByWxWithMoney(self_, "30", nullptr, o.failed()); }, lost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the reply of the case before, which would otherwise still answer on its path.
    server_.resetScripts();
    server_.reply(PlatformAPIServer::route(c.path), c.reply);
    Outcomes out;
    c.send(out);
    ASSERT_TRUE(out.waitForOne());
    // Gives a second block call the chance to happen before the list is compared. Without it a
    // request that reports twice could pass.
    os::testing::runUntilIdle();
    EXPECT_EQ(out.calls, std::vector<Value>{c.expected});
  }
}

// --- replies --------------------------------------------------------------------------------

TEST_F(PayAPITest, OrderPayReplies) {
  // Runs the three order pays against the same kind of answer and lists what each must report,
  // because their replies name the fields differently.
  struct Case {
    const char* name;
    std::function<void()> script;  // the server's answer
    Value h5, wallet, wx;          // what each request reports
  };
  // Captures the replies by value: the returned script runs later in the loop, when the arguments
  // of this call no longer exist. The H5 and wallet pays read "z", "b" and "c"; the official
  // WeChat pay reads "code", "msg" and "data".
  const auto answer = [this](Value h5, Value wallet, Value wx) {
    return [this, h5, wallet, wx] {
      server_.reply(PlatformAPIServer::route("H5pay/pay"), h5);
      server_.reply(PlatformAPIServer::route(kMVAPIWalletAppPay), wallet);
      server_.reply(PlatformAPIServer::route(kMVAPIWxH5Pay), wx);
    };
  };
  // Returns a script instead of setting the faults at once, as the loop resets the scripts before
  // each case and would wipe out anything set earlier.
  const auto faultAll = [this](os::testing::HttpFault f) {
    return [this, f] {
      for (const char* path : {"H5pay/pay", kMVAPIWalletAppPay, kMVAPIWxH5Pay}) fault(path, f);
    };
  };
  // Despite its name this fault lets the connection open and the request be read, then closes
  // without a reply. The outcome is therefore unknown, in contrast to the case with a connection
  // that really is refused.
  os::testing::HttpFault refused;
  refused.closeWithoutAnswer = true;
  os::testing::HttpFault garbage500;
  garbage500.status = 500;
  garbage500.garbageBody = true;
  // The report for a connection that could not be opened. No request reached the server, so no
  // money can have moved and a plain failure is the right answer.
  const Value refusedText = Value::array({"failed", "服务器错误"});
  // No well-formed answer of the server (its error aside): unknown.
  const Value unknown = Value::array({"unknown"});
  // The code 11 cases separate status from message. A status of 11, as number or text, means
  // nothing to pay, while a refusal whose message happens to read "11" must stay a refusal; code
  // that looked for 11 in the message would complete an order nobody paid.
  const std::vector<Case> cases = {
      {"success",
       answer(Value::dict({{"z", "1"}, {"b", "ok"}, {"c", "http://pay/h5"}}),
              Value::dict({{"z", 1}, {"c", "partner=\"1\""}}),
              Value::dict({{"code", "1"}, {"data", "http://pay/wx"}})),
       Value::array({"success", Value::array({"http://pay/h5", "ok"})}),
       Value::array({"success", "partner=\"1\""}),
       Value::array({"success", Value::array({"http://pay/wx", Value()})})},
      {"code 11 is a free payment",
       answer(Value::dict({{"z", 11}}), Value::dict({{"z", "11"}}), Value::dict({{"code", 11}})),
       Value::array({"free"}), Value::array({"free"}), Value::array({"free"})},
      {"a refusal reading \"11\" stays a refusal",
       answer(Value::dict({{"z", 0}, {"b", "11"}}), Value::dict({{"z", 0}, {"b", "11"}}),
              Value::dict({{"code", 0}, {"msg", "11"}})),
       Value::array({"failed", "11"}), Value::array({"failed", "11"}),
       Value::array({"failed", "11"})},
      {"missing keys",
       answer(Value::dict({{"c", "x"}}), Value::dict({{"c", "x"}}), Value::dict({{"data", "x"}})),
       unknown, unknown, unknown},
      {"an array", answer(Value::array({1}), Value::array({1}), Value::array({1})), unknown,
       unknown, unknown},
      {"garbage with 500", faultAll(garbage500), unknown, unknown, unknown},
      {"closed once read", faultAll(refused), unknown, unknown, unknown},
      {"connection refused", [] { MVEndpointTable::setPlatformAPIServerURL("http://127.0.0.1:1"); },
       refusedText, refusedText, refusedText},
  };
  // The calls as expected; an unknown outcome by its block alone.
  const auto calls = [&](const std::vector<Value>& made, const Value& expected) {
    // Reduces a recorded ["unknown", code] to ["unknown"], since the code differs between a bad
    // status and a lost connection. It does so for a single call that is an unknown outcome;
    // anything else is returned unchanged, so a wrong result still fails and is printed whole.
    if (expected == unknown) {
      return made.size() == 1 && made[0][0] == Value("unknown") ? std::vector<Value>{unknown}
                                                                : made;
    }
    return made;
  };
  for (const auto& c : cases) {
    server_.resetScripts();
    c.script();
    Outcomes h5Out, walletOut, wxOut;
    h5(h5Out);
    wallet(walletOut);
    wx(wxOut);
    ASSERT_TRUE(h5Out.waitForOne() && walletOut.waitForOne() && wxOut.waitForOne()) << c.name;
    os::testing::runUntilIdle();
    // Undoes the case that points the address at a port where the connection is refused. Left in
    // place, it would make any later request in this test fail as well.
    MVEndpointTable::setPlatformAPIServerURL(server_.hostURL());
    EXPECT_EQ(calls(h5Out.calls, c.h5), std::vector<Value>{c.h5})
        << c.name << ": " << os::describe(Value::array(h5Out.calls));
    EXPECT_EQ(calls(walletOut.calls, c.wallet), std::vector<Value>{c.wallet})
        << c.name << ": " << os::describe(Value::array(walletOut.calls));
    EXPECT_EQ(calls(wxOut.calls, c.wx), std::vector<Value>{c.wx})
        << c.name << ": " << os::describe(Value::array(wxOut.calls));
  }
}

TEST_F(PayAPITest, BalancePayRepliesAndTheLedger) {
  // The figures are picked for the cases below. 100 covers the first pay of 62 but not a second
  // one, and vouchers of "10.5" leave a small remainder after 10.4.
  server_.setLedger("player01", {100, "10.5", "0", {PlatformAPIServer::Coupon{"c7"}}});
  Outcomes paid;
  ptb(paid, "c7", "62");
  ASSERT_TRUE(paid.waitForOne());
  EXPECT_EQ(paid.calls[0], Value::array({"success", "支付成功"}));
  // 100 less the 62 paid leaves 38. The amount under "b" is what is taken, not the 100 that goes
  // out under "p".
  EXPECT_EQ(server_.ledger("player01").platformCurrency, 38);
  EXPECT_TRUE(server_.ledger("player01").coupons.empty()) << "the coupon is used up";

  struct Case {
    const char* name;
    std::function<void(Outcomes&)> send;
    Value expected;
  };
  // The order matters, since each case spends from the ledger the one before left. 62 is more than
  // the remaining 38. The coupon case pays just 1, so the balance cannot be the cause and the used
  // coupon must be. Vouchers fall from 10.5 to 0.1, which is less than the 0.2 then asked for.
  const std::vector<Case> cases = {
      {"balance too low", [&](Outcomes& o) { ptb(o, Value(), "62"); },
       Value::array({"failed", "平台币余额不足", 0})},
      {"coupon gone", [&](Outcomes& o) { ptb(o, "c7", "1"); },
       Value::array({"failed", "优惠券不可用", 0})},
      {"vouchers in decimals", [&](Outcomes& o) { djq(o, "10.4"); },
       Value::array({"success", "支付成功"})},
      {"vouchers left 0.1", [&](Outcomes& o) { djq(o, "0.2"); },
       Value::array({"failed", "代金券余额不足", 0})},
  };
  for (const auto& c : cases) {
    Outcomes out;
    c.send(out);
    ASSERT_TRUE(out.waitForOne()) << c.name;
    EXPECT_EQ(out.calls[0], c.expected) << c.name;
  }
  // The failed pay of 0.2 must leave the remainder untouched. The exact text also shows decimal
  // arithmetic: in binary floating point 10.5 less 10.4 comes out slightly under 0.1.
  EXPECT_EQ(server_.ledger("player01").vouchers, "0.1");

  // The server's own fields as they come; a connection closed once the
  // request was read: an unknown outcome (it may have been carried out).
  server_.reply(PlatformAPIServer::route(kMVAPIPtbPay), Value::dict({{"z", "0"}, {"c", "text"}}));
  Outcomes refusedOut;
  ptb(refusedOut);
  ASSERT_TRUE(refusedOut.waitForOne());
  // The code comes through as the text "0" that was scripted, whereas the ledger's own refusals
  // above carry the number 0. Nothing converts one into the other on the way.
  EXPECT_EQ(refusedOut.calls[0], Value::array({"failed", "text", "0"}));
  // The request is read before the connection goes, so the server could have taken the vouchers.
  // That is why the expectation below is not a failure.
  refuseConnections(kMVAPIVoucherPay);
  Outcomes lost;
  djq(lost);
  ASSERT_TRUE(lost.waitForOne());
  EXPECT_EQ(lost.calls[0],
            Value::array({"unknown", std::int64_t{os::net::kURLErrorNetworkConnectionLost}}));
}

// A balance pay that ended without a well-formed answer of the server may
// have been carried out: it goes to the unknown-outcome block, whatever
// went wrong (the connection, the time, the status, the body, a redirect,
// a status that is no number). Only a failure before the request could
// reach the server stays one.
TEST_F(PayAPITest, BalancePayTransportFailuresAndTheUnknownOutcome) {
  using os::testing::HttpFault;
  struct Case {
    const char* name;
    std::function<void()> script;
    Value expected;
  };
  // Wraps a body into a script for a single reply. The copy in the lambda is needed because the
  // cases run after the table is complete.
  const auto replied = [this](Value body) {
    return [this, body] {
      server_.replyOnce(PlatformAPIServer::route(kMVAPIVoucherPay),
                        ScriptedJSONServer::Reply::JSON(body));
    };
  };
  // Shared by the cases whose HTTP reply arrives intact but whose status cannot be read as a
  // number.
  const Value notAnAnswer =
      Value::array({"unknown", std::int64_t{os::net::kURLErrorCannotParseResponse}});
  const auto faulted = [this](HttpFault f) { return [this, f] { fault(kMVAPIVoucherPay, f); }; };
  // Differs from the next fault in how far the exchange gets: here the head of a reply has already
  // come. Both must give the same error code, as neither says whether the pay was carried out.
  HttpFault dropped;  // the head, none of the body, then closed
  dropped.truncateAfter = 0;
  HttpFault closed;  // closed once the request was read
  closed.closeWithoutAnswer = true;
  // Sets the HTTP status alone. The pay must be judged by that status, which is why the expected
  // code is the one for a bad server response and not a parse error.
  HttpFault status;
  status.status = 500;
  HttpFault garbage;
  garbage.garbageBody = true;
  // Exactly one transport case stays a failure: the refused connection, whose message and text
  // code "501" are made on this side because no server replied. The later cases sort statuses: "",
  // "abc", "1x" and true are no numbers and give an unknown outcome, even beside a message of
  // success, while "0" and -2 are numbers and count as refusals, passed on in their own kind.
  const std::vector<Case> cases = {
      {"connection dropped mid-answer", faulted(dropped),
       Value::array({"unknown", std::int64_t{os::net::kURLErrorNetworkConnectionLost}})},
      {"closed without an answer", faulted(closed),
       Value::array({"unknown", std::int64_t{os::net::kURLErrorNetworkConnectionLost}})},
      {"held past the bound",
       [this] {
         // The server keeps the request without answering, so the wait can end only through the
         // time-out, shortened here to 0.3 to keep the test quick.
         server_.hold(kMVAPIVoucherPay);
         NetWorkManager::setTimeoutIntervalForTesting(0.3);
       },
       Value::array({"unknown", std::int64_t{os::net::kURLErrorTimedOut}})},
      {"connection refused", [] { MVEndpointTable::setPlatformAPIServerURL("http://127.0.0.1:1"); },
       Value::array({"failed", "服务器错误", "501"})},
      {"status 500", faulted(status),
       Value::array({"unknown", std::int64_t{os::net::kURLErrorBadServerResponse}})},
      {"garbage", faulted(garbage),
       Value::array({"unknown", std::int64_t{os::net::kURLErrorCannotParseResponse}})},
      {"a reply without its status",
       [this] {
         server_.replyOnce(PlatformAPIServer::route(kMVAPIVoucherPay),
                           ScriptedJSONServer::Reply::JSON(Value::dict({{"c", "支付成功"}})));
       },
       Value::array({"unknown", std::int64_t{os::net::kURLErrorCannotParseResponse}})},
      {"a 307 to another pay",
       [this] {
         // A 307 asks the client to repeat the same method and body at the new address. Followed,
         // it would place a second pay, this time in star coins, so the redirect itself has to end
         // the request.
         server_.replyOnce(PlatformAPIServer::route(kMVAPIVoucherPay),
                           ScriptedJSONServer::Reply::redirect(
                               MVEndpointTable::apiBaseURL() + kMVAPIStarCoinPay, 307));
       },
       Value::array({"unknown", std::int64_t{os::net::kURLErrorBadServerResponse}})},
      // A status must read as a number: text that does not is no answer.
      {"an empty status", replied(Value::dict({{"z", ""}, {"c", "余额不足"}})), notAnAnswer},
      {"a status of letters", replied(Value::dict({{"z", "abc"}, {"c", "余额不足"}})), notAnAnswer},
      {"a status of a digit and letters", replied(Value::dict({{"z", "1x"}, {"c", "支付成功"}})),
       notAnAnswer},
      {"a status of a Boolean", replied(Value::dict({{"z", true}, {"c", "支付成功"}})),
       notAnAnswer},
      // A status that reads as a number is an answer.
      {"a refusal of text digits", replied(Value::dict({{"z", "0"}, {"c", "余额不足"}})),
       Value::array({"failed", "余额不足", "0"})},
      {"a refusal of a negative number", replied(Value::dict({{"z", -2}, {"c", "余额不足"}})),
       Value::array({"failed", "余额不足", -2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.resetScripts();
    c.script();
    Outcomes out;
    API::doDjqPayWithMoney(
        self_, "10", "7", Value(), "role1", "s1", "礼包", "desc", "cp-9",
        out.success<DiscountPayWay>([](const DiscountPayWay& r) { return r.mesage; }),
        out.failedWithCode(), out.unknown());
    // Put back right after sending so that the short bound does not reach the following cases. The
    // held case still expects a time-out, so a request must have taken its bound by the time the
    // call returns.
    NetWorkManager::setTimeoutIntervalForTesting(0);
    ASSERT_TRUE(out.waitForOne());
    // Ends the hold of the time-out case before another request goes to this path. For the other
    // cases nothing is being held.
    server_.release(kMVAPIVoucherPay);
    MVEndpointTable::setPlatformAPIServerURL(server_.hostURL());
    EXPECT_EQ(out.calls, std::vector<Value>{c.expected});
  }
  EXPECT_EQ(server_.apiRequestCount(kMVAPIStarCoinPay), 0u) << "no redirect followed";
}

// The order pays follow the same rule: code 11 (the order completed with
// nothing to pay) and a refusal are answers; any other end, after the
// request may have reached the server, is an unknown outcome.
TEST_F(PayAPITest, OrderPaysWithoutAWellFormedAnswerHaveAnUnknownOutcome) {
  using os::testing::HttpFault;
  // Both faults act on the reply, so the server may have dealt with the order already. The pays
  // must not read a bad gateway status or a cut connection as proof that nothing happened.
  HttpFault status;
  status.status = 502;
  HttpFault closed;
  closed.closeAfterHandler = true;
  // The script takes the path because each case runs on all three order pays, and a fault or reply
  // is set for one path at a time.
  struct Case {
    const char* name;
    std::function<void(const char* path)> script;
    Value expected;
  };
  // The reply with the status (the official WeChat pay's "code", the
  // others' "z") and a refusal's message.
  const auto replyStatus = [this](const char* path, const char* status) {
    // Compares as strings; two const char pointers would be compared by address. The result
    // selects the field names, for example {"code": "abc", "msg": ...} for the official WeChat pay
    // and {"z": "abc", "b": ...} for the others.
    const bool wx = std::string(path) == kMVAPIWxH5Pay;
    server_.replyOnce(PlatformAPIServer::route(path),
                      ScriptedJSONServer::Reply::JSON(Value::dict(
                          {{wx ? "code" : "z", status}, {wx ? "msg" : "b", "下单失败"}})));
  };
  const Value notAnAnswer =
      Value::array({"unknown", std::int64_t{os::net::kURLErrorCannotParseResponse}});
  // The first script is empty on purpose: with real money 0 the server's own handler answers 11.
  // That sets the baseline for the next two cases, in which the same order is handled but its
  // answer is spoiled on the way back.
  const std::vector<Case> cases = {
      {"code 11", [](const char*) {}, Value::array({"free"})},
      {"502 after the work", [&](const char* path) { fault(path, status); },
       Value::array({"unknown", std::int64_t{os::net::kURLErrorBadServerResponse}})},
      {"closed after the work", [&](const char* path) { fault(path, closed); },
       Value::array({"unknown", std::int64_t{os::net::kURLErrorNetworkConnectionLost}})},
      {"connection refused",
       [](const char*) { MVEndpointTable::setPlatformAPIServerURL("http://127.0.0.1:1"); },
       Value::array({"failed", "服务器错误"})},
      // A status that is text but no number tells nothing of the order.
      {"a status of letters", [&](const char* path) { replyStatus(path, "abc"); }, notAnAnswer},
      {"an empty status", [&](const char* path) { replyStatus(path, ""); }, notAnAnswer},
  };
  for (const auto& c : cases) {
    // Six cases on three paths make eighteen runs. The trace names the case and the path, since
    // the check below is shared by all of them.
    for (const char* path : {"H5pay/pay", kMVAPIWalletAppPay, kMVAPIWxH5Pay}) {
      SCOPED_TRACE(std::string(c.name) + " " + path);
      server_.resetScripts();
      c.script(path);
      Outcomes out;
      const Value free = "0";  // real money 0: nothing to pay
      // A generic lambda, so it serves both success model types. No case expects it: if "placed"
      // turns up in the calls, a pay was taken as successful when it should not have been.
      const auto placed = [](const auto&) { return Value("placed"); };
      // The H5 pay has its path built in, while the other two are handed the path they go to. The
      // scripts set for path match the request only if the branches keep to that.
      if (std::string(path) == "H5pay/pay") {
        API::doH5PayWithMoney(self_, "10", free, Value(), "ord-1", "0.88", "wx", "role1", "s1",
                              "礼包", Value(), "cp-9", out.success<NotifyServer>(placed),
                              out.failed(), out.free(), out.unknown());
      } else if (std::string(path) == kMVAPIWalletAppPay) {
        API::doVedizeAppPayWithMoney(self_, "10", free, Value(), "ord-2", "0.88", "role1", "s1",
                                     "礼包", "desc", "cp-9", path, out.success<VedizeInfo>(placed),
                                     out.failed(), out.free(), out.unknown());
      } else {
        API::doWxPayWithMoney(self_, "10", free, Value(), "ord-3", "0.88", "role1", "s1", "礼包",
                              "desc", "cp-9", path, out.success<NotifyServer>(placed), out.failed(),
                              out.free(), out.unknown());
      }
      ASSERT_TRUE(out.waitForOne());
      os::testing::runUntilIdle();
      MVEndpointTable::setPlatformAPIServerURL(server_.hostURL());
      EXPECT_EQ(out.calls, std::vector<Value>{c.expected});
    }
  }
}

TEST_F(PayAPITest, QueriesAndNoOps) {
  server_.setLedger("player01", {250, "3.5", "0", {}});
  const API::Self self;
  Outcomes balance, vouchers, detail, ways;
  API::GetMyPtbMoneyWithsuccess(
      self, balance.success<GetMyPtbResult>([](const GetMyPtbResult& r) { return r.ptb; }),
      balance.failed());
  API::GetMyDiscountMoneyWithsuccess(
      self, vouchers.success<GetMyDiscountResult>([](const GetMyDiscountResult& r) {
        return r.discountNum;
      }),
      vouchers.failed());
  // The reply wraps its payload in "data", and the expected success value further down is the
  // inner dictionary alone, without the status.
  server_.reply(PlatformAPIServer::route(API::kGameDetailPath),
                Value::dict({{"code", 1}, {"data", Value::dict({{"name", "g"}})}}));
  API::getGameDetailInfosuccess(self, detail.replied(), detail.failed());
  // Of the two entries the second is wanted, the one whose code is 2, given here as text. Its "d"
  // is what the success block receives, so the expected value is "h5-intro" and not the list.
  server_.setPayWays({Value::dict({{"z", 1}}), Value::dict({{"z", "2"}, {"d", "h5-intro"}})});
  API::GetPayWayssuccess(self, ways.replied(), ways.failed());
  ASSERT_TRUE(balance.waitForOne() && vouchers.waitForOne() && detail.waitForOne() &&
              ways.waitForOne());
  EXPECT_EQ(balance.calls[0], Value::array({"success", "250"}));
  EXPECT_EQ(vouchers.calls[0], Value::array({"success", "3.5"}));
  EXPECT_EQ(detail.calls[0], Value::array({"success", Value::dict({{"name", "g"}})}));
  EXPECT_EQ(ways.calls[0], Value::array({"success", "h5-intro"}));
  EXPECT_EQ(lastBody(kMVAPIVoucherBalance),
            Value::dict({{"z", "1001"}, {"b", "player01"}, {"c", "10086"}}));
  EXPECT_EQ(lastBody(kMVAPIPayWays),
            Value::dict({{"z", "1001"}, {"b", "10086"}, {"h", adId()}, {"os", "ios"}}));
  EXPECT_EQ(lastBody(API::kGameDetailPath), Value::dict({{"z", "1001"}, {"b", "10086"}}));

  // A pay-way list without code 2 (or without a list) is a failure the
  // caller hears, with the platform's failure text.
  for (const Value& data : {Value::array({Value::dict({{"z", 1}}), Value::dict({{"z", 3}})}),
                            Value::array({Value::dict({{"z", Value::null()}})}), Value::array({}),
                            Value::null(), Value("2")}) {
    SCOPED_TRACE(os::describe(data));
    // The status says success each time, so the data alone decides. Among the values are a list
    // with other codes, an entry with a null code, an empty list, and the bare text "2", which has
    // the right content but is not a list.
    server_.reply(PlatformAPIServer::route(kMVAPIPayWays),
                  Value::dict({{"code", 1}, {"data", data}}));
    Outcomes none;
    API::GetPayWayssuccess(self, none.replied(), none.failed());
    ASSERT_TRUE(none.waitForOne());
    // The whole list is compared, which also rules out a success block running with an empty
    // introduction next to the failure.
    EXPECT_EQ(none.calls, std::vector<Value>{Value::array({"failed", API::kServerError})});
  }

  // Status fields: "1" and 1 pass, "1.0", true and "01" do not.
  struct Case {
    Value z;
    bool passes;
  };
  for (const auto& c : std::vector<Case>{{"1", true},
                                         {1, true},
                                         {1.0, true},
                                         {"1.0", false},
                                         {true, false},
                                         {"01", false},
                                         {Value(), false}}) {
    // Text has to match "1" exactly, while numbers are compared by value, so 1.0 passes and "1.0"
    // does not. A Boolean is no number here, and a missing status, a nil value, is not a success.
    EXPECT_EQ(API::isOne(c.z), c.passes) << os::describe(c.z);
  }
  server_.reply(PlatformAPIServer::route(kMVAPICustomerService),
                Value::dict({{"code", 0}, {"msg", "无客服"}}));
  // Sets a lost connection against the refusal scripted just above. The refusal brings the
  // server's own message, the lost query a fixed text, which is not the one the pays use.
  refuseConnections(kMVAPIPayRecords);
  Outcomes service, records;
  API::GetServiceQQAndPhonesuccess(
      self, service.success<HelpQQAndTel>([](const HelpQQAndTel& r) { return r.QQ; }),
      service.failed());
  API::payRecordsWithStatus(self, "1", "2",
                            records.success<OrderRecords>([](const OrderRecords& r) {
                              return Value(static_cast<long long>(r.dataArray.size()));
                            }),
                            records.failed());
  ASSERT_TRUE(service.waitForOne() && records.waitForOne());
  EXPECT_EQ(service.calls[0], Value::array({"failed", "无客服"}));
  EXPECT_EQ(records.calls[0], Value::array({"failed", "无法连接服务器"}));
  // Checked although the request got no reply: the server records what it reads before it drops
  // the connection. The two arguments "1" and "2" go out under "c" and "d" in that order.
  EXPECT_EQ(lastBody(kMVAPIPayRecords),
            Value::dict({{"z", "player01"}, {"b", "1001"}, {"c", "1"}, {"d", "2"}}));
  EXPECT_EQ(lastBody(kMVAPICustomerService), Value::dict({{"z", "1001"}}));

  // The two no-ops send nothing and call nothing.
  const std::size_t before = server_.apiRequests().size();
  Outcomes noop;
  API::getGiffCodeForInfoid(self, "5", noop.replied(), noop.failed());
  API::GetGamePresentHtmlsuccess(self, noop.replied(), noop.failed());
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_TRUE(noop.calls.empty());
  EXPECT_EQ(server_.apiRequests().size(), before);
}

TEST_F(PayAPITest, TopUps) {
  const API::Self self;
  Outcomes wallet, page;
  // Top-ups have no unknown-outcome block, only success and failure, so their lost connections end
  // differently from those of the pays.
  API::doBuyPtbByVedizeWithMoney(
      self, "30", wallet.success<VedizeInfo>([](const VedizeInfo& r) { return r.signStr; }),
      wallet.failed());
  API::doBuyPtbByWxWithMoney(self, "50", page.success<NotifyServer>([](const NotifyServer& r) {
    return Value::array({r.url, r.messge});
  }),
                             page.failed());
  ASSERT_TRUE(wallet.waitForOne() && page.waitForOne());
  EXPECT_EQ(lastBody(kMVAPIVedize), Value::dict({{"z", "zfb"},
                                                 {"b", "30"},
                                                 {"c", "player01"},
                                                 {"os", "ios"},
                                                 {"h", adId()},
                                                 {"j", "10086"},
                                                 {"k", "102"}}));
  EXPECT_EQ(lastBody(kMVAPIWxPay)["z"], Value("wx"));
  // Must hold before the text is read. A failed request would also have put a text here, so the
  // search for the amount that follows is what shows that the signed order is the one for 30.
  ASSERT_TRUE(wallet.calls[0][1].isString());
  EXPECT_NE(wallet.calls[0][1].str().find("total_fee=\"30\""), std::string::npos);
  // The record is ["success", [address, message]], so the address is the first element of the
  // second one.
  const std::string url = page.calls[0][1][0].str();
  EXPECT_EQ(page.calls[0][1][1], Value("下单成功"));
  // The page's pay link credits the platform currency bought.
  const std::string order = url.substr(url.rfind('/') + 1);
  // Opening the link is how the test pays as the player would. It uses the order number from the
  // page address, the part after the last slash, so the address and the server's order have to
  // agree.
  EXPECT_EQ(visit(server_.payLink(order)).status, 200);
  // The 50 paid in money turns up as 500 in platform currency.
  EXPECT_EQ(server_.ledger("player01").platformCurrency, 500);

  refuseConnections(kMVAPIVedize);
  Outcomes lost;
  API::doBuyPtbByVedizeWithMoney(self, "30", nullptr, lost.failed());
  ASSERT_TRUE(lost.waitForOne());
  // A closed connection is a plain failure with the general error text for a top-up, where a pay
  // would report an unknown outcome.
  EXPECT_EQ(lost.calls[0], Value::array({"failed", "服务器错误"}));
}

TEST_F(PayAPITest, H5PagePayLinkAndThePoll) {
  Outcomes out;
  h5(out);
  ASSERT_TRUE(out.waitForOne());
  const std::string page = out.calls[0][1][0].str();
  // The address ends in the order number passed by the helper, which ties the page to this order.
  // Asserted, because the rest of the test opens that page.
  ASSERT_EQ(page, server_.baseURL() + "paypage/h5/ord-1");

  // Asks once whether the order is paid and turns the answer into a number: -1 while none has
  // come, then 0 for unpaid or 1 for paid. A -1 returned to the caller therefore means the poll
  // got no answer at all, which must not be mistaken for "not paid".
  const auto poll = [&] {
    int answer = -1;
    API::getUserSuccessWithAnswer(
        API::Self(), [&](bool paid) { answer = paid ? 1 : 0; }, nullptr);
    EXPECT_TRUE(waitFor([&] { return answer >= 0; }));
    return answer;
  };
  // Placing the order must not count as paying it, so the first poll comes before the page is
  // opened.
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(lastBody(kMVAPIPayResult), Value::dict({{"z", "player01"}}));
  // Opens the page as the cashier's web view would, with a referrer in the form of a custom
  // scheme. The check further down reads the header from the server's record, showing that it
  // arrived unchanged.
  auto seen = visit(page, {{"Referer", "127.0.0.1://"}});
  EXPECT_EQ(seen.status, 200);
  EXPECT_NE(seen.body.find(server_.payLink("ord-1")), std::string::npos);
  ASSERT_FALSE(server_.payPageRequests().empty());
  EXPECT_EQ(server_.payPageRequests().back().header("Referer"), "127.0.0.1://");
  // The step that pays. The poll before it gave 0 and the one after it must give 1, with nothing
  // else done in between but reading the page.
  EXPECT_EQ(visit(server_.payLink("ord-1")).status, 200);
  EXPECT_EQ(poll(), 1);
  // A number 1 counts as "1" too.
  server_.reply(PlatformAPIServer::route(kMVAPIPayResult), Value::dict({{"z", 1}}));
  EXPECT_EQ(poll(), 1);
  // Nothing to pay: the server's code 11.
  Outcomes free;
  // The nil coupon is spelled out just to reach the third parameter. With "0" as real money the
  // server has nothing to collect, so no page address comes back and the free-payment block runs
  // instead.
  h5(free, Value(), "0");
  ASSERT_TRUE(free.waitForOne());
  EXPECT_EQ(free.calls[0], Value::array({"free"}));
}

TEST_F(PayAPITest, CouponList) {
  allowSlowReplies();  // a list of 20,000 rows among the replies
  // This coupon differs from the default one in the two properties tested below: it needs an order
  // of at least 100, and its game id ties it to one game.
  PlatformAPIServer::Coupon big{"c2"};
  big.payMoney = "100";
  big.couponMoney = "20";
  big.gid = 12;
  server_.setLedger("player01", {0, "0", "0", {PlatformAPIServer::Coupon{"c1"}, big}});
  std::vector<std::shared_ptr<MVCouponsModel>> coupons;
  // Loads the list and says whether it came. No failure block is given, so a refused or lost
  // request shows as false after the wait, and callers must assert on that before they use
  // coupons.
  auto load = [&] {
    bool answered = false;
    API::getCouponsWithMoney(
        API::Self(), "10",
        [&](auto list) {
          coupons = std::move(list);
          answered = true;
        },
        nullptr);
    // Waiting here also keeps answered alive while the success block may still write to it.
    return waitFor([&] { return answered; });
  };
  ASSERT_TRUE(load());
  EXPECT_EQ(
      lastBody(kMVAPIGetCoupons),
      Value::dict({{"z", "player01"}, {"b", "1001"}, {"e", "10086"}, {"f", "102"}, {"mm", "10"}}));
  ASSERT_EQ(coupons.size(), 2u);
  // The order amount "10" goes out with the request as "mm", and the first coupon is available for
  // it.
  EXPECT_TRUE(coupons[0]->isAvailable());
  EXPECT_FALSE(coupons[1]->isAvailable()) << "an order of 10 does not reach 100";
  EXPECT_FALSE(coupons[0]->isForOneGame());
  EXPECT_TRUE(coupons[1]->isForOneGame());
  EXPECT_EQ(coupons[1]->coupon_money, Value("20"));

  // A list far longer than any picker shows gives its first rows only.
  std::vector<Value> many;
  // The ids count up from 0, so the id of the last row kept tells which rows were kept and not
  // only how many.
  for (int i = 0; i < 20000; ++i) many.push_back(Value::dict({{"cid", i}, {"av", 1}}));
  server_.reply(PlatformAPIServer::route(kMVAPIGetCoupons),
                Value::dict({{"code", 1}, {"data", Value::array(std::move(many))}}));
  ASSERT_TRUE(load());
  ASSERT_EQ(coupons.size(), MVBaseResponse::kShownRowCount);
  // With rows counted from 0, the last one kept must have the id one below the limit. Any other id
  // would mean that rows were taken from elsewhere in the list. The id was sent as a number and is
  // expected as text.
  EXPECT_EQ(coupons.back()->cid, Value(std::to_string(MVBaseResponse::kShownRowCount - 1)));

  // A refusal gives the server's message, no reply the queries' text.
  server_.reply(PlatformAPIServer::route(kMVAPIGetCoupons),
                Value::dict({{"code", 0}, {"msg", "暂无可用优惠券"}}));
  Outcomes refused;
  API::getCouponsWithMoney(API::Self(), "10", nullptr, refused.failed());
  ASSERT_TRUE(refused.waitForOne());
  // A refusal is a real answer and passes on the server's message. The lost connection below has
  // no message to pass on and gets the fixed text of the queries.
  EXPECT_EQ(refused.calls[0], Value::array({"failed", "暂无可用优惠券"}));
  refuseConnections(kMVAPIGetCoupons);
  Outcomes lost;
  API::getCouponsWithMoney(API::Self(), "10", nullptr, lost.failed());
  ASSERT_TRUE(lost.waitForOne());
  EXPECT_EQ(lost.calls[0], Value::array({"failed", "无法连接服务器"}));
}

// A refusal's message reaches the failure block cut to what a screen shows,
// and a refusal without one (a reply that is a list, a message of another
// kind or empty) carries "服务器错误", never nothing. (A pay's reply that
// is a list is no answer at all: its outcome is unknown.)
TEST_F(PayAPITest, RefusalMessagesAreCutAndNeverMissing) {
  allowSlowReplies();  // megabytes of text among the values
  // Describes where a request reads its status and its message, so that the same refusals can be
  // built for endpoints with different field names.
  struct Request {
    const char* path;
    const char* statusKey;
    const char* messageKey;
    std::function<void(Outcomes&)> send;
    bool mayMoveMoney;  // a reply that is no answer has an unknown outcome
  };
  // Two pays and two queries, chosen so that both message keys of the pays, "b" and "c", and the
  // "code" and "msg" pair of the queries are covered.
  const std::vector<Request> requests = {
      {kMVAPIH5Pay, "z", "b", [this](Outcomes& o) { h5(o); }, true},
      {kMVAPIPtbPay, "z", "c", [this](Outcomes& o) { ptb(o); }, true},
      {kMVAPIGetCoupons, "code", "msg",
       [](Outcomes& o) { API::getCouponsWithMoney(API::Self(), "10", nullptr, o.failed()); },
       false},
      {kMVAPIPayRecords, "code", "msg",
       [](Outcomes& o) { API::payRecordsWithStatus(API::Self(), "1", "1", nullptr, o.failed()); },
       false},
  };
  // 1,048,576 letters. The expected text is the first 256 of them and an ellipsis, so a cut
  // message shows that it goes on.
  const std::string huge(1 << 20, 'm');  // far past what a screen takes
  struct Message {
    const char* name;
    Value reply;  // nil: the request's refusal with the message below
    Value message;
    Value shown;
  };
  // An empty text and a null message are both treated as no message. The null is a value that is
  // sent, unlike the nil Value(), which in the reply column means that the loop builds the refusal
  // itself.
  const std::vector<Message> messages = {
      {"1 MB", Value(), Value(huge), Value(std::string(256, 'm') + "…")},
      {"empty", Value(), Value(""), Value("服务器错误")},
      {"null", Value(), Value::null(), Value("服务器错误")},
      {"a list reply", Value::array({Value::dict({{"msg", "x"}})}), Value(), Value("服务器错误")},
  };
  for (const auto& request : requests) {
    for (const auto& m : messages) {
      SCOPED_TRACE(std::string(request.path) + ", " + m.name);
      server_.resetScripts();
      Value reply = m.reply;
      // Builds the refusal in the request's own field names, for example {"code": 0, "msg": ""}
      // for the coupon list and {"z": 0, "c": ""} for the platform currency pay.
      if (reply.isNil()) {
        reply = Value::dict({{request.statusKey, 0}, {request.messageKey, m.message}});
      }
      server_.reply(PlatformAPIServer::route(request.path), reply);
      Outcomes out;
      request.send(out);
      ASSERT_TRUE(out.waitForOne());
      // Guards the index below. The length is not compared exactly because a balance pay adds its
      // code as a third element and the other requests do not.
      ASSERT_GE(out.calls[0].count(), 2u);
      // A list instead of a dictionary holds no status, so a pay cannot tell whether it was
      // carried out and must report the outcome as unknown. The queries move no money; for them
      // the same reply goes on to the checks below as a failure with the general error text.
      if (request.mayMoveMoney && !m.reply.isNil()) {
        EXPECT_EQ(out.calls[0][0], Value("unknown"));
        continue;
      }
      EXPECT_EQ(out.calls[0][0], Value("failed"));
      EXPECT_EQ(out.calls[0][1], m.shown);
    }
  }
}

}  // namespace

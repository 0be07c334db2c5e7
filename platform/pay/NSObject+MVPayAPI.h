// NSObject(MVPayAPI): the platform's pay requests, sent by any screen on
// itself (the sender is only an identity; nothing is kept of it).
//
// Each request builds a body from its arguments and the session store
// (ShareVale), posts it to the platform API base address plus its path
// through one of the two platform transports (scrambled: NetWorkManager;
// form: ROZSdpNetTool, only the wallet-app pay), tests one reply field and
// calls one block, once, on the main queue. Every request returns at once.
//
//   bodies       texts; a missing argument or session value goes out as "",
//                except the coupon id "cid", which is left out when nil.
//   reply test   the pay requests read their status field ("z", or "code"
//                for the official WeChat pay) as an integer, text or number;
//                the queries want "1", and a number 1 counts as "1" too. A
//                missing field, or a reply that is no dictionary, is a
//                refusal (of a request that may have moved money: an
//                unknown outcome, below) with the reply's message field, cut to
//                MVBaseResponse::kShownTextLength UTF-16 units as shown
//                ("服务器错误" when it has none that is text or a number).
//   code 11      the order pay requests (H5, wallet app, official WeChat)
//                report it through their own free-payment block: the order
//                needs no payment. A refusal whose message reads "11" stays
//                a refusal.
//   transport    the fixed texts: "服务器错误" for the pay and top-up
//                requests (with code "501" for the three balance pays),
//                "无法连接服务器" for the queries.
//   unknown      a request that may have moved money (the three balance
//                pays, and the three order pays, whose code 11 completes
//                the order with nothing to pay) is settled only by a
//                well-formed answer of the server: a dictionary whose
//                status field reads as a number
//                (MVBaseResponse::statusField: a JSON number, or a text of
//                digits; the user centre's claims keep the same rule).
//                Every other end but one that provably never reached the
//                server (os::net::requestNeverReachedServer) — the
//                connection lost, a time-out, a status outside 2xx, a body
//                cut short, no reply of the platform's, one without its
//                status or with a status that is no number ("", "abc") — is
//                no refusal: the server may have taken the money, so it
//                goes to the request's unknown-outcome block. The block is
//                a parameter of each of the six without a default, of a
//                type that cannot be empty (OutcomeUnknown: no nullptr, no
//                empty function), so an unknown outcome never reaches the
//                failure block. One rule for all six, in one place
//                (sendMayMoveMoney).
//   fields       messages, codes and models read only text and numbers
//                (PayReplyField); a field of another kind is missing. A
//                success that lacks its page address or signed order string
//                (no text, or empty) fails with "服务器错误", as a reply that
//                never came.
//
// Main queue: the blocks run there; the requests may be sent from anywhere.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "platform/account/HelpQQAndTel.h"
#include "platform/pay/DiscountPayWay.h"
#include "platform/pay/GetMyDiscountResult.h"
#include "platform/pay/GetMyPtbResult.h"
#include "platform/pay/MVCouponsModel.h"
#include "platform/pay/NotifyServer.h"
#include "platform/pay/OrderRecords.h"
#include "platform/pay/PtbPay.h"
#include "platform/pay/VedizeInfo.h"

struct NSObject_MVPayAPI {
  using Self = os::Object;
  using Failed = std::function<void(const os::Value& message)>;
  // Failure with (message, code): the reply's own fields, or "服务器错误" and
  // "501" for a request that got no reply.
  using FailedWithCode = std::function<void(const os::Value& message, const os::Value& code)>;
  // A request that may have moved money ended without a well-formed answer
  // of the server: only the server knows whether it took the money. Gets
  // the transport's error (−1017 for a reply not in the expected form).
  //
  // The block cannot be empty: it is made only from a callable taking the
  // error, never from nullptr (that constructor is deleted, so the call does
  // not compile), and a callable that is empty (an empty std::function, a
  // null function pointer) is refused where the block is made: the
  // constructor throws std::invalid_argument, before any request leaves. A
  // copy is never empty either (there is no moved-from state: moving
  // copies). Were the block empty, an unknown outcome would have nowhere to
  // go but the failure block, which gives the pay button back: a second
  // charge.
  class OutcomeUnknown {
   public:
    OutcomeUnknown(std::nullptr_t) = delete;
    template <typename F, typename = std::enable_if_t<
                              !std::is_same_v<std::decay_t<F>, OutcomeUnknown> &&
                              !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                              std::is_invocable_r_v<void, std::decay_t<F>&, const os::ErrorPtr&>>>
    OutcomeUnknown(F&& block) : block_(std::forward<F>(block)) {
      if (!block_) throw std::invalid_argument("an empty unknown-outcome block");
    }
    OutcomeUnknown(const OutcomeUnknown&) = default;
    OutcomeUnknown& operator=(const OutcomeUnknown&) = default;
    void operator()(const os::ErrorPtr& error) const { block_(error); }

   private:
    std::function<void(const os::ErrorPtr& error)> block_;
  };
  // The server's code 11: the order needs no payment.
  using FreePayment = std::function<void()>;
  template <typename Model>
  using Success = std::function<void(std::shared_ptr<Model> result)>;
  using ReplySuccess = std::function<void(const os::Value& reply)>;

  static constexpr const char* kServerError = "服务器错误";
  static constexpr const char* kCannotConnect = "无法连接服务器";
  static constexpr const char* kTransportCode = "501";
  static constexpr int kFreePaymentCode = 11;
  // The path of the game detail query, as the platform names it.
  static constexpr const char* kGameDetailPath = "d";

  // A status field that says "1": the text "1" or a number equal to 1.
  static bool isOne(const os::Value& field);

  // --- top-ups of the platform-currency page ------------------------------------------
  // "Vedize/vedize": "z" = 1 gives VedizeInfo; else the reply's "b".
  static void doBuyPtbByVedizeWithMoney(const Self& self, const os::Value& money,
                                        Success<VedizeInfo> success, Failed failed);
  // "Wxh5ptb/wxpay": "z" = 1 gives a NotifyServer (url "c", messge "b").
  static void doBuyPtbByWxWithMoney(const Self& self, const os::Value& money,
                                    Success<NotifyServer> success, Failed failed);

  // --- order pays of the cashier ------------------------------------------------------
  // "H5pay/pay" with the pay type ("wx" or "zfb") as "z": "z" = 1 gives a
  // NotifyServer with the page address (url "c", messge "b").
  static void doH5PayWithMoney(const Self& self, const os::Value& money, const os::Value& realMoney,
                               const os::Value& cid, const os::Value& orderNumber,
                               const os::Value& discount, const os::Value& payType,
                               const os::Value& roleId, const os::Value& serverId,
                               const os::Value& productName, const os::Value& productDesc,
                               const os::Value& cpExtend, Success<NotifyServer> success,
                               Failed failed, FreePayment free, OutcomeUnknown unknown);
  // The wallet-app pay (form body) to the given path: "z" = 1 gives
  // VedizeInfo (the signed order string "c").
  static void doVedizeAppPayWithMoney(const Self& self, const os::Value& money,
                                      const os::Value& realMoney, const os::Value& cid,
                                      const os::Value& orderNumber, const os::Value& discount,
                                      const os::Value& roleId, const os::Value& serverId,
                                      const os::Value& productName, const os::Value& productDesc,
                                      const os::Value& cpExtend, const std::string& url,
                                      Success<VedizeInfo> success, Failed failed, FreePayment free,
                                      OutcomeUnknown unknown);
  // The official WeChat pay to the given path, tested on "code": 1 gives a
  // NotifyServer whose url is the reply's "data" (no message); a refusal:
  // the reply's "msg".
  static void doWxPayWithMoney(const Self& self, const os::Value& money, const os::Value& realMoney,
                               const os::Value& cid, const os::Value& orderNumber,
                               const os::Value& discount, const os::Value& roleId,
                               const os::Value& serverId, const os::Value& productName,
                               const os::Value& productDesc, const os::Value& cpExtend,
                               const std::string& url, Success<NotifyServer> success, Failed failed,
                               FreePayment free, OutcomeUnknown unknown);
  // "Ttbpaynew/ttbnew": money and real money in platform currency; the
  // order number is taken but not sent.
  static void doPtbPayWithMoney(const Self& self, const os::Value& money,
                                const os::Value& realMoney, const os::Value& cid,
                                const os::Value& orderNumber, const os::Value& discount,
                                const os::Value& roleId, const os::Value& serverId,
                                const os::Value& productName, const os::Value& productDesc,
                                const os::Value& cpExtend, Success<PtbPay> success,
                                FailedWithCode failed, OutcomeUnknown unknown);
  // "Ttbpaynew/djqpay" and "Ttbpaynew/starcoinpay": no discount, no order
  // number.
  static void doDjqPayWithMoney(const Self& self, const os::Value& money,
                                const os::Value& realMoney, const os::Value& cid,
                                const os::Value& roleId, const os::Value& serverId,
                                const os::Value& productName, const os::Value& productDesc,
                                const os::Value& cpExtend, Success<DiscountPayWay> success,
                                FailedWithCode failed, OutcomeUnknown unknown);
  static void doStarsPayWithMoney(const Self& self, const os::Value& money,
                                  const os::Value& realMoney, const os::Value& cid,
                                  const os::Value& roleId, const os::Value& serverId,
                                  const os::Value& productName, const os::Value& productDesc,
                                  const os::Value& cpExtend, Success<DiscountPayWay> success,
                                  FailedWithCode failed, OutcomeUnknown unknown);

  // --- queries (no caller in the system) ------------------------------------------------
  static void GetMyPtbMoneyWithsuccess(const Self& self, Success<GetMyPtbResult> success,
                                       Failed failed);
  static void GetMyDiscountMoneyWithsuccess(const Self& self, Success<GetMyDiscountResult> success,
                                            Failed failed);
  static void GetServiceQQAndPhonesuccess(const Self& self, Success<HelpQQAndTel> success,
                                          Failed failed);
  static void payRecordsWithStatus(const Self& self, const os::Value& status, const os::Value& page,
                                   Success<OrderRecords> success, Failed failed);
  // Success gets the reply's "data" value.
  static void getGameDetailInfosuccess(const Self& self, ReplySuccess success, Failed failed);
  // Success gets the "d" of the first pay way whose "z" reads 2; a list
  // without one fails with "服务器错误".
  static void GetPayWayssuccess(const Self& self, ReplySuccess success, Failed failed);
  // No-ops: neither block is ever called.
  static void getGiffCodeForInfoid(const Self& self, const os::Value& infoId, ReplySuccess success,
                                   Failed failed);
  static void GetGamePresentHtmlsuccess(const Self& self, ReplySuccess success, Failed failed);

  // --- requests the cashier's screens send themselves -------------------------------------
  // The cashier's pay-way list ("pay/getPayWayios" with the user name and the
  // channel): any reply is handed over raw (nil when undecodable); a request
  // that got no reply calls failed.
  static void cashierPayWaysWithSuccess(const Self& self, ReplySuccess success,
                                        std::function<void()> failed);
  // The coupons for an order of the money ("pay/getcoupons"): the models when
  // "code" reads 1; a refusal fails with the reply's "msg", a request that
  // got no reply with "无法连接服务器".
  static void getCouponsWithMoney(
      const Self& self, const os::Value& money,
      std::function<void(std::vector<std::shared_ptr<MVCouponsModel>>)> success, Failed failed);
  // The result poll's question ("Pay/getUserSuccess" for the user name):
  // answered(true) when the reply's "z" says "1", answered(false) for any
  // other reply; failed with the error of a request that got no reply.
  static void getUserSuccessWithAnswer(const Self& self, std::function<void(bool paid)> answered,
                                       std::function<void(const os::ErrorPtr& error)> failed);
};

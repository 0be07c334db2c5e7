// MVPayPlug: the bridge from the platform's screens to the payment SDK
// (VedizeSDK) for payments with the Vedize wallet application. One shared
// instance for the process.
//
// ROUND TRIP
//   order      a screen sets vedizeInfo (the server-signed order string) and
//              payWay 0, then doPay: with its result block (kept in block)
//   hand-off   Vedize: payOrder with the order string and the application's
//              own scheme "CkplwhSnkKklHekyvg<gameID>" (the one Info.plist
//              registers); the order's completion block only logs
//              ("回调 = %@")
//   return     the wallet opens the application's URL with host "safepay";
//              the facade hands it to the payment SDK, whose standby block
//              sets vedizeResultDic here (through MVPayPlugInterface)
//   report     setVedizeResultDic maps "resultStatus" to a message and an
//              error and calls block with (payWay, message, error):
//                "9000"          "充值成功", no error
//                "6001"          "取消充值", domain "支付失败,用户取消支付"
//                anything else   "充值失败", domain "支付失败"
//              the error's code is the status read as an integer (0 when
//              missing or no number), its user info {"ErrorInfo": "memo"}
//              (empty without "memo").
// The block stays after it has run and hears every later result; a later
// doPay: replaces it. A result while no block is kept is stored only.
//
// Main queue only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "platform/account/MVPayPlugInterface.h"
#include "platform/pay/VedizeInfo.h"

class MVPayPlug : public os::Object, public MVPayPlugInterface {
 public:
  using Block = std::function<void(std::uint64_t payWay, const os::Value& message,
                                   const os::ErrorPtr& error)>;

  // The pay channel that pays through the wallet application.
  static constexpr std::uint64_t kPayWayVedize = 0;
  static constexpr const char* kPaidMessage = "充值成功";
  static constexpr const char* kCancelledMessage = "取消充值";
  static constexpr const char* kFailedMessage = "充值失败";
  static constexpr const char* kCancelledDomain = "支付失败,用户取消支付";
  static constexpr const char* kFailedDomain = "支付失败";
  static constexpr const char* kErrorInfoKey = "ErrorInfo";
  static constexpr const char* kOrderCallbackLogFormat = "回调 = %@";

  // The shared bridge, made once; making it installs it as the facade's
  // receiver of wallet results.
  static MVPayPlug& sharedInstance();
  static std::shared_ptr<MVPayPlug> shared();

  // Keeps the block; with payWay 0 hands the order to the payment SDK.
  void doPay(Block block);
  // payOrder:fromScheme:callback: with vedizeInfo's signStr (a missing one
  // goes as "", which the payment SDK refuses into the log).
  void Vedize();

  std::uint64_t payWay() const { return payWay_; }
  void setPayWay(std::uint64_t payWay) { payWay_ = payWay; }
  const std::shared_ptr<VedizeInfo>& vedizeInfo() const { return vedizeInfo_; }
  void setVedizeInfo(std::shared_ptr<VedizeInfo> info) { vedizeInfo_ = std::move(info); }
  const os::Value& vedizeResultDic() const { return vedizeResultDic_; }
  // Stores the result dictionary and reports it to the kept block.
  void setVedizeResultDic(const os::Value& vedizeResultDic) override;
  const Block& block() const { return block_; }
  void setBlock(Block block) { block_ = std::move(block); }

  std::string className() const override { return "MVPayPlug"; }

 private:
  std::uint64_t payWay_ = kPayWayVedize;
  std::shared_ptr<VedizeInfo> vedizeInfo_;
  os::Value vedizeResultDic_;
  Block block_;
};

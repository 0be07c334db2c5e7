/*
 * Starts a wallet payment and reports its result to the block given to doPay. doPay hands the
 * order text to the wallet SDK through Vedize; the callback passed there only logs, and the block
 * is called from setVedizeResultDic once a result dictionary is set. The pay way and the order
 * info must therefore be in place before doPay.
 */
#include "platform/pay/MVPayPlug.h"

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "paysdk/VedizeSDK.h"
#include "platform/account/MVmsSDK.h"
#include "platform/net/ShareVale.h"

std::shared_ptr<MVPayPlug> MVPayPlug::shared() {
  static os::NoDestructor<std::shared_ptr<MVPayPlug>> instance([] {
    auto plug = std::make_shared<MVPayPlug>();
    MVPayPlugInterface::install(plug);
    return plug;
  }());
  return *instance;
}

MVPayPlug& MVPayPlug::sharedInstance() { return *shared(); }

void MVPayPlug::doPay(Block block) {
  // Stored before the payment starts, so a result that comes during the call finds it.
  block_ = std::move(block);
  if (payWay_ == kPayWayVedize) Vedize();
}

void MVPayPlug::Vedize() {
  const os::Value order = vedizeInfo_ ? vedizeInfo_->signStr : os::Value();
  const std::string scheme =
      os::format(MVmsSDK::kURLSchemeFormat, ShareVale::sharedInstance().gameID());
  VedizeSDK::defaultService()->payOrder(
      order.isString() ? order.str() : std::string(), scheme,
      [](const os::Value& result) { os::log(kOrderCallbackLogFormat, result); });
}

void MVPayPlug::setVedizeResultDic(const os::Value& vedizeResultDic) {
  vedizeResultDic_ = vedizeResultDic;
  if (!block_) return;
  // The block may replace itself (a new doPay: from inside it): call a copy.
  const Block block = block_;
  const os::Value status = vedizeResultDic["resultStatus"];
  // Booleans are refused, as they would otherwise pass as numbers; an unreadable status ends as a
  // failure with code 0.
  const bool readable = status.isString() || (status.isNumber() && !status.isBool());
  const std::string text = readable ? os::describe(status) : std::string();
  if (text == kVedizeResultPaid) {
    block(payWay_, os::Value(kPaidMessage), nullptr);
    return;
  }
  const bool cancelled = text == kVedizeResultUserLeft;
  const os::Value memo = vedizeResultDic["memo"];
  const os::Value userInfo =
      memo.isNil() ? os::Value::dict() : os::Value::dict({{kErrorInfoKey, memo}});
  const std::int64_t code = readable ? status.integerValue() : 0;
  block(payWay_, os::Value(cancelled ? kCancelledMessage : kFailedMessage),
        os::Error::make(cancelled ? kCancelledDomain : kFailedDomain, code, userInfo));
}

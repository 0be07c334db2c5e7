/*
 * Turns the coupon list reply into models, one field at a time through PayReplyField, and answers
 * the two questions the picker's cell asks of them. Texts for display are settled here, so the
 * cell can put the amounts straight into its formats.
 */
#include "platform/pay/MVCouponsModel.h"

#include "os/base/Describe.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/pay/PayReplyField.h"

std::shared_ptr<MVCouponsModel> MVCouponsModel::initWithDictionary(const os::Value& dictionary) {
  auto model = std::make_shared<MVCouponsModel>();
  model->gamename = PayReplyField::text(dictionary, "gamename");
  // Describing the field makes cid a text even when the reply sends a number: 12 becomes "12".
  model->cid = os::Value(os::describe(PayReplyField::text(dictionary, "cid")));
  model->coupon_name = PayReplyField::text(dictionary, "coupon_name");
  model->pay_money =
      os::Value(MVBaseResponse::labelText(PayReplyField::text(dictionary, "pay_money")));
  model->coupon_money =
      os::Value(MVBaseResponse::labelText(PayReplyField::text(dictionary, "coupon_money")));
  model->av_time = PayReplyField::text(dictionary, "av_time");
  model->av = PayReplyField::text(dictionary, "av");
  model->gid = PayReplyField::text(dictionary, "gid");
  return model;
}

std::vector<std::shared_ptr<MVCouponsModel>> MVCouponsModel::modelsWithReply(
    const os::Value& reply) {
  std::vector<std::shared_ptr<MVCouponsModel>> models;
  // At most the rows a screen takes from one reply.
  const os::Value data = MVBaseResponse::shownRows(reply["data"]);
  // The order of the reply is kept, so models appear in the picker as the server listed them.
  for (const os::Value& element : data.items()) models.push_back(initWithDictionary(element));
  return models;
}

bool MVCouponsModel::isAvailable() const { return NSObject_MVPayAPI::isOne(av); }

bool MVCouponsModel::isForOneGame() const { return gid.intValue() != 0; }

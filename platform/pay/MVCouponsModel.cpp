#include "platform/pay/MVCouponsModel.h"

#include "os/base/Describe.h"
#include "platform/pay/NSObject+MVPayAPI.h"

std::shared_ptr<MVCouponsModel> MVCouponsModel::initWithDictionary(const os::Value& dictionary) {
  auto model = std::make_shared<MVCouponsModel>();
  model->gamename = dictionary["gamename"];
  model->cid = os::Value(os::describe(dictionary["cid"]));
  model->coupon_name = dictionary["coupon_name"];
  model->pay_money = os::Value(os::describe(dictionary["pay_money"]));
  model->coupon_money = os::Value(os::describe(dictionary["coupon_money"]));
  model->av_time = dictionary["av_time"];
  model->av = dictionary["av"];
  model->gid = dictionary["gid"];
  return model;
}

std::vector<std::shared_ptr<MVCouponsModel>> MVCouponsModel::modelsWithReply(
    const os::Value& reply) {
  std::vector<std::shared_ptr<MVCouponsModel>> models;
  const os::Value data = reply["data"];
  if (!data.isArray()) return models;
  for (const os::Value& element : data.items()) models.push_back(initWithDictionary(element));
  return models;
}

bool MVCouponsModel::isAvailable() const { return NSObject_MVPayAPI::isOne(av); }

bool MVCouponsModel::isForOneGame() const { return gid.intValue() != 0; }

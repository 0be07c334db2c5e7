// The pay reply models from replies of every shape: the keys each reads,
// and nil fields (never a crash) for garbage, arrays and missing keys.
#include <gtest/gtest.h>

#include <vector>

#include "os/base/Describe.h"
#include "platform/pay/DiscountPayWay.h"
#include "platform/pay/GetMyDiscountResult.h"
#include "platform/pay/GetMyPtbResult.h"
#include "platform/pay/MVCouponsModel.h"
#include "platform/pay/NotifyServer.h"
#include "platform/pay/OrderRecords.h"
#include "platform/pay/PayWay.h"
#include "platform/pay/PtbPay.h"
#include "platform/pay/VedizeInfo.h"
#include "platform/pay/WeiXinInfo.h"

namespace {

using os::Value;

// One reply shared by the key tests. "code" and "msg" hold values unlike those under "z", "b" and
// "c", so a model that read the long keys by mistake would give a different result.
const Value kReply = Value::dict({{"z", 1}, {"b", "B"}, {"c", "C"}, {"code", "1"}, {"msg", "M"}});

// Pins which short key feeds which field, since the same letter means different things from model
// to model.
TEST(PayReplyModels, KeysOfEachModel) {
  auto vedize = VedizeInfo::responseWithDic(kReply);
  EXPECT_EQ(vedize->signStr, Value("C"));
  // The reply does carry "z" and "code", so nil here shows that VedizeInfo fills neither code nor
  // mesage from them.
  EXPECT_TRUE(vedize->code.isNil());
  EXPECT_TRUE(vedize->mesage.isNil());
  auto notify = NotifyServer::responseWithDic(kReply);
  // Fields are compared as one array, so a swap between two of them fails too. The code is the
  // number 1 from "z", kept as a number.
  EXPECT_EQ(Value::array({notify->messge, notify->code, notify->url}), Value::array({"B", 1, "C"}));
  auto ptb = PtbPay::responseWithDic(kReply);
  // Here "c" is the message and "b" the order, whereas NotifyServer takes its message from "b" and
  // its url from "c".
  EXPECT_EQ(Value::array({ptb->code, ptb->mesage, ptb->orderID}), Value::array({1, "C", "B"}));
  auto djq = DiscountPayWay::responseWithDic(kReply);
  EXPECT_EQ(Value::array({djq->code, djq->mesage, djq->orderID}), Value::array({1, "C", "B"}));
  auto balance = GetMyPtbResult::responseWithDic(kReply);
  // In this reply "b" carries the balance, and in the next one the discount number.
  EXPECT_EQ(Value::array({balance->code, balance->ptb, balance->mesage}),
            Value::array({1, "B", "C"}));
  auto vouchers = GetMyDiscountResult::responseWithDic(kReply);
  EXPECT_EQ(Value::array({vouchers->code, vouchers->discountNum, vouchers->mesage}),
            Value::array({1, "B", "C"}));
}

TEST(PayReplyModels, GarbageGivesNilFields) {
  // None of these holds a usable key. The array wraps a valid reply on purpose: a model must not
  // reach into its first element and read that as the reply.
  for (const Value& reply : {Value(), Value::null(), Value("text"), Value::array({kReply}),
                             Value(12), Value::dict({})}) {
    EXPECT_TRUE(VedizeInfo::responseWithDic(reply)->signStr.isNil()) << os::describe(reply);
    EXPECT_TRUE(PtbPay::responseWithDic(reply)->code.isNil()) << os::describe(reply);
    EXPECT_TRUE(OrderRecords::responseWithDic(reply)->dataArray.empty()) << os::describe(reply);
    EXPECT_TRUE(PayWay::responseWithDic(reply)->data.empty()) << os::describe(reply);
    // The timestamp is the exception to nil fields: it is turned into text, and a missing value
    // comes out as the text "(null)".
    EXPECT_EQ(WeiXinInfo::responseWithDic(reply)->timestamp, Value("(null)"));
    EXPECT_TRUE(MVCouponsModel::modelsWithReply(reply).empty()) << os::describe(reply);
  }
}

// Replies that carry nested data: two lists that mix good and bad elements, and one nested
// dictionary.
TEST(PayReplyModels, Lists) {
  const Value records =
      Value::dict({{"code", 1},
                   {"data", Value::array({Value::dict({{"z", "o1"},
                                                       {"b", 6},
                                                       {"paytype", "平台币"},
                                                       {"create_time", "3天前"},
                                                       {"d", "2024-06-01"}}),
                                          "garbage", Value::dict({{"z", "o2"}})})}});
  auto list = OrderRecords::responseWithDic(records);
  // The reply has "code" 1, but OrderRecords reads nothing from the outer level except "data".
  EXPECT_TRUE(list->code.isNil());
  ASSERT_EQ(list->dataArray.size(), 2u) << "an element that is no dictionary makes no record";
  const auto& first = *list->dataArray[0];
  EXPECT_EQ(Value::array({first.orderID, first.amount, first.Paytype, first.creatSinceTime,
                          first.creatTime}),
            Value::array({"o1", 6, "平台币", "3天前", "2024-06-01"}));
  // The second dictionary has only "z". It still makes a record, with the absent fields nil, and
  // it sits at index 1 because the text before it was skipped.
  EXPECT_TRUE(list->dataArray[1]->amount.isNil());

  // PayWay serves as both the reply and its entries, with different keys: the outer object reads
  // "code" and "msg", an entry reads "z" and "b". The element 5 is no dictionary and makes no
  // entry.
  auto ways = PayWay::responseWithDic(
      Value::dict({{"code", 1},
                   {"msg", "ok"},
                   {"data", Value::array({Value::dict({{"z", 31}, {"b", "支付宝"}}), Value(5)})}}));
  EXPECT_EQ(Value::array({ways->code, ways->mesage}), Value::array({1, "ok"}));
  ASSERT_EQ(ways->data.size(), 1u);
  EXPECT_EQ(Value::array({ways->data[0]->code, ways->data[0]->mesage}),
            Value::array({31, "支付宝"}));

  // The fields are read from the dictionary under "data", not from the top level of the reply.
  auto wx = WeiXinInfo::responseWithDic(Value::dict(
      {{"data", Value::dict({{"appid", "wx1"}, {"sign", "S"}, {"timestamp", 1700000000}})}}));
  EXPECT_EQ(wx->appid, Value("wx1"));
  EXPECT_EQ(wx->sign, Value("S"));
  // The reply gives a number, and the model holds it as text: 1700000000 becomes "1700000000".
  EXPECT_EQ(wx->timestamp, Value("1700000000"));
  // A missing prepayid stays nil; the "(null)" text does not apply to it.
  EXPECT_TRUE(wx->prepayid.isNil());
}

// A field that is neither text nor a number reads as missing: nothing is
// stored or shown as an object's description.
TEST(PayReplyModels, FieldsOfAnotherKindAreMissing) {
  // One value for each kind that is refused: dictionary, list, Boolean and JSON null. The Boolean
  // matters because true must not pass as the number 1.
  for (const Value& odd :
       {Value::dict({{"x", 1}}), Value::array({"C"}), Value(true), Value::null()}) {
    // Adds the current value to every failure message in this pass of the loop, since the
    // expectations below don't print it themselves.
    SCOPED_TRACE(os::describe(odd));
    // The same odd value sits under the short and the long keys, so each top-level model meets it
    // whichever set it reads.
    const Value reply =
        Value::dict({{"z", odd}, {"b", odd}, {"c", odd}, {"code", odd}, {"msg", odd}});
    auto ptb = PtbPay::responseWithDic(reply);
    EXPECT_EQ(Value::array({ptb->code, ptb->mesage, ptb->orderID}),
              Value::array({Value(), Value(), Value()}));
    auto djq = DiscountPayWay::responseWithDic(reply);
    EXPECT_EQ(Value::array({djq->code, djq->mesage, djq->orderID}),
              Value::array({Value(), Value(), Value()}));
    auto notify = NotifyServer::responseWithDic(reply);
    EXPECT_EQ(Value::array({notify->messge, notify->code, notify->url}),
              Value::array({Value(), Value(), Value()}));
    EXPECT_TRUE(VedizeInfo::responseWithDic(reply)->signStr.isNil());
    auto balance = GetMyPtbResult::responseWithDic(reply);
    EXPECT_EQ(Value::array({balance->code, balance->ptb, balance->mesage}),
              Value::array({Value(), Value(), Value()}));
    auto vouchers = GetMyDiscountResult::responseWithDic(reply);
    EXPECT_TRUE(vouchers->discountNum.isNil());
    auto ways = PayWay::responseWithDic(
        Value::dict({{"code", odd},
                     {"msg", odd},
                     {"data", Value::array({Value::dict({{"z", odd}, {"b", odd}})})}}));
    EXPECT_TRUE(ways->code.isNil() && ways->mesage.isNil());
    // The entry is a dictionary, so it is kept although both its fields are unusable. The size is
    // asserted first because the next line indexes the list.
    ASSERT_EQ(ways->data.size(), 1u);
    EXPECT_TRUE(ways->data[0]->code.isNil() && ways->data[0]->mesage.isNil());
    auto records = OrderRecords::responseWithDic(
        Value::dict({{"data", Value::array({Value::dict({{"z", odd}, {"b", odd}, {"d", odd}})})}}));
    // Odd fields don't drop the record either; only an element that is no dictionary is left out.
    ASSERT_EQ(records->dataArray.size(), 1u);
    EXPECT_TRUE(records->dataArray[0]->orderID.isNil() && records->dataArray[0]->amount.isNil() &&
                records->dataArray[0]->creatTime.isNil());
    auto wx = WeiXinInfo::responseWithDic(
        Value::dict({{"data", Value::dict({{"appid", odd}, {"timestamp", odd}})}}));
    EXPECT_TRUE(wx->appid.isNil());
    // An odd timestamp ends up like a missing one, as "(null)", while appid beside it is nil.
    EXPECT_EQ(wx->timestamp, Value("(null)"));
    const auto coupons = MVCouponsModel::modelsWithReply(
        Value::dict({{"data", Value::array({Value::dict({{"cid", odd},
                                                         {"coupon_name", odd},
                                                         {"pay_money", odd},
                                                         {"coupon_money", odd},
                                                         {"gid", odd}})})}}));
    ASSERT_EQ(coupons.size(), 1u);
    // A coupon has three outcomes for an unusable field: cid becomes the text "(null)", the two
    // amounts become empty text, and coupon_name stays nil.
    EXPECT_EQ(coupons[0]->cid, Value("(null)"));
    // The amounts are shown: empty, never "(null)".
    EXPECT_EQ(coupons[0]->pay_money, Value(""));
    EXPECT_EQ(coupons[0]->coupon_money, Value(""));
    EXPECT_TRUE(coupons[0]->coupon_name.isNil());
  }
}

// Covers a full coupon, one with only "cid" and "av", and an element that is no dictionary.
TEST(PayReplyModels, Coupons) {
  const Value reply =
      Value::dict({{"data", Value::array({Value::dict({{"cid", 7},
                                                       {"coupon_name", "满10减3"},
                                                       {"pay_money", 10},
                                                       {"coupon_money", "3"},
                                                       {"av", 1},
                                                       {"gid", "12"}}),
                                          Value::dict({{"cid", "8"}, {"av", "0"}}), Value("x")})}});
  const auto models = MVCouponsModel::modelsWithReply(reply);
  // Unlike OrderRecords and PayWay, the coupon list keeps a model for the text element "x", so
  // three elements give three models and positions match the reply.
  ASSERT_EQ(models.size(), 3u);
  // Numbers become text in cid and the amounts: 7 reads "7" and 10 reads "10", while "3" was text
  // already.
  EXPECT_EQ(models[0]->cid, Value("7"));
  EXPECT_EQ(models[0]->pay_money, Value("10"));
  EXPECT_EQ(models[0]->coupon_money, Value("3"));
  EXPECT_TRUE(models[0]->isAvailable()) << "a number 1 counts as \"1\"";
  EXPECT_TRUE(models[0]->isForOneGame());
  // An "av" of "0" is present but does not make the coupon available.
  EXPECT_FALSE(models[1]->isAvailable());
  EXPECT_FALSE(models[1]->isForOneGame()) << "no gid: for every game";
  // The second coupon has no "coupon_money" at all, which gives the same empty text as a field of
  // the wrong kind.
  EXPECT_EQ(models[1]->coupon_money, Value(""));
  // The model made from "x" has no fields to read, so cid falls back to "(null)" and the absent
  // "av" counts as not available.
  EXPECT_EQ(models[2]->cid, Value("(null)"));
  EXPECT_FALSE(models[2]->isAvailable());
}

}  // namespace

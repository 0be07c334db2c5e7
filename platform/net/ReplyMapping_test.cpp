// A platform reply list, parsed from JSON text, mapped into reply models the
// way the platform's pages do: "gid" reads "id", a nested model array, and
// elements that are not dictionaries are dropped.
#include <gtest/gtest.h>

#include <string>

#include "os/foundation/JSONSerialization.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/net/NSObject+MVKeyValue.h"

namespace {

using os::Value;

// Gift amounts arrive both as text ("100") and as a number (5); both must end up in the int field.
class ReplyGift : public os::Object {
 public:
  std::string title;
  int amount = 0;
};

class ReplyItem : public os::Object {
 public:
  std::int64_t gid = 0;
  std::string name;
  bool isNew = false;
  // The field type says nothing about the elements; their class comes from the
  // mk_objectClassInArray hook registered below.
  Value gifts;  // NSArray of ReplyGift
};

// Registers both models under runtime names that differ from their C++ names. The array hook and
// the lookup in the test go by these strings, so a rename has to change them together.
OS_RUNTIME_REGISTER(ReplyMappingClasses) {
  os::runtime::ClassBuilder<ReplyGift>("MTReplyGift")
      .property("title", &ReplyGift::title)
      .property("amount", &ReplyGift::amount);
  os::runtime::ClassBuilder<ReplyItem>("MTReplyItem")
      .property("gid", &ReplyItem::gid)
      .property("name", &ReplyItem::name)
      .property("isNew", &ReplyItem::isNew)
      .property("gifts", &ReplyItem::gifts, "NSArray")
      .classHook("mk_replacedKeyFromPropertyName",
                 [] {
                   // The map runs from property name to reply key and serves both directions: "id"
                   // fills gid on the way in, and gid is written as "id" on the way out.
                   return Value::dict({{"gid", "id"}, {"isNew", "is_new"}});
                 })
      .classHook("mk_objectClassInArray", [] {
        return Value::dict({{"gifts", "MTReplyGift"}});
      });
}

// The list holds five elements, of which the string, the null and the 17 are dropped, leaving two
// models in their original order.
TEST(ReplyMapping, ListReplyBecomesModels) {
  const std::string body = R"({"z":1,"msg":"ok","data":{"list":[
      {"id":"101","name":"首充礼包","is_new":"1","gifts":[{"title":"金币","amount":"100"},
                                                        {"title":"钻石","amount":5}]},
      "not a dictionary",
      {"id":102,"name":"周卡","is_new":false,"gifts":[]},
      null,
      17
  ]}})";
  os::ErrorPtr error;
  Value reply = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(body.begin(), body.end()), 0, &error);
  ASSERT_TRUE(reply.isDict()) << (error ? error->description() : "");

  const os::runtime::Class& item = *os::runtime::Class::named("MTReplyItem");
  Value models = NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(item, reply["data"]["list"]);
  ASSERT_EQ(models.count(), 2u);
  auto first = models[0].objectAs<ReplyItem>();
  ASSERT_NE(first, nullptr);
  // This id is the text "101" in the reply and the second one the number 102; both must become
  // integers.
  EXPECT_EQ(first->gid, 101);
  EXPECT_EQ(first->name, "首充礼包");
  // Here the flag is the string "1", in the second item a JSON false.
  EXPECT_TRUE(first->isNew);
  ASSERT_EQ(first->gifts.count(), 2u);
  auto gift = first->gifts[0].objectAs<ReplyGift>();
  ASSERT_NE(gift, nullptr);
  EXPECT_EQ(gift->title, "金币");
  EXPECT_EQ(gift->amount, 100);
  EXPECT_EQ(first->gifts[1].objectAs<ReplyGift>()->amount, 5);
  auto second = models[1].objectAs<ReplyItem>();
  EXPECT_EQ(second->gid, 102);
  EXPECT_FALSE(second->isNew);
  EXPECT_EQ(second->gifts.count(), 0u);

  // And back into the reply's own keys.
  Value again = NSObject_MVKeyValue::mk_keyValuesArrayWithObjectArray(item, models);
  // Values are written by property type, not in their original form: the id that came as text goes
  // back as the number 101.
  EXPECT_EQ(again[0]["id"], Value(101));
  EXPECT_EQ(again[0]["gifts"][0]["title"], Value("金币"));
  EXPECT_EQ(again[1]["is_new"], Value(false));
}

}  // namespace

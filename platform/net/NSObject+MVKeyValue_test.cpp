/*
 * Checks the mapping between model objects and dictionaries or JSON in both directions, using
 * model classes that are looked up by their registered names. Most tests build a reply, convert it
 * and inspect the resulting fields; others go from a model to a dictionary or text, and some do
 * the round trip. The last error is kept per class, so a check of it has to follow the conversion
 * it belongs to, before another call for that class replaces or clears it. Settings made on a
 * class also outlast the test that makes them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/URL.h"
#include "os/foundation/JSONSerialization.h"
#include "os/runtime/KeyValueCoding.h"
#include "platform/net/MVTestModels_test.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/NSObject+MVKeyValueDeprecated_v_2_5_16.h"

namespace mvtest {
namespace {

using KV = NSObject_MVKeyValue;

// MTUser has to be registered under that name before a test calls this, since the lookup result is
// dereferenced straight away.
const Class& userClass() { return *Class::named("MTUser"); }

// Each call converts into a new User, so a field the reply does not fill shows its default and
// nothing from an earlier reply.
std::shared_ptr<User> userFrom(const Value& reply) {
  return KV::mk_objectWithKeyValues(userClass(), reply).objectAs<User>();
}

// Reads the last error of the class, so it must come right after the failing call. The text is
// carried in the domain, the code is 250 for each of these failures, and there is no user info. A
// failed assertion here ends only this helper; the calling test goes on.
void expectError(const Class& cls, const char* text) {
  os::ErrorPtr error = KV::mk_error(cls);
  ASSERT_NE(error, nullptr) << text;
  EXPECT_EQ(error->domain(), text);
  EXPECT_EQ(error->code(), 250);
  EXPECT_TRUE(error->userInfo().isNil());
}

// One reply holds an entry for each kind of property, so a conversion that disturbs another field
// shows up here.
TEST(NSObjectMVKeyValue, FillsFieldsOfEveryKind) {
  Value reply = Value::dict({
      {"name", "Ann"},
      {"age", 31},
      {"vip", true},
      {"level", 3},
      {"score", 9.5},
      {"big", Value(static_cast<std::uint64_t>(18446744073709551615ull))},
      {"count", 7},
      {"price", "12.50"},
      {"home", "http://example.com/a b"},
      {"extra", Value::array({1, "two"})},
      {"note", "mutable text"},
      {"list", Value::array({1, 2})},
      {"info", Value::dict({{"k", "v"}})},
      {"label", "tag"},
      {"id", 42},
      {"address", Value::dict({{"city", "Paris"}, {"zip", "75001"}})},
      {"nick_name", "annie"},
      {"tags", Value::array({Value::dict({{"name", "a"}, {"weight", 1}}),
                             Value::dict({{"name", "b"}, {"weight", "2"}})})},
      {"friends", Value::array({Value::dict({{"name", "f"}})})},
      {"photos", Value::array({"http://x.y/1.png", 5, "http://x.y/2 2.png"})},
      {"missing", "anything"},
      {"action", "tap:"},
  });
  auto user = userFrom(reply);
  ASSERT_NE(user, nullptr);
  // Neither the unknown class name behind "missing" nor the skipped "action" entry counts as an
  // error.
  EXPECT_EQ(KV::mk_error(userClass()), nullptr);
  EXPECT_EQ(user->name, "Ann");
  EXPECT_EQ(user->age, 31);
  EXPECT_TRUE(user->vip);
  EXPECT_EQ(user->level, 3);
  EXPECT_DOUBLE_EQ(user->score, 9.5);
  // This is the largest unsigned 64-bit number, so a detour through a signed integer or a double
  // would change it.
  EXPECT_EQ(user->big, 18446744073709551615ull);
  EXPECT_EQ(user->count, Value(7));
  // The text "12.50" becomes a decimal number, whose own text form drops the trailing zero and
  // reads "12.5".
  EXPECT_TRUE(user->price.isDecimalNumber());
  EXPECT_EQ(user->price.decimalString(), "12.5");
  ASSERT_TRUE(user->home.isURL());
  // The space in the reply's address is not legal in a URL, so it is escaped as %20 instead of
  // failing the conversion.
  EXPECT_EQ(user->home.url()->absoluteString(), "http://example.com/a%20b");
  EXPECT_EQ(user->extra, Value::array({1, "two"}));
  EXPECT_EQ(user->note, Value("mutable text"));
  // Equal contents are not enough for this property: the stored container itself has to be
  // mutable.
  EXPECT_TRUE(user->list.isMutableContainer());
  EXPECT_EQ(user->list, Value::array({1, 2}));
  EXPECT_TRUE(user->info.isMutableContainer());
  EXPECT_EQ(user->label, Value("tag"));
  EXPECT_EQ(user->gid, 42);
  EXPECT_EQ(user->city, "Paris");  // "address.city"
  EXPECT_EQ(user->nick, "annie");
  ASSERT_NE(user->address, nullptr);
  EXPECT_EQ(user->address->city, "Paris");
  // The zip code arrives as text and is converted inside the nested model by the same rules as at
  // the top level.
  EXPECT_EQ(user->address->zip, 75001);
  ASSERT_EQ(user->tags.count(), 2u);
  // The second tag has its weight as the text "2", the first as a number; both forms have to end
  // as an integer.
  auto second = user->tags[1].objectAs<Tag>();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->name, "b");
  EXPECT_EQ(second->weight, 2);
  ASSERT_EQ(user->friends.count(), 1u);
  EXPECT_EQ(user->friends[0].objectAs<Tag>()->name, "f");
  // URL elements: the texts, escaped; other elements left out.
  ASSERT_EQ(user->photos.count(), 2u);
  // The reply had three entries; the 5 is dropped, so the third one moves to index 1.
  EXPECT_EQ(user->photos[1].url()->absoluteString(), "http://x.y/2%202.png");
  // A class name that names no class acts like "@".
  EXPECT_EQ(user->missing, Value("anything"));
  // The entry "tap:" is in the reply, yet the selector stays empty and no error is recorded.
  EXPECT_TRUE(user->action.name.empty());  // KVC-disabled
}

// A property can have several keys, tried in order, and a key can be a path into nested
// dictionaries.
TEST(NSObjectMVKeyValue, KeyAlternativesAndPaths) {
  // The first alternative that ends in a value wins.
  auto user = userFrom(Value::dict({{"profile", Value::dict({{"nick", "second"}})}}));
  // The key "nick_name" is absent, so the search goes on to the path "profile.nick" and finds
  // "second".
  EXPECT_EQ(user->nick, "second");
  user = userFrom(
      Value::dict({{"nick_name", "first"}, {"profile", Value::dict({{"nick", "second"}})}}));
  // Both keys have a value now, and the order of the alternatives decides, not the order in the
  // reply.
  EXPECT_EQ(user->nick, "first");
  // "gid" reads "id", not its own name.
  user = userFrom(Value::dict({{"gid", 5}}));
  // Once a key is replaced, the property name is no fallback, so the 5 is ignored and the default
  // 0 remains.
  EXPECT_EQ(user->gid, 0);
  // Snake-case keys through the 121 hook.
  auto camel = KV::mk_objectWithKeyValues(*Class::named("MTCamel"),
                                          Value::dict({{"user_name", "u"}, {"login_count", "3"}}))
                   .objectAs<Camel>();
  ASSERT_NE(camel, nullptr);
  // The hook turns userName into "user_name" and loginCount into "login_count" before the reply is
  // searched.
  EXPECT_EQ(camel->userName, "u");
  EXPECT_EQ(camel->loginCount, 3);
}

// Runs each text through a fresh object, so a case cannot pass because of a value left by the one
// before.
TEST(NSObjectMVKeyValue, NumbersAndBooleansFromTexts) {
  // One conversion: the text is written to the named property, and the value read back must equal
  // the expected one.
  struct Case {
    const char* property;
    const char* text;
    Value expected;  // read back through the property
  };
  // Number texts are read from the first character: "12.7" gives 12 for an integer, while " 12"
  // and "abc" give no number and leave the 77 set below. An object property behaves differently,
  // as "abc" makes count nil instead of keeping a value.
  const std::vector<Case> cases = {
      {"age", "12", Value(12)},
      {"age", "abc", Value(77)},  // left at its previous value
      {"age", "12.7", Value(12)},
      {"age", " 12", Value(77)},
      {"score", "12.5", Value(12.5)},
      {"vip", "true", Value(true)},
      {"vip", "YES", Value(true)},
      {"vip", "yes", Value(true)},
      {"vip", "false", Value(false)},
      {"vip", "no", Value(false)},
      {"vip", "1", Value(true)},
      {"vip", "0", Value(false)},
      {"level", "TRUE", Value(1)},
      {"level", "5", Value(5)},
      {"count", "12", Value(12)},
      {"count", "abc", Value()},
      {"price", "abc", Value::decimalNumber("abc")},
      {"name", "12", Value("12")},
  };
  const Class& cls = userClass();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " <- " + c.text);
    auto user = std::make_shared<User>();
    // A value that no case expects from a conversion, so 77 read back means that nothing was
    // written.
    user->age = 77;
    // The flag starts as the opposite of the expected result. For "false" it starts as true, so a
    // write that never happens fails the case.
    user->vip = c.expected.isBool() ? !c.expected.asBool() : false;
    KV::mk_setKeyValues(*user, Value::dict({{c.property, c.text}}));
    // Reading by property name gives each type as a Value, which lets one loop compare integers,
    // booleans, texts and objects.
    Value got = os::runtime::valueForKey(*user, c.property);
    if (c.expected.isDecimalNumber()) {
      EXPECT_EQ(got.decimalString(), c.expected.decimalString());
    } else {
      EXPECT_EQ(got, c.expected);
    }
    // A text that is no number is passed over quietly; unlike a refused write, it leaves no error.
    EXPECT_EQ(KV::mk_error(cls), nullptr);
  }
}

// Each property starts with a known value or empty, so both an unwanted overwrite and an unwanted
// creation are noticed.
TEST(NSObjectMVKeyValue, WrongKindsAndNullLeavePropertiesUnchanged) {
  auto user = std::make_shared<User>();
  user->name = "keep";
  user->age = 5;
  user->label = Value("keep");
  user->home = Value(os::URL::parse("http://keep"));
  KV::mk_setKeyValues(*user, Value::dict({{"name", Value::null()},
                                          {"label", Value::dict({{"a", 1}})},
                                          {"home", 5},
                                          {"address", "not a dictionary"},
                                          {"tags", "not an array"}}));
  // A null in the reply does not clear a property; it counts as no value.
  EXPECT_EQ(user->name, "keep");
  EXPECT_EQ(user->label, Value("keep"));
  EXPECT_EQ(user->home.url()->absoluteString(), "http://keep");
  // No empty Address is created for a value that is not a dictionary.
  EXPECT_EQ(user->address, nullptr);
  EXPECT_TRUE(user->tags.isNil());
  // Numbers and URLs become texts for text properties.
  KV::mk_setKeyValues(*user,
                      Value::dict({{"name", 1}, {"label", Value(os::URL::parse("http://u"))}}));
  // The conversion goes one way: a number is accepted for a text property, while the number 5
  // above was not accepted for a URL.
  EXPECT_EQ(user->name, "1");
  EXPECT_EQ(user->label, Value("http://u"));
}

// A refusal costs one property, not the whole model, and shows in the class's error.
TEST(NSObjectMVKeyValue, RefusedWritesRecordTheReasonAndSkipOnlyThatProperty) {
  auto user = std::make_shared<User>();
  // An array for an int property: os/runtime refuses the write.
  KV::mk_setKeyValues(*user, Value::dict({{"age", Value::array({1})}, {"name", "still set"}}));
  EXPECT_EQ(user->age, 0);
  // The name is set although the write to age failed in the same call.
  EXPECT_EQ(user->name, "still set");
  os::ErrorPtr error = KV::mk_error(userClass());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 250);
  // The error text names the refused property, which is how a caller can tell which entry was at
  // fault.
  EXPECT_NE(error->domain().find("age"), std::string::npos);
  // The next entry point clears it.
  KV::mk_setKeyValues(*user, Value::dict({{"age", 3}}));
  EXPECT_EQ(KV::mk_error(userClass()), nullptr);
}

// Covers what may stand for an array, how elements that are no dictionaries are treated, and which
// error remains.
TEST(NSObjectMVKeyValue, ArrayInput) {
  const Class& tag = *Class::named("MTTag");
  // A JSON text of an array of objects.
  Value models =
      KV::mk_objectArrayWithKeyValuesArray(tag, Value(R"([{"name":"a"},{"name":"b","weight":2}])"));
  ASSERT_EQ(models.count(), 2u);
  EXPECT_EQ(models[1].objectAs<Tag>()->weight, 2);
  EXPECT_EQ(KV::mk_error(tag), nullptr);
  // Not an array: none, with the error.
  for (const Value& input :
       {Value::dict({{"name", "a"}}), Value("[{"), Value(), Value(3), Value(R"({"name":"a"})")}) {
    // The trace prints the input, since the loop's failures would otherwise look alike.
    SCOPED_TRACE(os::describe(input));
    // The result is nil and not an empty array, so a caller can tell bad input from an empty list.
    EXPECT_TRUE(KV::mk_objectArrayWithKeyValuesArray(tag, input).isNil());
    expectError(tag, KV::kNotAnArrayError);
  }
  // A dictionary, a number and a nested array of dictionaries: the model and
  // an array of models.
  Value mixed = KV::mk_objectArrayWithKeyValuesArray(
      tag, Value::array({Value::dict({{"name", "x"}}), 5,
                         Value::array({Value::dict({{"name", "y"}}), "z"})}));
  // Three elements go in and two come out: the 5 is left out and leaves no gap.
  ASSERT_EQ(mixed.count(), 2u);
  EXPECT_EQ(mixed[0].objectAs<Tag>()->name, "x");
  ASSERT_TRUE(mixed[1].isArray());
  // The nested array is filtered the same way, so "z" disappears from it.
  ASSERT_EQ(mixed[1].count(), 1u);
  EXPECT_EQ(mixed[1][0].objectAs<Tag>()->name, "y");
  // The error reflects the last element alone.
  expectError(tag, KV::kNotADictionaryError);
  // A Foundation class gets a mutable copy.
  Value copy =
      KV::mk_objectArrayWithKeyValuesArray(*Class::named("NSString"), Value::array({"a", 1}));
  EXPECT_TRUE(copy.isMutableContainer());
  // With NSString as the class, the elements are not converted: the 1 stays a number and is not
  // dropped.
  EXPECT_EQ(copy, Value::array({"a", 1}));
}

// A dictionary may also arrive as JSON in a text or in raw bytes; all other input is refused with
// one and the same error.
TEST(NSObjectMVKeyValue, ObjectInputAndErrors) {
  const Class& tag = *Class::named("MTTag");
  auto fromText =
      KV::mk_objectWithKeyValues(tag, Value(R"({"name":"t","weight":"4"})")).objectAs<Tag>();
  ASSERT_NE(fromText, nullptr);
  EXPECT_EQ(fromText->weight, 4);
  std::string json = R"({"name":"d"})";
  auto fromData =
      KV::mk_objectWithKeyValues(tag, Value(os::Data(json.begin(), json.end()))).objectAs<Tag>();
  ASSERT_NE(fromData, nullptr);
  EXPECT_EQ(fromData->name, "d");
  // Covers nil, a text that is not JSON, an array and a number.
  for (const Value& input : {Value(), Value("nope"), Value::array({}), Value(1)}) {
    EXPECT_TRUE(KV::mk_objectWithKeyValues(tag, input).isNil());
    expectError(tag, KV::kNotADictionaryError);
  }
  // Filling leaves the object unchanged and records the error.
  auto model = std::make_shared<Tag>();
  model->name = "same";
  // The call returns the very object it was given, and "[1]" is valid JSON but holds an array, so
  // nothing is filled in.
  EXPECT_EQ(&KV::mk_setKeyValues(*model, Value("[1]")), model.get());
  EXPECT_EQ(model->name, "same");
  expectError(tag, KV::kNotADictionaryError);
  // The error forms of the older names hand out the class's last error.
  os::ErrorPtr error;
  NSObject_MVKeyValueDeprecated_v_2_5_16::objectWithKeyValues(tag, Value(2), &error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), KV::kNotADictionaryError);
  NSObject_MVKeyValueDeprecated_v_2_5_16::objectWithKeyValues(tag, Value::dict(), &error);
  // Success writes null to the out parameter, so the error of the failed call above does not
  // linger there.
  EXPECT_EQ(error, nullptr);
  NSObject_MVKeyValueDeprecated_v_2_5_16::setKeyValues(*model, Value(2), &error);
  // Filling an existing object reports through the out parameter in the same way as making a new
  // one.
  ASSERT_NE(error, nullptr);
  // Errors can be set and cleared by hand.
  KV::setMj_error(tag, os::Error::make("x", 1));
  EXPECT_EQ(KV::mk_error(tag)->domain(), "x");
  KV::setMj_error(tag, nullptr);
  EXPECT_EQ(KV::mk_error(tag), nullptr);
}

// The hooks of MTHooked act in both directions, so the same model is first filled and then turned
// back into a dictionary.
TEST(NSObjectMVKeyValue, AllowedIgnoredFilterAndDidFinishHooks) {
  auto model =
      KV::mk_objectWithKeyValues(*Class::named("MTHooked"),
                                 Value::dict({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}}))
          .objectAs<Hooked>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->a, "A");
  EXPECT_EQ(model->b, "");            // ignored
  EXPECT_EQ(model->c, "filtered C");  // the filter's new value
  EXPECT_EQ(model->d, "");            // not allowed
  // The hook runs once for the conversion, not once for each property.
  EXPECT_EQ(model->finishedObject, 1);
  // Both fields are set by hand, because empty ones would not prove that the ignored and allowed
  // lists also hold on the way out.
  model->b = "b";
  model->d = "d";
  Value dict = KV::mk_keyValues(Value(model));
  // The field c comes out as it is stored, and neither b nor d gets an entry.
  EXPECT_EQ(dict, Value::dict({{"a", "A"}, {"c", "filtered C"}}));
  EXPECT_EQ(model->finishedKeyValues, 1);
}

// Objects made with a context have to be inserted into it, including nested ones and the elements
// of arrays.
TEST(NSObjectMVKeyValue, ManagedObjectsGoIntoTheContext) {
  auto context = os::runtime::ManagedObjectContext::make();
  const Class& track = *Class::named("MTTrack");
  Value made = KV::mk_objectWithKeyValues(
      track, Value::dict({{"title", "one"}, {"next", Value::dict({{"title", "two"}})}}),
      context.get());
  auto first = made.objectAs<Track>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->title, "one");
  // A nested managed object goes into the same context.
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->title, "two");
  auto inserted = context->insertedObjects();
  ASSERT_EQ(inserted.size(), 2u);
  // The outer object is inserted before the nested one, so the order of the list is parent first.
  EXPECT_EQ(inserted[0], first);
  EXPECT_EQ(inserted[1], first->next);
  // Arrays hand the context to each element.
  Value list = KV::mk_objectArrayWithKeyValuesArray(
      track, Value::array({Value::dict({{"title", "a"}}), Value::dict({{"title", "b"}})}),
      context.get());
  EXPECT_EQ(list.count(), 2u);
  // Two objects from the first conversion and two from the array make four.
  EXPECT_EQ(context->insertedObjects().size(), 4u);
  // Without a context: a plain new instance.
  EXPECT_NE(KV::mk_objectWithKeyValues(track, Value::dict()).objectAs<Track>(), nullptr);
  // The object made without a context was not added, so the count stays at four.
  EXPECT_EQ(context->insertedObjects().size(), 4u);
}

// The way out uses the same replaced keys as the way in, with rules of its own for nil, URLs and
// properties that cannot be read.
TEST(NSObjectMVKeyValue, MakesDictionariesAlongReplacedKeys) {
  auto user = std::make_shared<User>();
  user->name = "Ann";
  user->age = 3;
  user->gid = 9;
  user->city = "Rome";
  user->nick = "n";
  user->home = Value(os::URL::parse("http://h/x"));
  user->address = std::make_shared<Address>();
  user->address->city = "Oslo";
  auto tag = std::make_shared<Tag>();
  tag->name = "t";
  // The array mixes a model, a nested array and a plain number, to show how each kind of element
  // is treated.
  user->tags = Value::array({Value(tag), Value::array({Value(tag)}), 5});
  user->photos = Value::array({Value(os::URL::parse("http://p"))});
  Value dict = KV::mk_keyValues(Value(user));
  ASSERT_TRUE(dict.isDict());
  EXPECT_TRUE(dict.isMutableContainer());
  EXPECT_EQ(dict["name"], Value("Ann"));
  EXPECT_EQ(dict["id"], Value(9));  // the replaced key
  // The value appears under the replaced key only, not under the property name as well.
  EXPECT_TRUE(dict["gid"].isNil());
  EXPECT_EQ(dict["nick_name"], Value("n"));  // the first alternative
  EXPECT_EQ(dict["home"], Value("http://h/x"));
  // "address.city" writes into the nested dictionary of "address"; which of
  // the two wins depends on the order of the properties.
  EXPECT_EQ(dict["address"]["city"], Value("Oslo"));
  // A property that cannot be read keeps its key with a null, whereas a nil value, such as label
  // below, has no key at all.
  EXPECT_TRUE(dict["action"].isNull());  // KVC-disabled
  // The weight was never set, but a number has no nil state, so its 0 is written.
  EXPECT_EQ(dict["tags"][0], Value::dict({{"name", "t"}, {"weight", 0}}));
  EXPECT_EQ(dict["tags"][1], Value::array({Value::dict({{"name", "t"}, {"weight", 0}})}));
  EXPECT_EQ(dict["tags"][2], Value(5));
  // URLs inside arrays stay URLs.
  EXPECT_TRUE(dict["photos"][0].isURL());
  EXPECT_FALSE(dict.contains("label"));  // nil is left out

  // Without the key-reference flag: property names.
  const Class& vip = *Class::named("MTVipUser");
  // The flag is stored on the class and stays off after this test, so a class that the other tests
  // do not use is taken.
  KV::mk_referenceReplacedKeyWhenCreatingKeyValues(vip, false);
  EXPECT_FALSE(KV::mk_isReferenceReplacedKeyWhenCreatingKeyValues(vip));
  // Changing the flag on MTVipUser leaves the one of MTUser as it was.
  EXPECT_TRUE(KV::mk_isReferenceReplacedKeyWhenCreatingKeyValues(userClass()));
  auto v = std::make_shared<VipUser>();
  v->gid = 4;
  v->city = "c";
  Value plain = KV::mk_keyValues(Value(v));
  EXPECT_EQ(plain["gid"], Value(4));
  // The city is a top-level entry here; with replaced keys it would sit inside "address".
  EXPECT_EQ(plain["city"], Value("c"));
  EXPECT_TRUE(plain["id"].isNil());
  // keys and ignored keys.
  EXPECT_EQ(KV::mk_keyValuesWithKeys(Value(v), {"gid", "rank"}),
            Value::dict({{"rank", ""}, {"gid", 4}}));
  EXPECT_FALSE(KV::mk_keyValuesWithIgnoredKeys(Value(v), {"gid"}).contains("gid"));
}

// Key paths through arrays: padding with NSNull, and refusals.
class Pathed : public os::Object {
 public:
  std::string first;
  std::string third;
  std::string bad;
  std::string deep;
};

// Registers the class before the tests look it up by name; property names and paths must match the
// strings used there.
OS_RUNTIME_REGISTER(MVKeyValueTestPathed) {
  ClassBuilder<Pathed>("MTPathed")
      .property("first", &Pathed::first)
      .property("third", &Pathed::third)
      .property("bad", &Pathed::bad)
      .property("deep", &Pathed::deep)
      .classHook("mk_replacedKeyFromPropertyName", [] {
        // Four shapes of path: a nested dictionary, an array index past the start, a negative
        // index that has to be refused, and an index inside an array within an array.
        return Value::dict(
            {{"first", "a.b"}, {"third", "list[2]"}, {"bad", "list[-1].x"}, {"deep", "m[1][0].n"}});
      });
}

// Writing along a path creates the dictionaries and arrays that are not there yet.
TEST(NSObjectMVKeyValue, BuildsDictionariesAlongKeyPaths) {
  auto model = std::make_shared<Pathed>();
  model->first = "1";
  model->third = "3";
  model->bad = "b";
  model->deep = "d";
  Value dict = KV::mk_keyValues(Value(model));
  EXPECT_EQ(dict["a"], Value::dict({{"b", "1"}}));
  // Index 2 needs three elements, so positions 0 and 1 are filled with null before "3" is placed.
  EXPECT_EQ(dict["list"], Value::array({Value::null(), Value::null(), "3"}));
  // For "m[1][0].n", position 0 of m is padded with null, position 1 gets a new array, and that
  // array's first element is a dictionary with "n".
  EXPECT_EQ(dict["m"], Value::array({Value::null(), Value::array({Value::dict({{"n", "d"}})})}));
  // The negative index costs only its own property, and is recorded.
  os::ErrorPtr error = KV::mk_error(*Class::named("MTPathed"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 250);
  EXPECT_NE(error->domain().find("-1"), std::string::npos);
  // Reading the same dictionary back gives the same model.
  auto back = KV::mk_objectWithKeyValues(*Class::named("MTPathed"), dict).objectAs<Pathed>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->first, "1");
  EXPECT_EQ(back->third, "3");
  EXPECT_EQ(back->deep, "d");
  // The refused value never reached the dictionary, so reading back finds nothing for it and the
  // default remains.
  EXPECT_EQ(back->bad, "");
}

// Values that are no models pass through the outgoing conversion without being rebuilt.
TEST(NSObjectMVKeyValue, FoundationValuesAndArraysOfObjects) {
  // A plain dictionary comes back as it is, with the error on its class.
  Value plain = Value::dict({{"a", 1}});
  // This compares identity: the same dictionary is handed back, not an equal copy.
  EXPECT_TRUE(KV::mk_keyValues(plain).isIdenticalTo(plain));
  expectError(*Class::named("NSDictionary"), KV::kNotAModelClassError);
  EXPECT_TRUE(KV::mk_keyValues(Value()).isNil());

  const Class& tag = *Class::named("MTTag");
  auto t = std::make_shared<Tag>();
  t->name = "n";
  Value out = KV::mk_keyValuesArrayWithObjectArray(tag, Value::array({Value(t), "s"}));
  // The text "s" is not a model and stays in its place, while on the way in such elements are
  // dropped.
  EXPECT_EQ(out, Value::array({Value::dict({{"name", "n"}, {"weight", 0}}), "s"}));
  EXPECT_EQ(KV::mk_keyValuesArrayWithObjectArray_keys(tag, Value::array({Value(t)}), {"weight"}),
            Value::array({Value::dict({{"weight", 0}})}));
  EXPECT_EQ(
      KV::mk_keyValuesArrayWithObjectArray_ignoredKeys(tag, Value::array({Value(t)}), {"weight"}),
      Value::array({Value::dict({{"name", "n"}})}));
  // A single model is not wrapped in an array; it is refused.
  EXPECT_TRUE(KV::mk_keyValuesArrayWithObjectArray(tag, Value(t)).isNil());
  expectError(tag, KV::kNotAnObjectArrayError);
}

// Texts, bytes and numbers take shorter ways than models do, and values that JSON has no form for
// need a substitute.
TEST(NSObjectMVKeyValue, JSONForms) {
  auto t = std::make_shared<Tag>();
  t->name = "n/1";
  t->weight = 2;
  EXPECT_EQ(KV::mk_JSONObject(Value(t)), Value::dict({{"name", "n/1"}, {"weight", 2}}));
  // The writer escapes the slash, so "n/1" appears as n\/1 in the text.
  EXPECT_EQ(KV::mk_JSONString(Value(t)),
            std::optional<std::string>(R"({"name":"n\/1","weight":2})"));
  // A text is taken to be finished output already: no quotes are added around it.
  EXPECT_EQ(KV::mk_JSONString(Value("as is")), std::optional<std::string>("as is"));
  EXPECT_EQ(KV::mk_JSONString(Value(os::Data{'h', 'i'})), std::optional<std::string>("hi"));
  // The byte 0xff can never occur in UTF-8, so there is no text to return.
  EXPECT_EQ(KV::mk_JSONString(Value(os::Data{0xff})), std::nullopt);
  EXPECT_EQ(KV::mk_JSONData(Value("ab")), (os::Data{'a', 'b'}));
  // Here a text is parsed as JSON, whereas the string form above returns it untouched.
  EXPECT_EQ(KV::mk_JSONObject(Value("[1,2]")), Value::array({1, 2}));
  EXPECT_TRUE(KV::mk_JSONObject(Value("not json")).isNil());
  EXPECT_EQ(KV::mk_JSONObject(Value(5)), Value(5));
  // What JSON cannot hold is written as its "%@" text.
  Value odd = Value::dict({{"when", Value(os::Date{0})},
                           {"urls", Value::array({Value(os::URL::parse("http://u"))})},
                           {"nan", Value(std::nan(""))},
                           {"decimal", Value::decimalNumber("1.50")}});
  // The date, the URL and the not-a-number value become quoted texts, while the decimal stays a
  // bare number and loses its trailing zero. The replacement reaches into the nested array too.
  EXPECT_EQ(
      KV::mk_JSONString(odd),
      std::optional<std::string>(
          R"({"when":"1970-01-01 00:00:00 +0000","urls":["http:\/\/u"],"nan":"nan","decimal":1.5})"));
  // A top level JSON has no form for.
  EXPECT_EQ(KV::mk_JSONString(Value(5)), std::nullopt);
  EXPECT_EQ(NSObject_MVKeyValueDeprecated_v_2_5_16::JSONString(Value(t)),
            KV::mk_JSONString(Value(t)));
}

// Conversion recurses into nested models, so a limit on depth has to hold in both directions.
TEST(NSObjectMVKeyValue, NestingIsBounded) {
  // A reply nested far deeper than any model stops at the bound.
  std::string deep;
  // Each round opens one more "child" object; with the innermost empty one the text holds 401
  // nested objects.
  for (int i = 0; i < 400; ++i) deep += R"({"title":"t","child":)";
  deep += "{}";
  for (int i = 0; i < 400; ++i) deep += "}";
  const Class& node = *Class::named("MTNode");
  auto root = KV::mk_objectWithKeyValues(node, Value(deep)).objectAs<Node>();
  ASSERT_NE(root, nullptr);
  int levels = 0;
  // Counts the models by following child until it is null, the root included.
  for (auto n = root; n; n = n->child) ++levels;
  // The lower bound makes sure that the limit does not cut off nesting of ordinary depth.
  EXPECT_GT(levels, 100);
  // The root sits at depth zero, hence one level more than the limit.
  EXPECT_LE(levels, KV::kMaxNestingDepth + 1);

  // A model that refers to itself gives a bounded dictionary, not a crash.
  auto loop = std::make_shared<Node>();
  loop->title = "loop";
  // The node now owns itself, so it could not be freed without the reset at the end.
  loop->child = loop;
  Value dict = KV::mk_keyValues(Value(loop));
  EXPECT_EQ(dict["title"], Value("loop"));
  // The first repetition is still written out in full; only the depth limit ends the chain.
  EXPECT_EQ(dict["child"]["title"], Value("loop"));
  loop->child.reset();  // break the cycle
}

// A class whose elements are of its own kind is converted through several levels and back.
TEST(NSObjectMVKeyValue, TreesOfModels) {
  Value reply = os::foundation::JSONSerialization::JSONObjectWithData([] {
    std::string s = R"({"title":"root","children":[{"title":"a","children":[{"title":"a1"}]},
                      {"title":"b"}, 3, [{"title":"n"}]]})";
    return os::Data(s.begin(), s.end());
  }());
  auto root = KV::mk_objectWithKeyValues(*Class::named("MTNode"), reply).objectAs<Node>();
  ASSERT_NE(root, nullptr);
  // Of the four children the number 3 is dropped, so the nested array moves from index 3 to index
  // 2.
  ASSERT_EQ(root->children.count(), 3u);
  auto a = root->children[0].objectAs<Node>();
  EXPECT_EQ(a->children[0].objectAs<Node>()->title, "a1");
  EXPECT_TRUE(root->children[2].isArray());
  // And back: nested arrays become arrays of dictionaries.
  Value back = KV::mk_keyValues(Value(root));
  EXPECT_EQ(back["children"][0]["children"][0]["title"], Value("a1"));
  EXPECT_EQ(back["children"][2][0]["title"], Value("n"));
}

}  // namespace
}  // namespace mvtest

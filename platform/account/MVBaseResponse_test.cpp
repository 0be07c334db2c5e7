/*
 * Checks how reply fields are filtered, cut and read into models, largely through tables of cases
 * run in a loop. Each case carries its input beside the expected value, and a trace tells which
 * one failed. The tests share no fixture or state, and the replies are dictionaries built in
 * place. The login, notice and sub-account models serve to show the field rules at work.
 */
#include "platform/account/MVBaseResponse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "platform/account/GetNotice.h"
#include "platform/account/LoginResult.h"
#include "platform/account/MVSubViewModel.h"

namespace {

using os::Value;

TEST(MVBaseResponseTest, TextFieldsAreTextsOrNumbersAndNothingElse) {
  struct Case {
    Value value;
    bool kept;
  };
  const std::vector<Case> cases = {
      {Value("player01"), true},    {Value(""), true},
      {Value(13912345678LL), true}, {Value(1.5), true},
      {Value(true), true},  // a Boolean is a number here
      {Value::null(), false},       {Value::dict({{"x", 1}}), false},
      {Value::array({"a"}), false}, {Value(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::describe(c.value));
    const Value reply = Value::dict({{"b", c.value}});
    EXPECT_EQ(MVBaseResponse::textField(reply, "b"), c.kept ? c.value : Value());
  }
  // A list has no key "b", so a reply that is no dictionary reads as missing.
  EXPECT_TRUE(MVBaseResponse::textField(Value::array({1}), "b").isNil());
}

TEST(MVBaseResponseTest, AShownTextIsCutAfter256UTF16Units) {
  const std::string a256(256, 'a');
  // Each 张 is one UTF-16 unit but three bytes in UTF-8, so this text is 768 bytes long; a limit
  // counted in bytes would cut it and fail the case.
  const std::string han256 = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += "张";
    return s;
  }();
  struct Case {
    const char* name;
    Value text;
    Value shown;
  };
  // In the emoji cases the counts decide: after 255 letters the emoji would end on unit 257, so
  // 255 letters and "…" remain; after 254 it ends on 256, so only the "z" is cut.
  const std::vector<Case> cases = {
      {"256 units stay", Value(a256), Value(a256)},
      {"257 are cut", Value(a256 + "b"), Value(a256 + "…")},
      {"256 Chinese characters stay", Value(han256), Value(han256)},
      {"a Chinese character more is cut", Value(han256 + "张"), Value(han256 + "…")},
      // 255 units and an emoji of two: the emoji is left out whole.
      {"an emoji across the end", Value(std::string(255, 'a') + "😀z"),
       Value(std::string(255, 'a') + "…")},
      {"an emoji that ends on 256", Value(std::string(254, 'a') + "😀z"),
       Value(std::string(254, 'a') + "😀…")},
      {"ten megabytes", Value(std::string(10 << 20, 'x')), Value(std::string(256, 'x') + "…")},
      {"a number", Value(42), Value(42)},
      {"nil", Value(), Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value shown = MVBaseResponse::shownText(c.text);
    EXPECT_EQ(shown, c.shown);
    if (shown.isString()) {
      // 257 is the 256 units kept plus one for the "…". The number and nil cases have no text to
      // measure, hence the guard.
      EXPECT_LE(os::length16(shown.str()), 257u);
    }
  }
}

// A failure's message: the server's when it has one to show, the client's
// own text otherwise (never nil, so never "(null)" on a screen).
TEST(MVBaseResponseTest, AFailureTextIsTheServersMessageOrTheClientsOwn) {
  struct Case {
    const char* name;
    Value reply;
    Value shown;
  };
  // In the list reply the message sits in a dictionary inside an array. Only the reply's top level
  // is searched, so the client's own text is expected.
  const std::vector<Case> cases = {
      {"a message", Value::dict({{"b", "忙"}}), Value("忙")},
      {"a number", Value::dict({{"b", 3}}), Value(3)},
      {"long", Value::dict({{"b", std::string(300, 'm')}}), Value(std::string(256, 'm') + "…")},
      {"empty", Value::dict({{"b", ""}}), Value("服务器错误")},
      {"missing", Value::dict({{"a", 0}}), Value("服务器错误")},
      {"null", Value::dict({{"b", Value::null()}}), Value("服务器错误")},
      {"an object", Value::dict({{"b", Value::dict({{"x", 1}})}}), Value("服务器错误")},
      {"a list reply", Value::array({Value::dict({{"b", "忙"}})}), Value("服务器错误")},
      {"no reply", Value(), Value("服务器错误")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MVBaseResponse::failureText(c.reply, "b", "服务器错误"), c.shown);
  }
}

// What a screen takes of one reply: labels cut, lists cut to their first rows.
TEST(MVBaseResponseTest, LabelsAndListsAreCutToWhatAScreenTakes) {
  // Taken from the constant, so the cases at the limit follow it when it is changed.
  const std::size_t n = MVBaseResponse::kShownLabelLength;
  struct Text {
    const char* name;
    Value value;
    std::string shown;
  };
  const std::vector<Text> texts = {
      {"short", Value("一区"), "一区"},
      {"a number", Value(12), "12"},
      {"as long as a label takes", Value(std::string(n, 'a')), std::string(n, 'a')},
      {"3 MB", Value(std::string(3 << 20, 'a')), std::string(n, 'a') + "…"},
      {"null", Value::null(), ""},
      {"nil", Value(), ""},
      {"an object", Value::dict({{"x", 1}}), ""},
      {"a list", Value::array({"x"}), ""},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    // Where textField answers a wrong kind with nil, labelText gives an empty string, since a
    // label needs some text to show.
    EXPECT_EQ(MVBaseResponse::labelText(t.value), t.shown);
  }
  const std::size_t rows = MVBaseResponse::kShownRowCount;
  // Each element is its own index, so comparing a cut list with list(rows) proves that the first
  // rows were kept in order, not just the right number of them.
  auto list = [](std::size_t count) {
    std::vector<Value> items;
    for (std::size_t i = 0; i < count; ++i) items.emplace_back(static_cast<std::int64_t>(i));
    return Value::array(std::move(items));
  };
  EXPECT_EQ(MVBaseResponse::shownRows(list(3)), list(3));
  // A list of exactly the limit must come back whole; the bound is inclusive.
  EXPECT_EQ(MVBaseResponse::shownRows(list(rows)), list(rows));
  const Value cut = MVBaseResponse::shownRows(list(100000));
  EXPECT_EQ(cut, list(rows));
  EXPECT_EQ(MVBaseResponse::shownRows(Value::dict({{"x", 1}})), Value::array({}));
  EXPECT_EQ(MVBaseResponse::shownRows(Value()), Value::array({}));
}

TEST(MVBaseResponseTest, ModelsReadFieldsOfAnotherKindAsMissing) {
  const Value object = Value::dict({{"x", 1}});
  // Good and bad kinds are mixed on purpose: each field is judged by itself, so the objects at "x"
  // and "b" become nil while the numbers at "z" and "isck" survive.
  auto login = LoginResult::responseWithDic(Value::dict({{"z", 1},
                                                         {"x", object},
                                                         {"b", object},
                                                         {"c", Value::null()},
                                                         {"sid", Value::array({"s"})},
                                                         {"isck", 0},
                                                         {"nrz", "1"},
                                                         {"frz", "1"}}));
  EXPECT_EQ(login->code, Value(1));
  EXPECT_TRUE(login->mesage.isNil());
  EXPECT_TRUE(login->userName.isNil()) << "not the object's description";
  EXPECT_TRUE(login->urserPwd.isNil());
  EXPECT_TRUE(login->sid.isNil());
  // Zero is a value the server gave and must stay distinct from a missing field.
  EXPECT_EQ(login->isck, Value(0));
  EXPECT_EQ(login->rzStatus, Value("1"));
  EXPECT_TRUE(login->isMustRZ);

  // An object as content is dropped like in any text field. The JSON null in the next notice is
  // kept only because responseWithDic tests for it before textField could turn it into nil.
  auto notice = GetNotice::responseWithDic(Value::dict(
      {{"code", 1}, {"data", Value::dict({{"content", object}, {"status", 1}, {"id", object}})}}));
  EXPECT_TRUE(notice->content.isNil());
  EXPECT_TRUE(notice->noticeId.isNil());
  auto nullNotice = GetNotice::responseWithDic(
      Value::dict({{"code", 1}, {"data", Value::dict({{"content", Value::null()}})}}));
  EXPECT_TRUE(nullNotice->content.isNull()) << "the JSON null says: not to be shown";
}

TEST(MVBaseResponseTest, OnlySubAccountsWithAnIdentityAreListed) {
  const Value object = Value::dict({{"x", 1}});
  // Two of the five entries survive. The first loses only its object nickname, and the last has a
  // number as username and loses its null sign. The other three have an object as username, no
  // username, or are no dictionary.
  const Value list = Value::array({
      Value::dict({{"username", "sub-1"}, {"nickname", object}, {"lasttime", true}}),
      Value::dict({{"username", object}, {"nickname", "冒名"}}),
      Value::dict({{"nickname", "无名"}}),
      Value("sub-3"),
      Value::dict({{"username", 10086}, {"nickname", "数字"}, {"sign", Value::null()}}),
  });
  EXPECT_EQ(MVSubViewModel::usableEntries(list),
            Value::array({Value::dict({{"username", "sub-1"}, {"lasttime", true}}),
                          Value::dict({{"nickname", "数字"}, {"username", 10086}})}));
  const auto models = MVSubViewModel::modelsOfList(list);
  // Asserted, not just expected, because the lines below index both models and would read out of
  // bounds if there were fewer.
  ASSERT_EQ(models.size(), 2u);
  EXPECT_TRUE(models[0]->nickname.isNil()) << os::describe(models[0]->nickname);
  // The Boolean in "lasttime" came through the filter and is enough for isLast().
  EXPECT_TRUE(models[0]->isLast());
  EXPECT_EQ(os::describe(models[1]->username), "10086");
  // A dictionary in place of the list gives an empty result.
  EXPECT_TRUE(MVSubViewModel::usableEntries(object).items().empty());
}

}  // namespace

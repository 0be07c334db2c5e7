/*
 * Compares the generated text character by character, first by calling the two formatters
 * directly, then through os::describe and os::format with the hook installed.
 */
#include <gtest/gtest.h>

#include "os/base/Describe.h"
#include "platform/ui/NSDictionary+Log.h"

namespace {

TEST(NSDictionaryLogTest, LayoutTable) {
  using os::Value;
  struct Case {
    const char* name;
    Value value;
    const char* text;
  };
  const Case cases[] = {
      {"empty dictionary", Value::dict(), "{\n}"},
      {"empty array", Value::array(), "[\n]"},
      {"one entry", Value::dict({{"msg", "发送成功"}}), "{\n\tmsg : 发送成功\n}"},
      {"two entries keep the first comma", Value::dict({{"code", 1}, {"msg", "ok"}}),
       "{\n\tcode : 1,\n\tmsg : ok\n}"},
      // Only the last comma of the text goes: here the one inside the value.
      {"last value with commas", Value::dict({{"a", 1}, {"b", "x,y"}}),
       "{\n\ta : 1,\n\tb : x,y\n}"},
      {"array", Value::array({1, "二"}), "[\n\t1,\n\t二\n]"},
  };
  for (const auto& c : cases) {
    // Called without the hook, so the table checks the formatters alone; its values are all flat.
    const std::string text = c.value.isDict() ? NSDictionary_Log::descriptionWithLocale(c.value)
                                              : NSArray_Log::descriptionWithLocale(c.value);
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(NSDictionaryLogTest, InstalledFormNestsWithoutIndentation) {
  using os::Value;
  NSDictionary_Log::install();
  const Value nested = Value::dict({{"list", Value::array({1, 2})}});
  // The inner array's lines start with one tab, like the outer entry, since nested text is
  // inserted as it is.
  EXPECT_EQ(os::describe(nested), "{\n\tlist : [\n\t1,\n\t2\n]\n}");
  EXPECT_EQ(os::format("%@", Value::array({"中文"})), "[\n\t中文\n]");
  // The hook is process-wide, so it is removed to keep it from affecting other tests; the last
  // check confirms the platform form is back.
  os::setCollectionDescriptionHook(nullptr);
  EXPECT_EQ(os::describe(Value::array()), os::platformCollectionDescription(Value::array()));
}

}  // namespace

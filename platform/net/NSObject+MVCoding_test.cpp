/*
 * Checks archiving by property name on a small registered model, first as a round trip through
 * archive data, then by decoding an archive written by hand. Coded forwards the Coding calls to
 * NSObject_MVCoding, and its registration supplies the properties and the ignored name that those
 * calls look up, so the tests exercise the class hooks too. AllowedCoded adds an allowed list on
 * top of the inherited setup.
 */
#include <gtest/gtest.h>

#include <string>

#include "os/base/URL.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/net/NSObject+MVCoding.h"
#include "platform/net/NSObject+MVKeyValue.h"

namespace {

using os::Value;
using os::foundation::KeyedArchiver;
using os::foundation::KeyedUnarchiver;

class Coded : public os::Object, public os::foundation::Coding {
 public:
  std::string title;
  int count = 0;
  Value link;  // NSURL
  std::string secret;
  void encodeWithCoder(KeyedArchiver& coder) const override {
    NSObject_MVCoding::mk_encode(*this, coder);
  }
  bool initWithCoder(KeyedUnarchiver& coder) override {
    NSObject_MVCoding::mk_decode(*this, coder);
    return true;
  }
};

// Adds no members: a C++ type of its own is what lets the runtime register a second class with
// another hook.
class AllowedCoded : public Coded {};

OS_RUNTIME_REGISTER(MVCodingTestClasses) {
  os::runtime::ClassBuilder<Coded>("MTCoded")
      .property("title", &Coded::title)
      .property("count", &Coded::count)
      .property("link", &Coded::link, "NSURL")
      .property("secret", &Coded::secret)
      .classHook("mk_ignoredCodingPropertyNames", [] { return Value::array({"secret"}); });
  os::runtime::ClassBuilder<AllowedCoded>("MTAllowedCoded", "MTCoded")
      .classHook("mk_allowedCodingPropertyNames", [] {
        // secret is listed here and ignored by the parent, which lets the test see that ignoring
        // wins.
        return Value::array({"title", "secret"});
      });
}

TEST(NSObjectMVCoding, ArchivesPropertiesByName) {
  auto model = std::make_shared<Coded>();
  model->title = "t";
  model->count = 3;
  model->link = Value(os::URL::parse("http://l"));
  model->secret = "s";
  os::ErrorPtr error;
  auto data = KeyedArchiver::archivedDataWithRootObject(Value(model), &error);
  ASSERT_TRUE(data) << (error ? error->description() : "");
  auto back = KeyedUnarchiver::unarchiveObjectWithData(*data, &error).objectAs<Coded>();
  ASSERT_NE(back, nullptr) << (error ? error->description() : "");
  EXPECT_EQ(back->title, "t");
  EXPECT_EQ(back->count, 3);
  EXPECT_EQ(back->link.url()->absoluteString(), "http://l");
  EXPECT_EQ(back->secret, "");  // ignored for coding

  // Allowed names of the subclass, still minus the inherited ignored ones.
  auto allowed = std::make_shared<AllowedCoded>();
  allowed->title = "a";
  // Differs from the default 0, so a count that got archived would show up below.
  allowed->count = 9;
  allowed->secret = "s";
  data = KeyedArchiver::archivedDataWithRootObject(Value(allowed), &error);
  ASSERT_TRUE(data);
  auto allowedBack = KeyedUnarchiver::unarchiveObjectWithData(*data).objectAs<AllowedCoded>();
  ASSERT_NE(allowedBack, nullptr);
  EXPECT_EQ(allowedBack->title, "a");
  // count is outside the allowed list, so the decoded object keeps its initial 0.
  EXPECT_EQ(allowedBack->count, 0);
  EXPECT_EQ(allowedBack->secret, "");
}

TEST(NSObjectMVCoding, DecodesUnderscoreNamesAsAFallback) {
  KeyedArchiver archiver;
  // No entry named title exists, so decoding has to turn to this one.
  archiver.encodeObject(Value("from underscore"), "_title");
  archiver.encodeObject(Value(5), "count");
  archiver.encodeObject(Value(6), "_count");      // the name itself wins
  archiver.encodeObject(Value("wrong"), "link");  // refused by the property
  auto data = archiver.encodedData();
  ASSERT_TRUE(data);
  auto coder = KeyedUnarchiver::forReadingWithData(*data);
  ASSERT_NE(coder, nullptr);
  auto model = std::make_shared<Coded>();
  // Set beforehand to show that a refused value leaves the property as it was.
  model->link = Value(os::URL::parse("http://keep"));
  NSObject_MVCoding::mk_decode(*model, *coder);
  EXPECT_EQ(model->title, "from underscore");
  EXPECT_EQ(model->count, 5);
  EXPECT_EQ(model->link.url()->absoluteString(), "http://keep");
  // The refusal is recorded on the class, not on the object.
  os::ErrorPtr error = NSObject_MVKeyValue::mk_error(*os::runtime::Class::named("MTCoded"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 250);
}

}  // namespace

/*
 * Checks archiving from both ends: values and objects go out to bytes and back, and hand-built
 * property lists go to the unarchiver to see that it answers nil with an error. The fixture
 * classes are registered by name through OS_RUNTIME_REGISTER, and those names are what an archive
 * stores, so the strings in the hand-built archives must match them. ArchPerson and ArchAddress
 * are archived through their registered properties, while ArchTrack takes the Coding path and
 * writes its own keys. The helpers plist and archiveOf supply a well-formed wrapper, so a case can
 * hold a single fault.
 */
#include "os/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include "os/base/Describe.h"
#include "os/base/URL.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/runtime/ClassBuilder.h"

namespace os::foundation {
namespace {

// The object held by ArchPerson's "home", which shows that an object nested in a property comes
// back too.
struct ArchAddress : os::Object {
  std::string city;
};

// Gathers the property forms the archiver must tell apart: plain values, untyped Values, owned
// objects, a weak reference and a computed value.
struct ArchPerson : os::Object {
  std::string name;
  int age = 0;
  double height = 0;
  bool premium = false;
  Value tags;
  Value anything;
  std::shared_ptr<ArchAddress> home;
  std::shared_ptr<ArchPerson> friendOf;
  std::weak_ptr<ArchPerson> delegate;
  // Registered as a property from a getter alone, so it cannot be written by name and stays out of
  // the archive.
  std::string summary() const { return name + "!"; }
};

// Archives itself, like a track record; refuses an archive without "tid".
struct ArchTrack : os::Object, Coding {
  std::string logTime;
  std::string tid;
  std::int64_t count = 0;
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeObject(Value(logTime), "logTime");
    coder.encodeObject(Value(tid), "tid");
    coder.encodeInteger(count, "count");
  }
  bool initWithCoder(KeyedUnarchiver& coder) override {
    // A missing key and a malformed value both decode to nil, so presence is tested on its own,
    // before any field is changed.
    if (!coder.containsValueForKey("tid")) return false;
    logTime = coder.decodeObjectForKey("logTime").str();
    tid = coder.decodeObjectForKey("tid").str();
    count = coder.decodeIntegerForKey("count");
    return true;
  }
};

// Has no OS_RUNTIME_REGISTER entry, so the archiver has no class name to store for it and must
// fail.
struct Unregistered : os::Object {};

OS_RUNTIME_REGISTER(ArchAddress) {
  os::runtime::ClassBuilder<ArchAddress>("ArchAddress").property("city", &ArchAddress::city);
}

OS_RUNTIME_REGISTER(ArchPerson) {
  // "tags" and "anything" are both plain Values in C++; only "tags" is given a type name, as its
  // C++ type does not say what it holds.
  os::runtime::ClassBuilder<ArchPerson>("ArchPerson")
      .property("name", &ArchPerson::name)
      .property("age", &ArchPerson::age)
      .property("height", &ArchPerson::height)
      .property("premium", &ArchPerson::premium)
      .property("tags", &ArchPerson::tags, "NSArray")
      .property("anything", &ArchPerson::anything)
      .property("home", &ArchPerson::home)
      .property("friendOf", &ArchPerson::friendOf)
      .property("delegate", &ArchPerson::delegate)
      .property("summary", &ArchPerson::summary);
}

// No properties are listed: the state travels through encodeWithCoder and initWithCoder, and the
// registration only ties the name to the class.
OS_RUNTIME_REGISTER(ArchTrack) { os::runtime::ClassBuilder<ArchTrack>("ArchTrack"); }

// Dereferences the result unchecked, so the argument must itself be a valid property list; the
// faults under test lie in the archive structure, not in the encoding.
os::Data plist(const Value& v) {
  return *PropertyListSerialization::dataWithPropertyList(v, PropertyListFormat::Binary);
}

// Gives a correct "$archiver" and "$version", so that a failure can only come from what the caller
// passes as top.
Value archiveOf(const Value& top) {
  return Value::dict(
      {{"$archiver", Value("OSKeyedArchive")}, {"$version", Value(1)}, {"$top", top}});
}

TEST(KeyedArchiver, ValuesOfEveryKindRoundTrip) {
  // Edge values are chosen on purpose: 18446744073709551615 does not fit a signed 64-bit integer,
  // the date has a half second to lose, and Value::null() is a value of its own, unlike nil, which
  // cannot be a root.
  const Value cases[] = {
      Value("text 中文"),
      Value(2.0),  // an image scale, as the image cache stores it
      Value(-5),
      Value(std::numeric_limits<std::uint64_t>::max()),
      Value(true),
      Value(os::Date{1767225600.5}),
      Value(os::Data{0, 1, 2, 255}),
      Value::null(),
      Value(os::URL::parse("https://example.com/a?b=c")),
      Value::set({Value(1), Value("x")}),
      Value::array({Value(1), Value::array({}), Value::dict({})}),
      // A dictionary that looks like an encoded item stays a dictionary.
      Value::dict({{"$class", Value("ArchPerson")},
                   {"$null", Value(true)},
                   {"ZURAV", Value::dict({{"k", Value(1)}})}}),
  };
  for (const Value& original : cases) {
    SCOPED_TRACE(describe(original));
    ErrorPtr error;
    auto data = KeyedArchiver::archivedDataWithRootObject(original, &error);
    ASSERT_TRUE(data) << (error ? error->description() : "");
    Value back = KeyedUnarchiver::unarchiveObjectWithData(*data, &error);
    // The kind is compared apart from equality, so that 2.0 coming back as an integer is caught
    // whatever isEqual makes of mixed numbers.
    EXPECT_EQ(back.kind(), original.kind());
    EXPECT_TRUE(back.isEqual(original)) << describe(back);
  }
}

TEST(KeyedArchiver, RegisteredObjectsRoundTripTheirArchivableProperties) {
  auto person = std::make_shared<ArchPerson>();
  person->name = "Ann";
  person->age = 31;
  person->height = 1.68;
  person->premium = true;
  person->tags = Value::array({Value("vip"), Value(3)});
  person->anything = Value(os::Error::make("X", 1));  // cannot be archived: left out
  person->home = std::make_shared<ArchAddress>();
  person->home->city = "Hangzhou";
  // Held by a local until the test ends, so the expired delegate in the copy shows that the
  // reference was left out, not that its target had died.
  auto delegate = std::make_shared<ArchPerson>();
  person->delegate = delegate;  // weak: left out

  ErrorPtr error;
  auto data = KeyedArchiver::archivedDataWithRootObject(Value(person), &error);
  ASSERT_TRUE(data) << (error ? error->description() : "");
  Value back = KeyedUnarchiver::unarchiveObjectWithData(*data, &error);
  auto copy = back.objectAs<ArchPerson>();
  ASSERT_TRUE(copy) << (error ? error->description() : "");
  // Compares pointers: unarchiving must build a new object rather than hand back the old one.
  EXPECT_NE(copy, person);
  EXPECT_EQ(copy->name, "Ann");
  EXPECT_EQ(copy->age, 31);
  EXPECT_DOUBLE_EQ(copy->height, 1.68);
  EXPECT_TRUE(copy->premium);
  EXPECT_TRUE(copy->tags.isEqual(person->tags));
  EXPECT_TRUE(copy->anything.isNil());
  ASSERT_TRUE(copy->home);
  EXPECT_EQ(copy->home->city, "Hangzhou");
  EXPECT_TRUE(copy->delegate.expired());

  // Inside containers too.
  auto list =
      KeyedArchiver::archivedDataWithRootObject(Value::array({Value(person), Value(person)}));
  ASSERT_TRUE(list);
  Value two = KeyedUnarchiver::unarchiveObjectWithData(*list);
  ASSERT_EQ(two.count(), 2u);
  // The person was written in full for each of the two references, so the second element has its
  // own name and home and does not lean on the first.
  EXPECT_EQ(two[1].objectAs<ArchPerson>()->home->city, "Hangzhou");
}

TEST(KeyedArchiver, CodingClassesArchiveThemselvesAndTopLevelKeysWork) {
  auto track = std::make_shared<ArchTrack>();
  track->logTime = "2024-05-01 10:20:30:456";
  track->tid = "T1";
  track->count = 9;
  KeyedArchiver archiver;
  archiver.encodeObject(Value(track), "record");
  archiver.encodeInteger(64, "totalBytesRead");
  archiver.encodeBool(true, "allowsInvalidSSLCertificate");
  archiver.encodeDouble(0.25, "progress");
  // Leaves no entry at all, which is why containsValueForKey("nothing") is false further down.
  archiver.encodeObject(Value(), "nothing");
  auto data = archiver.encodedData();
  ASSERT_TRUE(data);

  auto unarchiver = KeyedUnarchiver::forReadingWithData(*data);
  ASSERT_TRUE(unarchiver);
  auto copy = unarchiver->decodeObjectForKey("record").objectAs<ArchTrack>();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->logTime, track->logTime);
  EXPECT_EQ(copy->tid, "T1");
  EXPECT_EQ(copy->count, 9);
  EXPECT_EQ(unarchiver->decodeIntegerForKey("totalBytesRead"), 64);
  EXPECT_TRUE(unarchiver->decodeBoolForKey("allowsInvalidSSLCertificate"));
  EXPECT_DOUBLE_EQ(unarchiver->decodeDoubleForKey("progress"), 0.25);
  EXPECT_FALSE(unarchiver->containsValueForKey("nothing"));
  // A missing number reads as 0 and is not a failure; the check of error() after it depends on
  // that.
  EXPECT_EQ(unarchiver->decodeIntegerForKey("missing"), 0);
  EXPECT_FALSE(unarchiver->error());
}

TEST(KeyedArchiver, WhatCannotBeArchivedFailsWithAnError) {
  auto cyclic = std::make_shared<ArchPerson>();
  // The shortest cycle, an object that owns itself; a and b below form the longer one, a to b to
  // a, and are reached through an array.
  cyclic->friendOf = cyclic;
  auto a = std::make_shared<ArchPerson>();
  auto b = std::make_shared<ArchPerson>();
  a->friendOf = b;
  b->friendOf = a;
  const std::pair<const char*, Value> cases[] = {
      {"nil root", Value()},
      {"unregistered object", Value(std::make_shared<Unregistered>())},
      {"error value", Value(os::Error::make("X", 1))},
      {"nil in an array", Value::array({Value()})},
      {"object refers to itself", Value(cyclic)},
      {"two objects refer to each other", Value::array({Value(a)})},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    ErrorPtr error;
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(value, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kCocoaErrorDomain);
  }
  // Shared pointers in a cycle keep each other alive, so the links are cut by hand. For a and b
  // one cut is enough: once a no longer owns b, b goes with its last outside reference and lets go
  // of a.
  cyclic->friendOf.reset();
  a->friendOf.reset();
}

TEST(KeyedUnarchiver, MalformedArchivesAnswerNilWithAnError) {
  // A valid archive, used to make the "truncated" case by cutting ten bytes off its end, where a
  // binary property list keeps its trailer.
  auto good = *KeyedArchiver::archivedDataWithRootObject(Value::dict({{"k", Value("v")}}));
  auto personItem = [](const Value& values) {
    return Value::dict({{"$class", Value("ArchPerson")}, {"$values", values}});
  };
  struct Case {
    const char* name;
    os::Data data;
  };
  // The cases run from the outside in: bytes that are no property list, then a wrong header, then
  // a wrong top level, then faulty items. In "object of the wrong class in a property" an
  // ArchPerson is offered to "home", which holds an ArchAddress. The last case hides an unknown
  // class under an array and a "$dict", so the failure has to travel up through both containers
  // and turn the whole result into nil.
  const Case cases[] = {
      {"empty", {}},
      {"garbage", os::dataFromString("not an archive at all")},
      {"truncated", os::Data(good.begin(), good.begin() + static_cast<long>(good.size() - 10))},
      {"a plain property list", plist(Value::dict({{"root", Value("x")}}))},
      {"another archiver",
       plist(Value::dict({{"$archiver", Value("NSKeyedArchiver")}, {"$top", Value::dict()}}))},
      {"unknown version", plist(Value::dict({{"$archiver", Value("OSKeyedArchive")},
                                             {"$version", Value(99)},
                                             {"$top", Value::dict({{"root", Value(1)}})}}))},
      {"top is no dictionary", plist(archiveOf(Value::array({})))},
      {"no root", plist(archiveOf(Value::dict({{"other", Value(1)}})))},
      {"unknown class",
       plist(archiveOf(Value::dict({{"root", Value::dict({{"$class", Value("NoSuchClass")},
                                                          {"$values", Value::dict()}})}})))},
      {"value class",
       plist(archiveOf(Value::dict({{"root", Value::dict({{"$class", Value("NSString")}})}})))},
      {"values not a dictionary",
       plist(archiveOf(Value::dict({{"root", personItem(Value("x"))}})))},
      {"property of the wrong kind",
       plist(archiveOf(Value::dict({{"root", personItem(Value::dict({{"age", Value("old")}}))}})))},
      {"object of the wrong class in a property",
       plist(archiveOf(Value::dict(
           {{"root", personItem(Value::dict({{"home", personItem(Value::dict())}}))}})))},
      {"unknown item form",
       plist(archiveOf(Value::dict({{"root", Value::dict({{"$weird", Value(1)}})}})))},
      {"bad url",
       plist(archiveOf(Value::dict({{"root", Value::dict({{"$url", Value("not a url")}})}})))},
      {"coding class refuses",
       plist(archiveOf(Value::dict({{"root", Value::dict({{"$class", Value("ArchTrack")}})}})))},
      {"malformed deep inside",
       plist(archiveOf(Value::dict(
           {{"root", Value::array({Value::dict(
                         {{"$dict", Value::dict({{"x", Value::dict({{"$class",
                                                                     Value("Nope")}})}})}})})}})))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared afresh for each case, so an error left by an earlier one cannot satisfy the
    // assertion.
    ErrorPtr error;
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(c.data, &error).isNil());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kCocoaErrorDomain);
    // One code covers every read failure here, including a Coding class that merely returned false
    // without giving an error.
    EXPECT_EQ(error->code(), kCoderReadCorruptError);
  }
  // Unknown property names are ignored (a newer or older class).
  auto tolerant = plist(archiveOf(Value::dict(
      {{"root", personItem(Value::dict({{"retired", Value(1)}, {"name", Value("Bo")}}))}})));
  // The unknown "retired" is skipped and "name" is still applied, so one stray key does not cost
  // the rest of the object.
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(tolerant).objectAs<ArchPerson>()->name, "Bo");
}

}  // namespace
}  // namespace os::foundation

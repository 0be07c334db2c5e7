/*
 * Checks Value, the variant type that holds nil, null, numbers, text, data, objects and
 * containers, along with the storages behind its arrays and dictionaries. The tests build values
 * through constructors and factories, then compare kind, conversions, equality, hash, order and
 * identity with expected answers, often from tables of cases. MutableDict and MutableArray are
 * handles on a storage that Values can share, so several tests change a container through one
 * holder and read it through another. Two small storage classes defined here stand in for the
 * default ones, and nestedValue builds the very deep containers that the release, hash and depth
 * tests need.
 */
#include "os/base/Value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <unordered_set>

#include "os/base/Describe.h"
#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/ValuePrinter.h"

namespace os {
namespace {

TEST(ValueTest, NilNullAndBooleansStayApart) {
  Value nil;
  Value null = Value::null();
  EXPECT_TRUE(nil.isNil());
  EXPECT_FALSE(null.isNil());
  EXPECT_TRUE(null.isNull());
  EXPECT_TRUE(nil.isNilOrNull());
  EXPECT_TRUE(null.isNilOrNull());
  // isNilOrNull groups the two, but equality does not: code that compares with == must choose
  // which one it means.
  EXPECT_FALSE(nil == null);
  EXPECT_FALSE(static_cast<bool>(nil));
  // The bool conversion asks whether there is a value, not whether it is truthy. Null therefore
  // converts to true here, although its boolValue is false.
  EXPECT_TRUE(static_cast<bool>(null));

  Value yes(true);
  EXPECT_TRUE(yes.isBool());
  EXPECT_TRUE(yes.isNumber());
  // A boolean counts as a number but has its own kind, so a chain of kind tests that asks isNumber
  // before isBool would take it for a plain number.
  EXPECT_FALSE(yes.isInt());
  // A null pointer becomes nil instead of a string, URL or array value with nothing behind it.
  EXPECT_EQ(Value(static_cast<const char*>(nullptr)).kind(), Value::Kind::Nil);
  EXPECT_EQ(Value(std::shared_ptr<const URL>()).kind(), Value::Kind::Nil);
  EXPECT_EQ(Value(std::shared_ptr<ArrayStorage>()).kind(), Value::Kind::Nil);
}

// The kind follows the C++ type of the argument, not its size: 5 is Int while 5u is UInt, even
// though both fit either kind. A float has no kind of its own and becomes Double.
TEST(ValueTest, IntegerKindsFollowSignedness) {
  EXPECT_TRUE(Value(5).isInt());
  EXPECT_TRUE(Value(5L).isInt());
  EXPECT_TRUE(Value(5u).isUInt());
  EXPECT_TRUE(Value(std::numeric_limits<std::uint64_t>::max()).isUInt());
  EXPECT_EQ(Value(std::numeric_limits<std::uint64_t>::max()).asUInt(),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(Value(1.5f).isDouble());
  EXPECT_TRUE(Value(std::string_view("x")).isString());
}

TEST(ValueTest, WrongKindReadsAreEmpty) {
  Value s("text");
  EXPECT_TRUE(s["key"].isNil());
  EXPECT_TRUE(s[0].isNil());
  EXPECT_TRUE(Value(5)["key"].isNil());
  EXPECT_TRUE(Value::array({1})[5].isNil());
  // A negative index must answer nil like one past the end. Converted to an unsigned index without
  // a check, -1 would become a huge offset.
  EXPECT_TRUE(Value::array({1})[-1].isNil());
  EXPECT_EQ(Value(5).str(), "");
  EXPECT_TRUE(Value(5).data().empty());
  EXPECT_EQ(Value(5).url(), nullptr);
  EXPECT_EQ(Value(5).arrayStorage(), nullptr);
  EXPECT_EQ(Value(5).dictStorage(), nullptr);
  EXPECT_TRUE(Value(5).keys().empty());
  // The as-readers accept their own kind and nothing else, so a boolean reads as 0 here, while
  // intValue converts the same value to 1.
  EXPECT_EQ(Value(true).asInt(), 0);
}

TEST(ValueTest, Conversions) {
  struct Case {
    Value v;
    int i;
    std::int64_t ll;
    double d;
    bool b;
  };
  // The columns are the input, then intValue, integerValue, doubleValue and boolValue. Doubles
  // truncate toward zero (-3.9 gives -3) and clamp when too large (1e20 gives the maximum of each
  // width). Integer reads of text stop at the first character that is not a digit, so "3.5e2" is 3
  // as an integer but 350 as a double. "99999999999" clamps in an int and fits in 64 bits. "yes"
  // is true although its number is 0.
  const Case cases[] = {
      {Value(true), 1, 1, 1.0, true},
      {Value(false), 0, 0, 0.0, false},
      {Value(42), 42, 42, 42.0, true},
      {Value(-3.9), -3, -3, -3.9, true},
      {Value(1e20), std::numeric_limits<int>::max(), std::numeric_limits<std::int64_t>::max(), 1e20,
       true},
      {Value(" 12abc"), 12, 12, 12.0, true},
      {Value("3.5e2"), 3, 3, 350.0, true},
      {Value("yes"), 0, 0, 0.0, true},
      {Value("no"), 0, 0, 0.0, false},
      {Value("99999999999"), std::numeric_limits<int>::max(), 99999999999LL, 99999999999.0, true},
      {Value(), 0, 0, 0.0, false},
      {Value::null(), 0, 0, 0.0, false},
      {Value::array({1}), 0, 0, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.v));
    EXPECT_EQ(c.v.intValue(), c.i);
    EXPECT_EQ(c.v.integerValue(), c.ll);
    EXPECT_DOUBLE_EQ(c.v.doubleValue(), c.d);
    EXPECT_EQ(c.v.boolValue(), c.b);
  }
  // The conversion to unsigned wraps modulo 2^64, so -1 becomes the largest value instead of
  // clamping to 0.
  EXPECT_EQ(Value(-1).unsignedValue(), std::numeric_limits<std::uint64_t>::max());
  // Casting NaN to an integer is undefined in C++, so the conversion needs an answer of its own
  // for it, and that answer is 0.
  EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).intValue(), 0);
}

TEST(ValueTest, EqualityAndHash) {
  auto url = URL::parse("https://example.com/a");
  auto object = std::make_shared<Object>();
  struct Case {
    Value a, b;
    bool equal;
  };
  // The numeric rows near the limits rule out comparing by a simple cast. As unsigned, -1 would
  // match the 64-bit maximum. As doubles, that maximum would match 18446744073709551615.0, because
  // the literal rounds up to 2^64, one more than the integer. 2^63 is exact in both forms, so that
  // pair is equal.
  const Case cases[] = {
      {Value(), Value(), true},
      {Value::null(), Value::null(), true},
      {Value(), Value::null(), false},
      {Value(1), Value(1u), true},
      {Value(1), Value(1.0), true},
      {Value(true), Value(1), true},
      {Value(false), Value(0.0), true},
      {Value(-1), Value(std::numeric_limits<std::uint64_t>::max()), false},
      {Value(std::numeric_limits<std::uint64_t>::max()), Value(18446744073709551615.0), false},
      {Value(std::uint64_t{1} << 63), Value(9223372036854775808.0), true},
      {Value(0.5), Value(0), false},
      {Value(1), Value("1"), false},
      {Value("abc"), Value(std::string("abc")), true},
      {Value("é"), Value("e\u0301"), false},  // bytewise, no normalisation
      {Value(dataFromString("ab")), Value(dataFromString("ab")), true},
      {Value(dataFromString("ab")), Value("ab"), false},
      {Value(Date{5}), Value(Date{5}), true},
      {Value(url), Value(URL::parse("https://example.com/a")), true},
      {Value(object), Value(object), true},
      {Value(object), Value(std::make_shared<Object>()), false},
      {Value::array({1, "a"}), Value::array({1.0, "a"}), true},
      {Value::array({1, "a"}), Value::array({"a", 1}), false},
      {Value::dict({{"a", 1}, {"b", 2}}), Value::dict({{"b", 2}, {"a", 1}}), true},
      {Value::dict({{"a", 1}}), Value::dict({{"a", 2}}), false},
      {Value::dict({{"a", Value::array({1})}}), Value::dict({{"a", Value::array({true})}}), true},
      {Value::set({1, 2}), Value::set({2, 1}), true},
      {Value::set({1, 2}), Value::array({1, 2}), false},
      {Value(Error::make("D", 1)), Value(Error::make("D", 1)), true},
      {Value(Error::make("D", 1)), Value(Error::make("D", 2)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.a) + " vs " + describe(c.b));
    EXPECT_EQ(c.a.isEqual(c.b), c.equal);
    // The operands often differ in kind, so the comparison can take another branch when they are
    // swapped; both directions must agree.
    EXPECT_EQ(c.b.isEqual(c.a), c.equal);
    // Equal values must share a hash, or hashed containers lose them. Nothing is asked of unequal
    // values, since collisions are allowed.
    if (c.equal) {
      EXPECT_EQ(c.a.hash(), c.b.hash());
    }
  }
}

TEST(ValueTest, WorksAsHashKey) {
  std::unordered_set<Value, ValueHash> set{Value(1), Value("1"), Value(2.5)};
  EXPECT_TRUE(set.count(Value(1.0)));
  // true equals 1, so the element stored as Value(1) answers for it, just as it does for 1.0
  // above.
  EXPECT_TRUE(set.count(Value(true)));
  EXPECT_TRUE(set.count(Value("1")));
  EXPECT_FALSE(set.count(Value(2)));
}

TEST(ValueTest, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
  // More entries than the linear-scan threshold, so the hash index is used.
  std::vector<std::pair<std::string, Value>> entries;
  // Counting down puts k20 at position 0 and k1 at position 19, so insertion order cannot be
  // mistaken for sorted order. k5 lands at 20 - 5 = 15, the position checked below.
  for (int i = 20; i > 0; --i) entries.emplace_back("k" + std::to_string(i), i);
  entries.emplace_back("k5", "again");  // a duplicate key keeps its first position
  Value d = Value::dict(entries);
  ASSERT_EQ(d.count(), 20u);
  EXPECT_EQ(d.keys().front(), "k20");
  EXPECT_EQ(d.keys().back(), "k1");
  EXPECT_EQ(d["k5"], Value("again"));
  EXPECT_EQ(d.keys()[15], "k5");
  EXPECT_TRUE(d["missing"].isNil());
  EXPECT_FALSE(d.isMutableContainer());
  // A change to an immutable storage is refused with false; it does not throw or make a copy.
  EXPECT_FALSE(d.dictStorage()->set("x", 1));

  // Nil values are not stored; a repeated key keeps its first place and last value.
  EXPECT_EQ(Value::dict({{"a", Value()}, {"b", 1}}).count(), 1u);
  Value small = Value::dict({{"a", 1}, {"b", 2}, {"a", 3}});
  EXPECT_EQ(small.keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(small["a"], Value(3));
}

// Taking an entry out moves the later ones up a place. Looking up each of the 30 keys afterwards
// would reveal an index that still points to the old places.
TEST(ValueTest, MutableDictRemovalKeepsIndexConsistent) {
  MutableDict m;
  for (int i = 0; i < 30; ++i) m.set("k" + std::to_string(i), i);
  m.remove("k3");
  m.set("k7", Value());  // nil removes
  m.remove("absent");
  EXPECT_EQ(m.count(), 28u);
  for (int i = 0; i < 30; ++i) {
    Value v = m.get("k" + std::to_string(i));
    if (i == 3 || i == 7) {
      EXPECT_TRUE(v.isNil()) << i;
    } else {
      EXPECT_EQ(v, Value(i)) << i;
    }
  }
  // A removed key that is set again counts as new: it goes to the end, not back to its place
  // between k2 and k4.
  m.set("k3", "back");
  EXPECT_EQ(m.keys().back(), "k3");
  m.removeAll();
  EXPECT_EQ(m.count(), 0u);
  EXPECT_TRUE(m.get("k1").isNil());
}

TEST(ValueTest, DictionaryLookupsHoldAcrossTheIndexThreshold) {
  // Small dictionaries are scanned, larger ones indexed: a dictionary that
  // grows past the switch and shrinks below it again (and copies made on
  // either side) must find exactly the keys a plain list of pairs holds.
  MutableDict m;
  std::vector<std::pair<std::string, int>> model;
  // Compares a storage with the model in three ways: count, order of visiting, and lookup of each
  // key. The visitor must return true to go on, since false would end the walk early and leave
  // later entries unchecked.
  auto check = [&](const DictStorage& d, const char* step) {
    ASSERT_EQ(d.count(), model.size()) << step;
    std::size_t i = 0;
    d.forEach([&](const std::string& k, const Value& v) {
      EXPECT_EQ(k, model[i].first) << step;
      EXPECT_EQ(v, Value(model[i].second)) << step;
      ++i;
      return true;
    });
    for (const auto& [k, v] : model) {
      const Value* found = d.find(k);
      EXPECT_TRUE(found && *found == Value(v)) << step << " " << k;
      EXPECT_EQ(d.find(k + "~"), nullptr) << step << " " << k;  // a key plus one byte
    }
    EXPECT_EQ(d.find("absent"), nullptr) << step;
    EXPECT_EQ(d.find("k"), nullptr) << step;  // a prefix of every key
  };
  // Makes the same change in the dictionary and in the model. The model replaces a known key where
  // it stands and appends a new one, which is the order the dictionary has to keep.
  auto set = [&](const std::string& k, int v) {
    m.set(k, v);
    auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == k; });
    if (at == model.end()) {
      model.emplace_back(k, v);
    } else {
      at->second = v;
    }
  };
  auto remove = [&](const std::string& k) {
    m.remove(k);
    model.erase(
        std::remove_if(model.begin(), model.end(), [&](const auto& e) { return e.first == k; }),
        model.end());
  };
  for (int i = 0; i < 20; ++i) {
    set("k" + std::to_string(i), i);
    check(*m.storage(), "growing");
    // The copy is checked at each size, so copies made from a scanned and from an indexed
    // dictionary are both covered.
    check(*m.storage()->copy(true), "copy while growing");
  }
  set("k4", 40);  // replaced in place, indexed
  for (int i = 19; i >= 2; i -= 2) {
    remove("k" + std::to_string(i));
    check(*m.storage(), "shrinking");
  }
  set("k4", 400);  // replaced in place, scanned
  for (int i = 30; i < 40; ++i) {
    set("k" + std::to_string(i), i);
    check(*m.storage(), "growing again");
  }

  // Made at once, with repeated keys and nil values, on both sides of the
  // switch: the first place and the last value of a key.
  for (int n : {3, 8, 9, 40}) {
    std::vector<std::pair<std::string, Value>> entries;
    // The formula gives distinct keys that are not in numeric order: i = 7 gives 7 % 5 * 100 + 7 /
    // 5 = 201. With at most 40 entries i / 5 stays below 100, so two values of i cannot meet on
    // one key.
    for (int i = 0; i < n; ++i) entries.emplace_back("k" + std::to_string(i % 5 * 100 + i / 5), i);
    entries.emplace_back("k0", "last");
    entries.emplace_back("gone", Value());
    Value d = Value::dict(entries);
    // The two extra entries add nothing to the count: "k0" repeats the key of i = 0, and the nil
    // one is not stored.
    EXPECT_EQ(d.count(), static_cast<std::size_t>(n)) << n;
    EXPECT_EQ(d.keys().front(), "k0") << n;
    EXPECT_EQ(d["k0"], Value("last")) << n;
    EXPECT_FALSE(d.contains("gone")) << n;
    // Rebuilds the key of the last numbered entry. For n = 9, i is 8 and the key is k301, holding
    // 8. The smallest n is 3, so this is not k0, whose value was replaced.
    EXPECT_EQ(d["k" + std::to_string((n - 1) % 5 * 100 + (n - 1) / 5)], Value(n - 1)) << n;
  }
}

TEST(ValueTest, StorageCopiesAreIndependent) {
  std::vector<std::pair<std::string, Value>> entries;
  for (int i = 0; i < 12; ++i) entries.emplace_back("k" + std::to_string(i), i);
  Value original = Value::dict(entries);
  std::shared_ptr<DictStorage> copy = original.dictStorage()->copy(true);
  EXPECT_TRUE(copy->isMutable());
  // Removes, replaces and adds in the copy, so that entries or an index still shared with the
  // original would show up in the reads of the original below.
  EXPECT_TRUE(copy->remove("k0"));
  EXPECT_TRUE(copy->set("k11", "changed"));
  EXPECT_TRUE(copy->set("new", 1));
  EXPECT_EQ(copy->find("k5")->intValue(), 5);
  EXPECT_EQ(*copy->find("k11"), Value("changed"));
  EXPECT_EQ(copy->find("k0"), nullptr);
  EXPECT_EQ(original["k11"], Value(11));
  EXPECT_EQ(original["k0"], Value(0));
  EXPECT_TRUE(original["new"].isNil());

  int visited = 0;
  // A visitor ends the walk by returning false. The third call makes visited 3 and 3 < 3 is false,
  // so 3 of the 12 entries are seen.
  original.forEach([&](const std::string&, const Value&) { return ++visited < 3; });
  EXPECT_EQ(visited, 3);

  std::shared_ptr<ArrayStorage> list = Value::array({1, 2}).arrayStorage()->copy(true);
  // An index equal to the count is valid for insertion and appends; one beyond it is refused.
  EXPECT_TRUE(list->insert(2, 3));
  EXPECT_EQ(Value(list), Value::array({1, 2, 3}));
}

TEST(ValueTest, MutableHandlesShareOneStorage) {
  MutableDict m{{"a", 1}};
  Value shared = m.value();
  // A mutable container is adopted, not copied, so the handles m and again and the value shared
  // all see the same entries.
  MutableDict again = MutableDict::from(shared);
  again.set("b", 2);
  EXPECT_EQ(m.count(), 2u);
  EXPECT_EQ(shared["b"], Value(2));
  EXPECT_TRUE(shared.isMutableContainer());

  // An immutable dictionary gives a fresh copy.
  Value frozen = Value::dict({{"a", 1}});
  MutableDict copy = MutableDict::from(frozen);
  copy.set("a", 5);
  EXPECT_EQ(frozen["a"], Value(1));

  MutableArray list;
  // Taken while the list is still empty: the elements added later are visible through it because
  // it refers to the storage, not to a snapshot.
  Value listValue = list.value();
  EXPECT_TRUE(list.add(1));
  EXPECT_FALSE(list.add(Value()));  // nil refused
  MutableArray::from(listValue).add("two");
  EXPECT_EQ(listValue.count(), 2u);
  EXPECT_EQ(listValue[1], Value("two"));
  EXPECT_TRUE(list.insert(0, 0));
  EXPECT_FALSE(list.insert(9, 9));
  EXPECT_FALSE(list.removeAt(9));
  EXPECT_TRUE(list.replaceAt(2, 2));
  EXPECT_EQ(list.items(), (std::vector<Value>{0, 1, 2}));
  // The list is now 0, 1, 2, 1.0. Removal goes by equality, so Value(1) takes out both the integer
  // and the double and leaves 0 and 2.
  list.add(1.0);
  EXPECT_TRUE(list.remove(Value(1)));  // every equal element
  EXPECT_EQ(list.items(), (std::vector<Value>{0, 2}));
  EXPECT_TRUE(list.contains(Value(2)));
  EXPECT_TRUE(list.at(10).isNil());
}

TEST(ValueTest, CopiesAreDeepAndIndependent) {
  MutableArray inner;
  inner.add(1);
  MutableDict outer;
  outer.set("list", inner.value());

  // Both copies are made before inner grows. A shallow copy would share the inner list and count 2
  // elements below instead of 1.
  Value frozen = outer.value().copy();
  Value thawed = outer.value().mutableCopy();
  inner.add(2);
  EXPECT_EQ(frozen["list"].count(), 1u);
  EXPECT_FALSE(frozen.isMutableContainer());
  // The inner list was mutable in the source, so copy() has to freeze nested containers as well as
  // the outer one.
  EXPECT_FALSE(frozen["list"].isMutableContainer());
  EXPECT_TRUE(thawed.isMutableContainer());
  EXPECT_EQ(thawed["list"].count(), 1u);
  MutableDict::from(thawed).set("x", 1);
  EXPECT_TRUE(outer.get("x").isNil());
  EXPECT_EQ(Value(5).copy(), Value(5));
}

TEST(ValueTest, SetsKeepFirstOfEqualElements) {
  // 1.0 and true equal the 1 that came first, and the second "a" repeats the first. Three elements
  // remain, 1, "a" and 2, in order of first appearance, with the 1 still an integer.
  Value s = Value::set({1, 1.0, "a", true, "a", 2});
  ASSERT_EQ(s.count(), 3u);
  EXPECT_TRUE(s[0].isInt());
  EXPECT_TRUE(s.setContains(Value(2.0)));
  EXPECT_FALSE(s.setContains(Value("b")));
  EXPECT_EQ(s.items(), (std::vector<Value>{1, "a", 2}));
}

TEST(ValueTest, SharedStringUsesTheGivenObject) {
  auto text = std::make_shared<const std::string>("shared text");
  Value a = Value::sharedString(text);
  ASSERT_TRUE(a.isString());
  EXPECT_EQ(&a.str(), text.get());  // no copy of the object
  // One reference is the local pointer and the other is the value's. A higher count would mean a
  // hidden extra owner, which the check for 1 at the end would also catch.
  EXPECT_EQ(text.use_count(), 2);
  Value b = a;
  EXPECT_EQ(&b.str(), text.get());
  EXPECT_TRUE(a.isEqual(Value("shared text")));
  EXPECT_EQ(a.hash(), Value("shared text").hash());
  EXPECT_EQ(a.count(), 11u);
  a = Value();
  b = Value();
  EXPECT_EQ(text.use_count(), 1);  // the values released their references

  // A null shared string gives an empty string, unlike a null const char*, which gives nil.
  Value empty = Value::sharedString(nullptr);
  ASSERT_TRUE(empty.isString());
  EXPECT_EQ(empty.str(), "");
  EXPECT_TRUE(empty.isEqual(Value("")));
}

// Text is stored as UTF-8 but counted in UTF-16 units. "héllo" is 6 bytes and 5 units, while the
// emoji is 4 bytes and 2 units, a surrogate pair. Data is counted in bytes.
TEST(ValueTest, StringCountIsUTF16Length) {
  EXPECT_EQ(Value("héllo").count(), 5u);
  EXPECT_EQ(Value("😀").count(), 2u);
  EXPECT_EQ(Value(dataFromString("abc")).count(), 3u);
}

// A storage of the system's own (like a JSON codec's array) used as a Value
// without copying.
class RangeArray : public ArrayStorage {
 public:
  explicit RangeArray(int n) {
    for (int i = 0; i < n; ++i) items_.emplace_back(i * 10);
  }
  std::size_t count() const override { return items_.size(); }
  // Returns a reference, so the elements must exist as Values in items_; a number computed on the
  // fly would leave the reference dangling.
  const Value& at(std::size_t i) const override { return items_[i]; }
  std::string className() const override { return "RangeArray"; }

 private:
  std::vector<Value> items_;
};

// A mutable dictionary storage that keeps its entries in a vector and scans them. It overrides set
// but not the removing methods, and stores keys exactly as given.
class UpperDict : public DictStorage {
 public:
  std::size_t count() const override { return entries_.size(); }
  // The pointer leads into entries_, so it holds until a set adds an entry and the vector
  // reallocates.
  const Value* find(std::string_view key) const override {
    for (const auto& [k, v] : entries_) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  void forEach(const std::function<bool(const std::string&, const Value&)>& visit) const override {
    for (const auto& [k, v] : entries_) {
      if (!visit(k, v)) return;
    }
  }
  bool isMutable() const override { return true; }
  bool set(std::string key, Value v) override {
    for (auto& [k, old] : entries_) {
      if (k == key) {
        old = std::move(v);
        return true;
      }
    }
    entries_.emplace_back(std::move(key), std::move(v));
    return true;
  }

 private:
  std::vector<std::pair<std::string, Value>> entries_;
};

TEST(ValueTest, CustomStoragesAreArraysAndDictionaries) {
  auto storage = std::make_shared<RangeArray>(3);
  Value a(storage);
  EXPECT_TRUE(a.isArray());
  EXPECT_EQ(a.arrayStorage(), storage);
  EXPECT_EQ(a[2], Value(20));
  EXPECT_EQ(a, Value::array({0, 10, 20}));
  EXPECT_EQ(describe(a), "(\n    0,\n    10,\n    20\n)");
  // RangeArray does not override isMutable, and the handle takes it for immutable: it must copy
  // the elements into a storage it can change.
  EXPECT_FALSE(MutableArray::from(a).storage() == storage);  // immutable: copied
  Value copied = a.copy();
  EXPECT_NE(copied.arrayStorage(), storage);
  EXPECT_EQ(copied, a);

  auto dictStorage = std::make_shared<UpperDict>();
  Value d(dictStorage);
  MutableDict handle = MutableDict::from(d);
  EXPECT_EQ(handle.storage(), dictStorage);  // mutable: shared
  handle.set("name", "x");
  EXPECT_EQ(d["name"], Value("x"));
  EXPECT_EQ(d, Value::dict({{"name", "x"}}));
  // Equal dictionaries must hash alike whatever class stores them, so the hash cannot depend on
  // the storage type.
  EXPECT_EQ(d.hash(), Value::dict({{"name", "x"}}).hash());
}

TEST(ValueTest, ObjectsDescribeThemselves) {
  class Thing : public Object {
   public:
    std::string className() const override { return "Thing"; }
  };
  auto thing = std::make_shared<Thing>();
  Value v(thing);
  EXPECT_TRUE(v.isObject());
  EXPECT_EQ(v.objectAs<Thing>(), thing);
  std::string d = describe(v);
  // The address differs from run to run, so the fixed start and the closing bracket are compared,
  // not the whole text.
  EXPECT_EQ(d.rfind("<Thing: 0x", 0), 0u) << d;
  EXPECT_EQ(d.back(), '>');
}

TEST(ValueTest, ImmutableValuesReadFromManyThreads) {
  std::vector<std::pair<std::string, Value>> entries;
  for (int i = 0; i < 100; ++i) entries.emplace_back("k" + std::to_string(i), i);
  Value d = Value::dict(entries);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // Copying on each pass makes the threads share and release the same storage at once, so
        // the ownership count is exercised together with the lookups.
        Value copy = d;
        if (copy["k" + std::to_string(i % 100)].intValue() != i % 100) ++bad;
      }
    });
  }
  // The threads use d and bad by reference, so they must finish before bad is read and before
  // either goes out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad, 0);
}

TEST(ValueTest, DecimalNumbersKeepTheirDigits) {
  struct Case {
    const char* text;
    const char* digits;
  };
  // Accepted text is reduced to plain digits: surplus zeros go, exponents are written out (25E-4
  // gives 0.0025) and -0 loses its sign. Text that is not a number from end to end gives NaN, so
  // "12abc" fails here although a string value reads 12 from it. The exponent in 1e99999 is
  // refused too.
  const Case cases[] = {
      {"12.50", "12.5"}, {"  -0.001 ", "-0.001"},
      {"+7", "7"},       {"0042", "42"},
      {"1.5e3", "1500"}, {"25E-4", "0.0025"},
      {".5", "0.5"},     {"5.", "5"},
      {"-0", "0"},       {"12345678901234567890.123456789", "12345678901234567890.123456789"},
      {"abc", "NaN"},    {"12abc", "NaN"},
      {"", "NaN"},       {"-", "NaN"},
      {"1e", "NaN"},     {"1e99999", "NaN"},
      {"1,5", "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Value d = Value::decimalNumber(c.text);
    // A failed parse still gives a value of the decimal kind, so callers have to look for NaN, not
    // for nil.
    EXPECT_TRUE(d.isDecimalNumber());
    EXPECT_TRUE(d.isNumber());
    EXPECT_EQ(d.decimalString(), c.digits);
    EXPECT_EQ(describe(d), c.digits);
  }
  EXPECT_DOUBLE_EQ(Value::decimalNumber("12.5").doubleValue(), 12.5);
  EXPECT_EQ(Value::decimalNumber("1.5e3").integerValue(), 1500);
  EXPECT_TRUE(std::isnan(Value::decimalNumber("x").doubleValue()));
  // Equal to the plain number of the same value; two decimals compare digits.
  EXPECT_EQ(Value::decimalNumber("12.50"), Value(12.5));
  EXPECT_EQ(Value::decimalNumber("12.50"), Value::decimalNumber("1.25e1"));
  // Both texts round to the same double, so comparing two decimals through doubleValue would
  // wrongly call them equal.
  EXPECT_NE(Value::decimalNumber("0.10000000000000000001"), Value::decimalNumber("0.1"));
  EXPECT_FALSE(Value(12.5).isDecimalNumber());
  EXPECT_EQ(Value(12.5).decimalString(), "");
}

TEST(ValueTest, IdentityIsSamePayload) {
  Value s("text");
  Value sameString = s;
  Value equalString("text");
  EXPECT_TRUE(s.isIdenticalTo(sameString));
  EXPECT_FALSE(s.isIdenticalTo(equalString));
  EXPECT_TRUE(s.isEqual(equalString));
  Value a = Value::array({1, 2});
  EXPECT_TRUE(a.isIdenticalTo(Value(a)));
  EXPECT_FALSE(a.isIdenticalTo(Value::array({1, 2})));
  // Plain numbers are identical when kind and value both match. 3 and 3.0 are equal but not
  // identical, because their kinds differ.
  EXPECT_TRUE(Value(3).isIdenticalTo(Value(3)));
  EXPECT_FALSE(Value(3).isIdenticalTo(Value(3.0)));
  EXPECT_FALSE(Value(true).isIdenticalTo(Value(1)));
  EXPECT_TRUE(Value().isIdenticalTo(Value()));
  EXPECT_TRUE(Value::null().isIdenticalTo(Value::null()));
  EXPECT_FALSE(Value().isIdenticalTo(Value::null()));
  Value d = Value::decimalNumber("1.5");
  EXPECT_TRUE(d.isIdenticalTo(Value(d)));
  EXPECT_FALSE(d.isIdenticalTo(Value(1.5)));
  // Decimals behave like strings here: each call makes its own payload, so the same text twice
  // gives equal but not identical values.
  EXPECT_FALSE(d.isIdenticalTo(Value::decimalNumber("1.5")));
}

// Containers nested `depth` deep: arrays, dictionaries, sets, or the three
// in turn. Built from the inside out, without recursion.
enum class Nesting { Arrays, Dicts, Sets, Mixed };
Value nestedValue(std::size_t depth, Nesting shape, Value innermost = Value(1)) {
  Value v = std::move(innermost);
  for (std::size_t level = 0; level < depth; ++level) {
    // Mixed relies on the order of the enumerators: levels 0, 1 and 2 become an array, a
    // dictionary and a set, then the cycle repeats. At depth 5 the outermost container comes from
    // level 4, a dictionary.
    Nesting kind = shape == Nesting::Mixed ? static_cast<Nesting>(level % 3) : shape;
    std::vector<Value> one;
    one.push_back(std::move(v));
    switch (kind) {
      case Nesting::Arrays:
        v = Value::array(std::move(one));
        break;
      case Nesting::Dicts:
        v = Value::dict({{"k", std::move(one.front())}});
        break;
      // Takes the sets. Mixed does not reach the switch, as it was resolved to one of the three
      // shapes above.
      default:
        v = Value::set(std::move(one));
        break;
    }
  }
  return v;
}

// Releasing a value nested a million levels deep takes no deeper stack than
// a flat one (a recursive release overflows the default stack long before).
TEST(ValueTest, ReleasingDeeplyNestedValuesDoesNotRecurse) {
  constexpr std::size_t kDepth = 1000000;
  for (Nesting shape : {Nesting::Arrays, Nesting::Dicts, Nesting::Mixed}) {
    Value v = nestedValue(kDepth, shape);
    EXPECT_TRUE(v.isArray() || v.isDict() || v.isSet());
    v = Value();  // released here
    EXPECT_TRUE(v.isNil());
  }

  // Through a mutable container's removal, and at the end of a scope.
  MutableArray holder;
  holder.add(nestedValue(kDepth, Nesting::Arrays));
  holder.removeAll();
  EXPECT_EQ(holder.count(), 0u);
  { MutableDict dict{{"deep", nestedValue(kDepth, Nesting::Dicts)}}; }
}

TEST(ValueTest, HashingDeeplyNestedValuesIsBounded) {
  // Equal values hash equal however deep; the walk stops kHashLevels down.
  Value a = nestedValue(100000, Nesting::Mixed, Value("x"));
  Value b = nestedValue(100000, Nesting::Mixed, Value("x"));
  EXPECT_EQ(a.hash(), b.hash());
  // Three levels down, the innermost string is still within reach of the hash, so changing it from
  // x to y must change the result.
  Value shallowA = nestedValue(3, Nesting::Mixed, Value("x"));
  Value shallowB = nestedValue(3, Nesting::Mixed, Value("y"));
  EXPECT_NE(shallowA.hash(), shallowB.hash());
}

TEST(ValueTest, ReleasingANestedValueKeepsPartsHeldElsewhere) {
  Value shared = nestedValue(5, Nesting::Mixed, Value("inner"));
  Value outer = nestedValue(1000, Nesting::Arrays, shared);
  Value alsoHeld = outer;
  for (int i = 0; i < 10; ++i) alsoHeld = alsoHeld[0];  // a part 10 levels down
  // alsoHeld has moved ten levels in, so outer alone holds the top ten arrays. The release must
  // take those and stop at the array that alsoHeld still refers to, leaving 990 arrays around the
  // 5 shared levels.
  outer = Value();
  // What others hold is untouched; only what the released value alone held
  // is gone.
  EXPECT_EQ(alsoHeld.nestingDepth(2000), 990u + 5u);
  EXPECT_EQ(shared.nestingDepth(10), 5u);
  Value walk = shared;
  while (!walk.isString()) walk = walk.isDict() ? walk["k"] : walk[0];
  EXPECT_EQ(walk.str(), "inner");
}

TEST(ValueTest, NestingDepthCountsContainersOnTheDeepestPath) {
  struct Case {
    const char* what;
    Value value;
    std::size_t limit;
    std::size_t depth;
  };
  // The deepest path is the outer array, the dictionary, then the empty array inside it: depth 3.
  // The set beside it reaches only 2.
  Value wide = Value::array({1, Value::dict({{"a", Value::array({})}}), Value::set({2})});
  // The limit bounds the work, not the answer exactly: anything deeper reports limit + 1, so
  // depths 513 and 100000 both give 513 under a limit of 512. Empty containers count as a level;
  // plain values do not.
  const Case cases[] = {
      {"nil", Value(), 4, 0},
      {"a string", Value("text"), 4, 0},
      {"an empty array", Value::array({}), 4, 1},
      {"an empty dictionary", Value::dict({}), 4, 1},
      {"the deepest branch counts", wide, 4, 3},
      {"at the limit", nestedValue(512, Nesting::Mixed), 512, 512},
      {"one past the limit", nestedValue(513, Nesting::Mixed), 512, 513},
      {"far past the limit", nestedValue(100000, Nesting::Arrays), 512, 513},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.nestingDepth(c.limit), c.depth) << c.what;

  // One part shared at every level (2^40 paths) is measured without walking
  // every path.
  Value shared = Value::array({});
  // Each pass adds one level whose two elements are the same array, so the depth is 40 plus the
  // empty array at the bottom, 41.
  for (int level = 0; level < 40; ++level) shared = Value::array({shared, shared});
  EXPECT_EQ(shared.nestingDepth(512), 41u);

  // A container that holds itself is deeper than any limit.
  MutableArray cyclic;
  // The outer list holds an array that holds the outer list again. With shared ownership the two
  // would keep each other alive, so the test has to empty the list before it ends.
  cyclic.add(Value::array({cyclic.value()}));
  EXPECT_EQ(cyclic.value().nestingDepth(512), 513u);
  cyclic.removeAll();  // breaks the cycle
}

}  // namespace
}  // namespace os

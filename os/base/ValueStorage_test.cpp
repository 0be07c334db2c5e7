// Storages made from moved-in elements against the ones makeArrayStorage and
// makeDictStorage make from the same elements: the same contents, and the
// same answers to every change, before and after their count first changes.
#include "os/base/ValueStorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/base/ValuePrinter.h"

namespace os {
namespace {

using Entries = std::vector<std::pair<std::string, Value>>;

Entries entriesOf(const DictStorage& d) {
  Entries out;
  d.forEach([&](const std::string& k, const Value& v) {
    out.emplace_back(k, v);
    return true;
  });
  return out;
}

std::vector<Value> itemsOf(const ArrayStorage& a) {
  std::vector<Value> out;
  for (std::size_t i = 0; i < a.count(); ++i) out.push_back(a.at(i));
  return out;
}

// n entries k0..k(n-1), with a few repeated keys and a nil value when asked.
Entries numbered(int n, bool repeatsAndNil) {
  Entries out;
  for (int i = 0; i < n; ++i)
    out.emplace_back("k" + std::to_string(i), Value("v" + std::to_string(i)));
  if (repeatsAndNil) {
    out.emplace_back("k0", Value("last"));
    out.emplace_back("gone", Value());
    out.emplace_back("k" + std::to_string(n - 1), Value::array({1}));
  }
  return out;
}

// Made on the heap, and in blocks (several storages to a block).
StorageBlocks* const kOnTheHeap = nullptr;

TEST(ValueStorage, DictionariesAnswerAsTheVectorMadeOnes) {
  StorageBlocks blocks;
  // Below, at and above the size where a dictionary indexes its keys.
  for (StorageBlocks* in : {kOnTheHeap, &blocks})
    for (int n : {1, 3, 8, 9, 40}) {
      for (bool repeatsAndNil : {false, true}) {
        for (bool isMutable : {false, true}) {
          SCOPED_TRACE(std::to_string(n) + (repeatsAndNil ? " with repeats" : "") +
                       (isMutable ? " mutable" : "") + (in ? " in blocks" : ""));
          const Entries given = numbered(n, repeatsAndNil);
          std::shared_ptr<DictStorage> expected = makeDictStorage(given, isMutable);
          Entries buffer = given;
          std::shared_ptr<DictStorage> moved = moveIntoDictStorage(buffer, isMutable, in);
          buffer.clear();  // the moved-from entries go first

          EXPECT_EQ(moved->isMutable(), isMutable);
          EXPECT_EQ(moved->className(), expected->className());
          ASSERT_EQ(entriesOf(*moved), entriesOf(*expected));
          for (const auto& [k, v] : given) {
            const Value* a = moved->find(k);
            const Value* b = expected->find(k);
            ASSERT_EQ(a == nullptr, b == nullptr) << k;
            if (a) {
              EXPECT_EQ(*a, *b) << k;
            }
          }
          EXPECT_EQ(moved->find("k"), nullptr);

          // The same changes, step by step: replacing in place, adding
          // (the first change of count), removing, nil, clearing.
          const std::vector<std::function<bool(DictStorage&)>> steps = {
              [](DictStorage& d) { return d.set("k0", Value("replaced")); },
              [](DictStorage& d) { return d.set("new", Value(1)); },
              [](DictStorage& d) { return d.remove("k0"); },
              [](DictStorage& d) { return d.set("k1", Value()); },
              [](DictStorage& d) { return d.remove("absent"); },
              [](DictStorage& d) { return d.set("k0", Value("back")); },
              [](DictStorage& d) {
                d.removeAll();
                return d.count() == 0;
              },
              [](DictStorage& d) { return d.set("after", Value(2)); },
          };
          for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i](*moved), steps[i](*expected)) << "step " << i;
            ASSERT_EQ(entriesOf(*moved), entriesOf(*expected)) << "step " << i;
          }
          std::shared_ptr<DictStorage> copy = moved->copy(!isMutable);
          EXPECT_EQ(copy->isMutable(), !isMutable);
          EXPECT_EQ(entriesOf(*copy), entriesOf(*expected));
        }
      }
    }
  EXPECT_EQ(moveIntoDictStorage({}, true)->count(), 0u);
  EXPECT_TRUE(moveIntoDictStorage({}, true)->set("a", Value(1)));
}

TEST(ValueStorage, ArraysAnswerAsTheVectorMadeOnes) {
  StorageBlocks blocks;
  // 1000 elements are more than a block takes: on the heap either way.
  for (StorageBlocks* in : {kOnTheHeap, &blocks})
    for (int n : {1, 2, 100, 1000}) {
      for (bool isMutable : {false, true}) {
        SCOPED_TRACE(std::to_string(n) + (isMutable ? " mutable" : "") + (in ? " in blocks" : ""));
        std::vector<Value> given;
        for (int i = 0; i < n; ++i) given.push_back(i % 2 ? Value(i) : Value(std::to_string(i)));
        std::shared_ptr<ArrayStorage> expected = makeArrayStorage(given, isMutable);
        std::vector<Value> buffer = given;
        std::shared_ptr<ArrayStorage> moved = moveIntoArrayStorage(buffer, isMutable, in);
        buffer.clear();

        EXPECT_EQ(moved->isMutable(), isMutable);
        EXPECT_EQ(moved->className(), expected->className());
        ASSERT_EQ(itemsOf(*moved), given);

        const std::size_t end = static_cast<std::size_t>(n);
        const std::vector<std::function<bool(ArrayStorage&)>> steps = {
            [](ArrayStorage& a) { return a.replaceAt(0, Value("first")); },
            [end](ArrayStorage& a) { return a.replaceAt(end, Value(0)); },  // out of range
            [end](ArrayStorage& a) { return a.insert(end + 1, Value(0)); },
            [end](ArrayStorage& a) { return a.insert(end, Value("at the end")); },
            [](ArrayStorage& a) { return a.insert(0, Value("at the start")); },
            [](ArrayStorage& a) { return a.removeAt(1); },
            [](ArrayStorage& a) { return a.removeAt(1000); },
            [](ArrayStorage& a) {
              a.removeAll();
              return a.count() == 0;
            },
            [](ArrayStorage& a) { return a.insert(0, Value(7)); },
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
          EXPECT_EQ(steps[i](*moved), steps[i](*expected)) << "step " << i;
          ASSERT_EQ(itemsOf(*moved), itemsOf(*expected)) << "step " << i;
        }
        EXPECT_EQ(itemsOf(*moved->copy(true)), itemsOf(*expected));
      }
    }
  EXPECT_EQ(moveIntoArrayStorage({}, false)->count(), 0u);
}

TEST(ValueStorage, ElementsOutliveTheStorageAndTheBuffer) {
  // The storage holds the elements it took, once: parts held elsewhere stay
  // when it goes, whichever thread lets it go last.
  Value text("a text longer than a string keeps inline");
  Value list = Value::array({1, 2});
  Entries buffer = {{"text", text}, {"list", list}};
  Value dict(moveIntoDictStorage(buffer, false));
  buffer.clear();
  Value fromDict = dict["list"];
  std::vector<Value> items = {dict, text};
  Value array(moveIntoArrayStorage(items, true));
  items.clear();
  dict = Value();
  std::thread([held = std::move(array)]() mutable { held = Value(); }).join();
  EXPECT_EQ(text.str(), "a text longer than a string keeps inline");
  EXPECT_EQ(fromDict, Value::array({1, 2}));
  EXPECT_TRUE(fromDict.isIdenticalTo(list));
}

TEST(ValueStorage, StoragesOutliveTheirBlocks) {
  // Storages from many blocks, kept after the blocks' owner has gone, read
  // and changed while others of their blocks go, and the last ones let go
  // on other threads. (A block freed early is a use after free, one never
  // freed a leak: both fail the sanitized run.)
  std::vector<Value> kept;
  {
    StorageBlocks blocks;
    for (int i = 0; i < 600; ++i) {
      Entries entries = {{"i", Value(i)}, {"text", Value(std::string(40, 'a' + i % 26))}};
      kept.push_back(Value(moveIntoDictStorage(entries, i % 2 == 1, &blocks)));
    }
  }
  for (std::size_t i = 0; i < kept.size(); i += 2) kept[i] = Value();
  for (std::size_t i = 1; i < kept.size(); i += 2) {
    ASSERT_EQ(kept[i]["i"], Value(static_cast<int>(i)));
    ASSERT_TRUE(kept[i].dictStorage()->set("more", Value(true)));  // now beside a vector
    ASSERT_EQ(kept[i].count(), 3u);
    ASSERT_EQ(kept[i]["text"].str(), std::string(40, 'a' + i % 26));
  }
  std::vector<Value> half(kept.begin(), kept.begin() + 300);
  kept.erase(kept.begin(), kept.begin() + 300);
  std::thread first([values = std::move(half)]() mutable { values.clear(); });
  std::thread second([values = std::move(kept)]() mutable { values.clear(); });
  first.join();
  second.join();
}

TEST(ValueStorage, ReleasingDeeplyNestedStoragesDoesNotRecurse) {
  // Each level made the way a reader makes it, from a one-element buffer,
  // half of them in blocks.
  Value v("leaf");
  {
    StorageBlocks blocks;
    for (int i = 0; i < 1000000; ++i) {
      StorageBlocks* in = i % 4 < 2 ? &blocks : nullptr;
      if (i % 2) {
        std::vector<Value> items = {std::move(v)};
        v = Value(moveIntoArrayStorage(items, i % 3 == 0, in));
      } else {
        Entries entries = {{"k", std::move(v)}};
        v = Value(moveIntoDictStorage(entries, i % 3 == 0, in));
      }
    }
  }
  EXPECT_EQ(v.nestingDepth(10), 11u);
  v = Value();  // released here
  EXPECT_TRUE(v.isNil());
}

}  // namespace
}  // namespace os

// The cost of the dynamic Value: building a dictionary and looking keys up,
// side by side with a plain std::unordered_map of std::variant values.
// Before timing, each side's dictionary is checked to hold every entry.
//
// The 1024-entry builds allocate blocks above glibc's trim threshold, so on
// machines where page faults are dear they also measure the allocator giving
// memory back and taking it again; compare with
// GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456 to see the data
// structures alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "os/base/Value.h"

namespace {

using Plain = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
using PlainMap = std::unordered_map<std::string, Plain>;

// A key's position in the list is also the number its payload is made from, and the builders and
// checks below rely on that pairing. n must not be negative: the cast would turn it into a huge
// size to reserve.
std::vector<std::string> makeKeys(int n) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) keys.push_back("key_" + std::to_string(i));
  return keys;
}

// Mixed payloads like a decoded JSON reply: integers, doubles, short texts, flags.
os::Value valueFor(int i) {
  // The payload depends on i alone, so holdsAll can make it again instead of storing what it
  // expects. For example, 4 gives the integer 4, 5 gives 2.5, 6 gives "text 6" and 7 gives a false
  // flag.
  switch (i % 4) {
    case 0:
      return os::Value(static_cast<std::int64_t>(i));
    case 1:
      return os::Value(i * 0.5);
    case 2:
      return os::Value("text " + std::to_string(i));
    default:
      return os::Value(i % 2 == 0);
  }
}

Plain plainFor(int i) {
  switch (i % 4) {
    case 0:
      // The cast selects the std::int64_t alternative, the one BM_PlainMapReadInt asks for. The
      // cases must stay the same as valueFor's, or the two sides would carry different payloads.
      return Plain(static_cast<std::int64_t>(i));
    case 1:
      return Plain(i * 0.5);
    case 2:
      return Plain("text " + std::to_string(i));
    default:
      return Plain(i % 2 == 0);
  }
}

// True when `d` holds exactly entries 0..n-1 under their keys.
bool holdsAll(const os::Value& d, const std::vector<std::string>& keys) {
  // The keys are distinct, so an equal count together with every key matching its payload leaves
  // no room for extra entries.
  if (!d.isDict() || d.count() != keys.size()) return false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!d[keys[i]].isEqual(valueFor(static_cast<int>(i)))) return false;
  }
  return true;
}

bool holdsAll(const PlainMap& m, const std::vector<std::string>& keys) {
  if (m.size() != keys.size()) return false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto it = m.find(keys[i]);
    // Variants are equal only when they hold the same alternative, so an integer 4 would not pass
    // for a double 4.0. The end test comes first because the iterator can't be dereferenced there.
    if (it == m.end() || it->second != plainFor(static_cast<int>(i))) return false;
  }
  return true;
}

os::Value valueDict(const std::vector<std::string>& keys) {
  std::vector<std::pair<std::string, os::Value>> entries;
  entries.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    entries.emplace_back(keys[i], valueFor(static_cast<int>(i)));
  // The entries are moved in, so the vector is handed over without copying its strings for the
  // call.
  return os::Value::dict(std::move(entries));
}

PlainMap plainMap(const std::vector<std::string>& keys) {
  PlainMap m;
  // Makes enough buckets for all the keys at once, so the map doesn't rehash while it is filled.
  m.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) m.emplace(keys[i], plainFor(static_cast<int>(i)));
  return m;
}

os::Value mutableDict(const std::vector<std::string>& keys) {
  // Filled key by key with no size given beforehand, unlike the two builders above.
  os::MutableDict d;
  for (std::size_t i = 0; i < keys.size(); ++i) d.set(keys[i], valueFor(static_cast<int>(i)));
  // Turned into a Value so that the same holdsAll can check it.
  return d.value();
}

void BM_ValueDictBuild(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto keys = makeKeys(n);
  // The check runs on a dictionary from valueDict, not on those made in the loop, so the loop has
  // to repeat valueDict's steps.
  if (!holdsAll(valueDict(keys), keys)) return state.SkipWithError("wrong dictionary");
  for (auto _ : state) {
    // Copying the keys and making the payloads is timed along with the dictionary itself; the two
    // other build benchmarks carry the same work.
    std::vector<std::pair<std::string, os::Value>> entries;
    entries.reserve(keys.size());
    for (int i = 0; i < n; ++i)
      entries.emplace_back(keys[static_cast<std::size_t>(i)], valueFor(i));
    os::Value d = os::Value::dict(std::move(entries));
    // The dictionary dies at the end of each round, so releasing it is timed too.
    benchmark::DoNotOptimize(d);
  }
  // Counts entries, not dictionaries: 10 rounds at n = 1024 are 10,240 items, which makes the
  // rates of different sizes comparable.
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_MutableDictBuild(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto keys = makeKeys(n);
  if (!holdsAll(mutableDict(keys), keys)) return state.SkipWithError("wrong dictionary");
  for (auto _ : state) {
    os::MutableDict d;
    for (int i = 0; i < n; ++i) d.set(keys[static_cast<std::size_t>(i)], valueFor(i));
    // value() is not called here, so the time covers filling the MutableDict but not turning it
    // into a Value.
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_PlainMapBuild(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto keys = makeKeys(n);
  if (!holdsAll(plainMap(keys), keys)) return state.SkipWithError("wrong map");
  for (auto _ : state) {
    PlainMap m;
    // Reserved as in plainMap, so the timed build is of the kind that was checked.
    m.reserve(keys.size());
    for (int i = 0; i < n; ++i) m.emplace(keys[static_cast<std::size_t>(i)], plainFor(i));
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ValueDictLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto keys = makeKeys(n);
  const os::Value d = valueDict(keys);
  if (!holdsAll(d, keys)) return state.SkipWithError("wrong dictionary");
  std::size_t i = 0;
  for (auto _ : state) {
    const os::Value v = d[keys[i]];
    benchmark::DoNotOptimize(v);
    // Walks the keys in order and starts over after the last, so the lookups are spread evenly
    // over the four payload kinds. This needs at least one key; the smallest registered size is 8.
    if (++i == keys.size()) i = 0;
  }
  // One lookup a round, so the item count has no factor n, unlike in the builds.
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainMapLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto keys = makeKeys(n);
  const PlainMap m = plainMap(keys);
  if (!holdsAll(m, keys)) return state.SkipWithError("wrong map");
  std::size_t i = 0;
  for (auto _ : state) {
    // Stops at the iterator and copies no payload, whereas the Value side also produces a Value
    // from each lookup.
    auto it = m.find(keys[i]);
    benchmark::DoNotOptimize(it);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// Reading a typed field the way callers do: look up, then convert.
void BM_ValueDictReadInt(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto keys = makeKeys(n);
  const os::Value d = valueDict(keys);
  if (!holdsAll(d, keys)) return state.SkipWithError("wrong dictionary");
  std::size_t i = 0;
  for (auto _ : state) {
    // The keys take turns through all four payload kinds, so integerValue() is also called on
    // doubles, texts and flags, not just on integers.
    benchmark::DoNotOptimize(d[keys[i]].integerValue());
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainMapReadInt(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto keys = makeKeys(n);
  const PlainMap m = plainMap(keys);
  if (!holdsAll(m, keys)) return state.SkipWithError("wrong map");
  std::size_t i = 0;
  for (auto _ : state) {
    std::int64_t out = 0;
    auto it = m.find(keys[i]);
    if (it != m.end()) {
      // get_if gives a null pointer for another alternative instead of throwing, so `out` stays 0
      // for three payloads in four: key_4 reads as 4, key_5 as 0.
      if (auto* p = std::get_if<std::int64_t>(&it->second)) out = *p;
    }
    benchmark::DoNotOptimize(out);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// All seven run at the same three sizes, so each Value figure has a plain map figure to stand
// beside.
BENCHMARK(BM_ValueDictBuild)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_MutableDictBuild)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_PlainMapBuild)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_ValueDictLookup)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_PlainMapLookup)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_ValueDictReadInt)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(BM_PlainMapReadInt)->Arg(8)->Arg(64)->Arg(1024);

}  // namespace

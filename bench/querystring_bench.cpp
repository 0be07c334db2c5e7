// SDPQueryStringForParameters beside libcurl's curl_easy_escape of the same
// keys and values, flattened in the same order and joined with "=" and "&",
// on three parameter sets: 10 ASCII pairs; 50 pairs with nested dictionaries
// and arrays; 50 pairs of Chinese text.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/net/SDPQueryStringPair.h"

namespace {

struct Set {
  os::Value parameters;
  // The same pairs as key/value texts, in the order the query writes them.
  std::vector<std::pair<std::string, std::string>> flat;
};

Set asciiSet() {
  Set s;
  std::vector<std::pair<std::string, os::Value>> entries;
  for (int i = 0; i < 10; ++i)
    entries.emplace_back("key" + std::to_string(i),
                         os::Value("value " + std::to_string(i * 37) + "&x=y"));
  s.parameters = os::Value::dict(entries);
  for (const auto& pair : SDPQueryPairsForValue(os::Value(), s.parameters))
    s.flat.emplace_back(pair.field().str(), pair.value().str());
  return s;
}

Set nestedSet() {
  Set s;
  std::vector<std::pair<std::string, os::Value>> entries;
  for (int i = 0; i < 10; ++i) {
    std::string group = "group", name = "n";
    group += std::to_string(i);
    name += std::to_string(i);
    entries.emplace_back(group, os::Value::dict({{"name", os::Value(name)},
                                                 {"tags", os::Value::array({"a b", "c/d", "e+f"})},
                                                 {"id", os::Value(std::to_string(i))}}));
  }
  s.parameters = os::Value::dict(entries);
  for (const auto& pair : SDPQueryPairsForValue(os::Value(), s.parameters))
    s.flat.emplace_back(pair.field().str(), pair.value().str());
  return s;
}

Set chineseSet() {
  Set s;
  std::vector<std::pair<std::string, os::Value>> entries;
  for (int i = 0; i < 50; ++i)
    entries.emplace_back("键" + std::to_string(i),
                         os::Value("中文参数值，第" + std::to_string(i) + "项"));
  s.parameters = os::Value::dict(entries);
  for (const auto& pair : SDPQueryPairsForValue(os::Value(), s.parameters))
    s.flat.emplace_back(pair.field().str(), pair.value().str());
  return s;
}

const Set& setFor(int index) {
  static const Set sets[] = {asciiSet(), nestedSet(), chineseSet()};
  return sets[index];
}

void BM_SDPQueryString(benchmark::State& state) {
  const Set& set = setFor(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(SDPQueryStringForParameters(set.parameters));
}

void BM_CurlEscape(benchmark::State& state) {
  const Set& set = setFor(static_cast<int>(state.range(0)));
  CURL* curl = curl_easy_init();
  for (auto _ : state) {
    std::string out;
    bool first = true;
    for (const auto& [key, value] : set.flat) {
      if (!first) out += '&';
      first = false;
      char* k = curl_easy_escape(curl, key.data(), static_cast<int>(key.size()));
      char* v = curl_easy_escape(curl, value.data(), static_cast<int>(value.size()));
      out += k;
      out += '=';
      out += v;
      curl_free(k);
      curl_free(v);
    }
    benchmark::DoNotOptimize(out);
  }
  curl_easy_cleanup(curl);
}

}  // namespace

// 0: 10 ASCII pairs; 1: 50 nested pairs; 2: 50 Chinese pairs.
BENCHMARK(BM_SDPQueryString)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_CurlEscape)->Arg(0)->Arg(1)->Arg(2);

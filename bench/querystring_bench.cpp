// SDPQueryStringForParameters beside libcurl's curl_easy_escape of the same
// parameters, on three parameter sets: 10 ASCII pairs; 50 pairs with nested
// dictionaries and arrays; 50 pairs of Chinese text. Both sides start from
// the same os::Value and do the same work in the timed loop: flatten it into
// key/value pairs (dictionary keys in ascending order under "key[inner]",
// array elements under "key[]"), escape both texts and join them with "="
// and "&". Before timing, each side's query is read back (split and
// unescaped) and must give the set's pairs in order.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/SDPQueryStringPair.h"

namespace {

struct Set {
  os::Value parameters;
  // The same pairs as key/value texts, in the order the query writes them.
  std::vector<std::pair<std::string, std::string>> flat;
};

void flatten(Set& s) {
  for (const auto& pair : SDPQueryPairsForValue(os::Value(), s.parameters))
    s.flat.emplace_back(pair.field().str(), pair.value().str());
}

Set asciiSet() {
  Set s;
  std::vector<std::pair<std::string, os::Value>> entries;
  for (int i = 0; i < 10; ++i)
    entries.emplace_back("key" + std::to_string(i),
                         os::Value("value " + std::to_string(i * 37) + "&x=y"));
  s.parameters = os::Value::dict(entries);
  flatten(s);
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
  flatten(s);
  return s;
}

Set chineseSet() {
  Set s;
  std::vector<std::pair<std::string, os::Value>> entries;
  for (int i = 0; i < 50; ++i)
    entries.emplace_back("键" + std::to_string(i),
                         os::Value("中文参数值，第" + std::to_string(i) + "项"));
  s.parameters = os::Value::dict(entries);
  flatten(s);
  return s;
}

const Set& setFor(int index) {
  static const Set sets[] = {asciiSet(), nestedSet(), chineseSet()};
  return sets[index];
}

// The peer's flattening and escaping: what a caller of libcurl writes for
// these parameters (texts only; keys in byte order, which is the project's
// UTF-16 order for every key here).
class CurlQuery {
 public:
  explicit CurlQuery(CURL* curl) : curl_(curl) {}

  std::string build(const os::Value& parameters) const {
    std::string out;
    add("", parameters, out);
    return out;
  }

 private:
  void add(const std::string& key, const os::Value& value, std::string& out) const {
    if (value.isDict()) {
      std::vector<std::pair<std::string_view, const os::Value*>> entries;
      entries.reserve(value.count());
      value.forEach([&](const std::string& inner, const os::Value& v) {
        entries.emplace_back(inner, &v);
        return true;
      });
      std::sort(entries.begin(), entries.end(),
                [](const auto& x, const auto& y) { return x.first < y.first; });
      for (const auto& [inner, v] : entries) {
        if (v->isNil()) continue;
        add(key.empty() ? std::string(inner) : key + "[" + std::string(inner) + "]", *v, out);
      }
    } else if (value.isArray()) {
      const std::string nested = key + "[]";
      for (std::size_t i = 0; i < value.count(); ++i) add(nested, value[i], out);
    } else {
      if (!out.empty()) out += '&';
      append(key, out);
      out += '=';
      append(value.str(), out);
    }
  }
  void append(const std::string& text, std::string& out) const {
    char* escaped = curl_easy_escape(curl_, text.data(), static_cast<int>(text.size()));
    out += escaped;
    curl_free(escaped);
  }

  CURL* curl_;
};

// True when `query` reads back as the set's pairs, in order.
bool readsBack(CURL* curl, const std::string& query, const Set& set) {
  std::vector<std::pair<std::string, std::string>> pairs;
  auto unescape = [curl](std::string_view text) {
    int n = 0;
    char* raw = curl_easy_unescape(curl, text.data(), static_cast<int>(text.size()), &n);
    std::string out(raw, static_cast<std::size_t>(n));
    curl_free(raw);
    return out;
  };
  std::string_view rest = query;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) return false;
    pairs.emplace_back(unescape(part.substr(0, eq)), unescape(part.substr(eq + 1)));
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  }
  return pairs == set.flat;
}

void BM_SDPQueryString(benchmark::State& state) {
  const Set& set = setFor(static_cast<int>(state.range(0)));
  CURL* curl = curl_easy_init();
  const bool right = readsBack(curl, SDPQueryStringForParameters(set.parameters), set);
  curl_easy_cleanup(curl);
  if (!right) return state.SkipWithError("the query does not read back as the parameters");
  for (auto _ : state) benchmark::DoNotOptimize(SDPQueryStringForParameters(set.parameters));
}

void BM_CurlEscape(benchmark::State& state) {
  const Set& set = setFor(static_cast<int>(state.range(0)));
  CURL* curl = curl_easy_init();
  CurlQuery query(curl);
  if (!readsBack(curl, query.build(set.parameters), set)) {
    curl_easy_cleanup(curl);
    return state.SkipWithError("the query does not read back as the parameters");
  }
  for (auto _ : state) benchmark::DoNotOptimize(query.build(set.parameters));
  curl_easy_cleanup(curl);
}

}  // namespace

// 0: 10 ASCII pairs; 1: 50 nested pairs; 2: 50 Chinese pairs.
BENCHMARK(BM_SDPQueryString)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_CurlEscape)->Arg(0)->Arg(1)->Arg(2);

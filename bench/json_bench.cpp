// The game host's JSON codec against RapidJSON (DOM parse, Writer) and
// nlohmann-json on three generated documents: a 1 KB bridge message, a
// 100 KB store reply and a 5 MB array of records.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "game/ZELTJSON.h"

namespace {

std::string quote(const std::string& s) { return "\"" + s + "\""; }

// About 1 KB: the page's "pay" message.
std::string bridgeMessage() {
  std::string data = "{";
  const char* fields[][2] = {
      {"role_id", "1000234567"},
      {"role_name", "\xe9\xbe\x99\xe5\x82\xb2\xe5\xa4\xa9\xe4\xb8\x8b"},
      {"role_level", "87"},
      {"service_id", "3021"},
      {"service_name", "\xe7\xa5\x9e\xe5\x9f\x9f\xe4\xb8\x89\xe5\x8c\xba"},
      {"power_value", "1234567"},
      {"money", "648"},
      {"good_name", "\xe8\xb6\x85\xe5\x80\xbc\xe7\xa4\xbc\xe5\x8c\x85 6480 diamonds"},
      {"remark", "first recharge bonus; extra \\\"vip\\\" points / daily reward"},
      {"good_id", "com.game.pack.648"},
      {"game_order_sn", "GO202612120001234567890"},
      {"extension", "{\\\"channel\\\":\\\"256\\\",\\\"ts\\\":1765530000}"},
  };
  bool first = true;
  for (auto& f : fields) {
    if (!first) data += ",";
    first = false;
    data += quote(f[0]) + ":" + quote(f[1]);
  }
  data += ",\"items\":[";
  for (int i = 0; i < 8; ++i) {
    if (i) data += ",";
    data += "{\"id\":" + std::to_string(1000 + i) + ",\"count\":" + std::to_string(i * 10 + 1) +
            ",\"bound\":" + (i % 2 ? "true" : "false") + ",\"price\":" + std::to_string(0.5 + i) +
            "}";
  }
  data += "]}";
  return "{\"action\":\"pay\",\"data\":" + data + "}";
}

// About 100 KB: a store reply with goods.
std::string storeReply() {
  std::string goods;
  for (int i = 0; goods.size() < 100 * 1024; ++i) {
    if (i) goods += ",";
    goods +=
        "{\"goods_id\":" + std::to_string(50000 + i) + ",\"name\":\"\xe9\x99\x90\xe6\x97\xb6" +
        "\xe7\xa4\xbc\xe5\x8c\x85 #" + std::to_string(i) +
        "\",\"price\":" + std::to_string((i % 50) * 6 + 6) +
        ".00,\"discount\":" + std::to_string(0.1 * (i % 10)) +
        ",\"icon\":\"https://cdn.example.com/store/icons/" + std::to_string(i) +
        ".png\",\"limit\":" + std::to_string(i % 5) + ",\"on_sale\":" + (i % 3 ? "true" : "false") +
        ",\"desc\":\"Contains gold x" + std::to_string(i * 100) +
        " and \\\"rare\\\" items\\n\\tlimited time\",\"tags\":[\"hot\",\"new\",\"vip" +
        std::to_string(i % 4) + "\"],\"end_time\":" + std::to_string(1765530000 + i * 60) + "}";
  }
  return "{\"status\":200,\"msg\":\"success\",\"data\":{\"store_type\":2,\"goods\":[" + goods +
         "]}}";
}

// About 5 MB: an array of records.
std::string recordArray() {
  std::string out = "[";
  for (int i = 0; out.size() < 5 * 1024 * 1024; ++i) {
    if (i) out += ",";
    char score[32];
    std::snprintf(score, sizeof score, "%.6f", i * 1.37 + 0.25);
    out += "{\"id\":" + std::to_string(i) + ",\"uid\":\"u" + std::to_string(1000000 + i * 7) +
           "\",\"name\":\"player_" + std::to_string(i) + "\",\"level\":" + std::to_string(i % 100) +
           ",\"score\":" + score + ",\"vip\":" + (i % 7 ? "false" : "true") +
           ",\"guild\":" + (i % 5 ? "\"dragons\"" : "null") + ",\"email\":\"player" +
           std::to_string(i) + "@example.com\",\"pos\":[" + std::to_string(i % 640) + "," +
           std::to_string(i % 480) + "]}";
  }
  return out + "]";
}

const std::string& document(int which) {
  static const std::string docs[3] = {bridgeMessage(), storeReply(), recordArray()};
  return docs[which];
}

const char* const kNames[3] = {"bridge_1KB", "store_100KB", "records_5MB"};

// Members of the top-level object or elements of the top-level array, as
// the peers read them: every parse and write below is checked against it
// once per run.
std::size_t topLevelCount(const std::string& json) {
  rapidjson::Document d;
  d.Parse(json.data(), json.size());
  if (d.HasParseError()) return 0;
  return d.IsObject() ? d.MemberCount() : d.IsArray() ? d.Size() : 0;
}
std::size_t expectedCount(int which) {
  static const std::size_t counts[3] = {topLevelCount(document(0)), topLevelCount(document(1)),
                                        topLevelCount(document(2))};
  return counts[which];
}

void ZELTJSON_Parse(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& doc = document(which);
  if (objectFromJSONStringWithParseOptions(doc, ZJParseOptionLooseUnicode).count() !=
          expectedCount(which) ||
      expectedCount(which) == 0) {
    state.SkipWithError("wrong parse result");
  }
  for (auto _ : state) {
    os::Value v = objectFromJSONStringWithParseOptions(doc, ZJParseOptionLooseUnicode);
    benchmark::DoNotOptimize(v);
  }
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// RapidJSON's DOM checking what the codec checks in every document: that its
// strings are UTF-8 (the codec replaces or rejects ill-formed text; RapidJSON's
// default reader takes any bytes). Its numbers are read by its default
// reader, which may land an ulp off where the codec's doubles are correctly
// rounded (on these documents they agree, which the check below confirms).
constexpr unsigned kRapidJSONSameWork = rapidjson::kParseValidateEncodingFlag;

// The same document: every member in the same order, every string, number
// (bit for bit) and literal the same.
bool sameDocument(const os::Value& ours, const rapidjson::Value& theirs) {
  switch (theirs.GetType()) {
    case rapidjson::kNullType:
      return ours.isNull();
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      return ours.isBool() && ours.asBool() == theirs.GetBool();
    case rapidjson::kStringType:
      return ours.isString() &&
             ours.str() == std::string_view(theirs.GetString(), theirs.GetStringLength());
    case rapidjson::kNumberType:
      if (theirs.IsDouble()) {
        return ours.isDouble() && std::bit_cast<std::uint64_t>(ours.asDouble()) ==
                                      std::bit_cast<std::uint64_t>(theirs.GetDouble());
      }
      return theirs.IsInt64() ? ours.isInt() && ours.asInt() == theirs.GetInt64()
                              : ours.isUInt() && ours.asUInt() == theirs.GetUint64();
    case rapidjson::kArrayType: {
      if (!ours.isArray() || ours.count() != theirs.Size()) return false;
      for (rapidjson::SizeType i = 0; i < theirs.Size(); ++i) {
        if (!sameDocument(ours[static_cast<std::size_t>(i)], theirs[i])) return false;
      }
      return true;
    }
    case rapidjson::kObjectType: {
      if (!ours.isDict() || ours.count() != theirs.MemberCount()) return false;
      const std::vector<std::pair<std::string, os::Value>> entries = ours.entries();
      std::size_t i = 0;
      for (auto m = theirs.MemberBegin(); m != theirs.MemberEnd(); ++m, ++i) {
        if (entries[i].first != std::string_view(m->name.GetString(), m->name.GetStringLength()) ||
            !sameDocument(entries[i].second, m->value)) {
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

template <unsigned kFlags>
void RapidJSONParse(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& doc = document(which);
  {
    rapidjson::Document d;
    d.Parse<kFlags>(doc.data(), doc.size());
    if (d.HasParseError() || expectedCount(which) == 0 ||
        (d.IsObject() ? d.MemberCount() : d.Size()) != expectedCount(which)) {
      state.SkipWithError("wrong parse result");
    } else if (!sameDocument(objectFromJSONString(doc), d)) {
      state.SkipWithError("a different document");
    }
  }
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse<kFlags>(doc.data(), doc.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
void RapidJSON_Parse(benchmark::State& state) { RapidJSONParse<kRapidJSONSameWork>(state); }
// Its default reader, for reference: no encoding check.
void RapidJSON_ParseDefault(benchmark::State& state) {
  RapidJSONParse<rapidjson::kParseDefaultFlags>(state);
}

void Nlohmann_Parse(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& doc = document(which);
  if (nlohmann::json::parse(doc).size() != expectedCount(which) || expectedCount(which) == 0) {
    state.SkipWithError("wrong parse result");
  }
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(j);
  }
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void ZELTJSON_Serialize(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& doc = document(which);
  os::Value v = objectFromJSONString(doc);
  if (v.isNil()) state.SkipWithError("parse failed");
  // The text written reads back as the same document.
  os::Value written = JSONString(v);
  if (!written.isString() || objectFromJSONString(written.str()) != v ||
      topLevelCount(written.str()) != expectedCount(which)) {
    state.SkipWithError("wrong serialize result");
  }
  for (auto _ : state) {
    os::Value s = JSONString(v);
    benchmark::DoNotOptimize(s);
  }
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// RapidJSON's Writer checking, as the codec does, that the strings it writes
// are UTF-8.
using CheckingWriter =
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                      rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

// The two written texts read back (at full precision) as the same document:
// the same members, strings and literals, and numbers of the same value (the
// two write some doubles in different but exact forms, so the texts are not
// compared byte for byte).
bool sameText(const std::string& ours, const std::string& theirs) {
  rapidjson::Document a, b;
  a.Parse<kRapidJSONSameWork | rapidjson::kParseFullPrecisionFlag>(ours.data(), ours.size());
  b.Parse<kRapidJSONSameWork | rapidjson::kParseFullPrecisionFlag>(theirs.data(), theirs.size());
  if (a.HasParseError() || b.HasParseError()) return false;
  return a == b;
}

void RapidJSON_Writer(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& doc = document(which);
  rapidjson::Document d;
  d.Parse(doc.data(), doc.size());
  {
    rapidjson::StringBuffer buffer;
    CheckingWriter writer(buffer);
    const os::Value ours = JSONString(objectFromJSONString(doc));
    if (d.HasParseError() || !d.Accept(writer) ||
        topLevelCount(std::string(buffer.GetString(), buffer.GetSize())) != expectedCount(which)) {
      state.SkipWithError("wrong writer result");
    } else if (!ours.isString() ||
               !sameText(ours.str(), std::string(buffer.GetString(), buffer.GetSize()))) {
      state.SkipWithError("the codec and the writer wrote different documents");
    }
  }
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    CheckingWriter writer(buffer);
    d.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void Nlohmann_Dump(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& doc = document(which);
  nlohmann::json j = nlohmann::json::parse(doc);
  if (nlohmann::json::parse(j.dump()) != j || j.size() != expectedCount(which)) {
    state.SkipWithError("wrong dump result");
  }
  for (auto _ : state) {
    std::string s = j.dump();
    benchmark::DoNotOptimize(s);
  }
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

}  // namespace

BENCHMARK(ZELTJSON_Parse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(RapidJSON_Parse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(RapidJSON_ParseDefault)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Nlohmann_Parse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZELTJSON_Serialize)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(RapidJSON_Writer)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Nlohmann_Dump)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

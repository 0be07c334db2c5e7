// The RPC client's JSON mapping beside RapidJSON, in one run:
//   encode: a typical device-data report (a request model of seven texts
//           and a 40-entry text map) by ZRJsonEncoder and by RapidJSON's
//           Writer;
//   decode: a typical reply (the envelope with an eight-member result) read
//           through the envelope into a result model, and by a RapidJSON
//           Document parse with member reads into the same model.
// Each side checks its result once before it is timed: the two encoders
// write the same text, and both decoders fill the model with the reply's
// members.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/net/HTTPURLResponse.h"
#include "os/runtime/ClassBuilder.h"
#include "rpc/ZRJsonEncoder.h"
#include "rpc/ZRRpcReply.h"

namespace {

using os::Value;

// A text added here also needs a property line in RpcBenchModels and a row in both RapidJSON
// tables below, because isReportText compares the two encoders' texts whole.
class BenchReport : public os::Object {
 public:
  Value os, asdid, token, dmidToken, version, lastTime, extra;  // @"NSString"
  Value dataMap;                                                // @"NSDictionary"
};

// success starts as false and isReplyResult demands true, so a model that a decoder left untouched
// can't pass for a decoded one.
class BenchResult : public os::Object {
 public:
  bool success = false;
  Value resultCode, asdid, token, currentTime, version, vkeySwitch, bugTrackSwitch;
};

OS_RUNTIME_REGISTER(RpcBenchModels) {
  using os::runtime::ClassBuilder;
  // The properties are registered in the order in which the RapidJSON side writes its members: the
  // seven texts, then dataMap. The texts are compared byte for byte, so a different member order
  // in the output counts as a mismatch.
  ClassBuilder<BenchReport>("BenchReport")
      .property("os", &BenchReport::os, "NSString")
      .property("asdid", &BenchReport::asdid, "NSString")
      .property("token", &BenchReport::token, "NSString")
      .property("dmidToken", &BenchReport::dmidToken, "NSString")
      .property("version", &BenchReport::version, "NSString")
      .property("lastTime", &BenchReport::lastTime, "NSString")
      .property("extra", &BenchReport::extra, "NSString")
      .property("dataMap", &BenchReport::dataMap, "NSDictionary");
  // The name given here is the one BM_Decode_ZRRpcReply puts in its type text, so the two must
  // change together. success is a plain bool and is registered without a class name.
  ClassBuilder<BenchResult>("BenchResult")
      .property("success", &BenchResult::success)
      .property("resultCode", &BenchResult::resultCode, "NSString")
      .property("asdid", &BenchResult::asdid, "NSString")
      .property("token", &BenchResult::token, "NSString")
      .property("currentTime", &BenchResult::currentTime, "NSString")
      .property("version", &BenchResult::version, "NSString")
      .property("vkeySwitch", &BenchResult::vkeySwitch, "NSString")
      .property("bugTrackSwitch", &BenchResult::bugTrackSwitch, "NSString");
}

// Builds a new report with the same contents on each call, which lets isReportText make its own
// copy to compare with instead of being handed the one that was encoded.
std::shared_ptr<BenchReport> makeReport() {
  auto r = std::make_shared<BenchReport>();
  r->os = "ios";
  r->asdid = "a1b2c3d4e5f6a7b8c9d0e1f2";
  r->token = "0123456789abcdef0123456789abcdef";
  r->dmidToken = "";
  r->version = "3";
  r->lastTime = "1700000000000";
  // The quotes inside this text make both encoders escape; isReportText looks for the escaped
  // form.
  r->extra = "iPhone14,2 \"Pro\"";
  std::vector<std::pair<std::string, Value>> map;
  for (int i = 0; i < 40; ++i) {
    // The last entry, i = 39, is IK39 with 39 * 7919 = 308841, so "value-308841/x", which
    // isReportText searches for. JSON lets a slash stand bare or escaped, and the check accepts
    // only the bare form.
    map.emplace_back("IK" + std::to_string(i), "value-" + std::to_string(i * 7919) + "/x");
  }
  r->dataMap = Value::dict(std::move(map));
  return r;
}

// resultStatus is a number, and decodeWithRapidJSON reads the result only when it is 1000;
// resultCode is the text "1000". The result's values are repeated in isReplyResult, so a change
// here needs the same change there.
const char* kReply =
    "{\"resultStatus\":1000,\"result\":{\"success\":true,\"resultCode\":\"1000\","
    "\"asdid\":\"a1b2c3d4e5f6a7b8c9d0e1f2\",\"token\":\"0123456789abcdef0123456789abcdef\","
    "\"currentTime\":\"1700000000000\",\"version\":\"3\",\"vkeySwitch\":\"100\","
    "\"bugTrackSwitch\":\"1\"}}";

// The report written by RapidJSON's Writer into the buffer (the timed loop
// below writes it inline, as it did before it was checked).
void writeWithRapidJSON(const BenchReport& r,
                        const std::vector<std::pair<std::string, Value>>& entries,
                        rapidjson::StringBuffer& buffer) {
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartArray();
  w.StartObject();
  // The table holds pointers into the report, so no Value is copied; the report has to outlive the
  // loop over it.
  const std::pair<const char*, const Value*> texts[] = {
      {"os", &r.os},           {"asdid", &r.asdid},
      {"token", &r.token},     {"dmidToken", &r.dmidToken},
      {"version", &r.version}, {"lastTime", &r.lastTime},
      {"extra", &r.extra}};
  for (const auto& [k, v] : texts) {
    w.Key(k);
    // The length is passed along, so RapidJSON doesn't have to search for the end of the text, as
    // it does for the literal keys above.
    w.String(v->str().data(), static_cast<rapidjson::SizeType>(v->str().size()));
  }
  w.Key("dataMap");
  w.StartObject();
  for (const auto& [k, v] : entries) {
    w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
    w.String(v.str().data(), static_cast<rapidjson::SizeType>(v.str().size()));
  }
  w.EndObject();
  w.EndObject();
  w.EndArray();
}

// The text both encoders must write: the report with its 40 map entries.
bool isReportText(const std::string& text) {
  auto r = makeReport();
  rapidjson::StringBuffer peer;
  writeWithRapidJSON(*r, r->dataMap.entries(), peer);
  // Comparing with RapidJSON's text finds any difference between the encoders, but not a mistake
  // they share. The two fixed pieces cover that for the escaped quotes and for the last map entry.
  // When the text checked is RapidJSON's own, those two pieces are what pin its content.
  return text == std::string(peer.GetString(), peer.GetSize()) &&
         text.find("\"extra\":\"iPhone14,2 \\\"Pro\\\"\"") != std::string::npos &&
         text.find("\"IK39\":\"value-308841/x\"") != std::string::npos;
}

void BM_Encode_ZRJsonEncoder(benchmark::State& state) {
  // The report is the single element of an array, which is why the RapidJSON side opens and closes
  // an array around its object. It is built before the loop, so making the model is not timed.
  Value params = Value::array({Value(makeReport())});
  if (!isReportText(ZRJsonEncoder().encodeObject(params))) {
    state.SkipWithError("ZRJsonEncoder wrote another text");
    return;
  }
  for (auto _ : state) {
    // A new encoder each round, as the other side makes a new buffer and writer each round; both
    // sides pay for their setup within the time.
    ZRJsonEncoder encoder;
    benchmark::DoNotOptimize(encoder.encodeObject(params).size());
  }
}
BENCHMARK(BM_Encode_ZRJsonEncoder);

void BM_Encode_RapidJSONWriter(benchmark::State& state) {
  auto r = makeReport();
  // Taken once before the loop, so the cost of entries() stays out of RapidJSON's time.
  auto entries = r->dataMap.entries();
  {
    rapidjson::StringBuffer check;
    writeWithRapidJSON(*r, entries, check);
    if (!isReportText(std::string(check.GetString(), check.GetSize()))) {
      state.SkipWithError("RapidJSON wrote another text");
      return;
    }
  }
  for (auto _ : state) {
    // A fresh buffer starts without storage, so its growth while the text is written is part of
    // each round.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // Only writeWithRapidJSON's output is checked, so these steps have to stay the same as its
    // steps for the check to speak for the timed code.
    w.StartArray();
    w.StartObject();
    const std::pair<const char*, const Value*> texts[] = {
        {"os", &r->os},           {"asdid", &r->asdid},
        {"token", &r->token},     {"dmidToken", &r->dmidToken},
        {"version", &r->version}, {"lastTime", &r->lastTime},
        {"extra", &r->extra}};
    for (const auto& [k, v] : texts) {
      w.Key(k);
      w.String(v->str().data(), static_cast<rapidjson::SizeType>(v->str().size()));
    }
    w.Key("dataMap");
    w.StartObject();
    for (const auto& [k, v] : entries) {
      w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
      w.String(v.str().data(), static_cast<rapidjson::SizeType>(v.str().size()));
    }
    w.EndObject();
    w.EndObject();
    w.EndArray();
    benchmark::DoNotOptimize(buffer.GetSize());
  }
}
BENCHMARK(BM_Encode_RapidJSONWriter);

// The result members of kReply.
bool isReplyResult(const BenchResult* out) {
  // The pointer is tested first, so a decode that gave no BenchResult counts as a wrong result and
  // is not dereferenced.
  return out && out->success && out->resultCode == Value("1000") &&
         out->asdid == Value("a1b2c3d4e5f6a7b8c9d0e1f2") &&
         out->token == Value("0123456789abcdef0123456789abcdef") &&
         out->currentTime == Value("1700000000000") && out->version == Value("3") &&
         out->vkeySwitch == Value("100") && out->bugTrackSwitch == Value("1");
}

void BM_Decode_ZRRpcReply(benchmark::State& state) {
  std::string text = kReply;
  // The same reply as bytes; parseEnvelope is given both this and the text.
  os::Data body(text.begin(), text.end());
  auto response = os::net::HTTPURLResponse::make(os::URL::parse("http://127.0.0.1/mgw.htm"), 200,
                                                 os::net::HTTPHeaderFields());
  std::optional<std::string> replyText = text;
  // The three steps share one error variable. If it is set once they have run, the answer is an
  // empty Value instead of what was decoded, so the check before the loop sees the failure.
  auto decode = [&] {
    os::ErrorPtr error;
    Value envelope = ZRRpcReply::parseEnvelope(response, replyText, body, &error);
    Value result = ZRRpcReply::resultOfEnvelope(envelope, &error);
    Value decoded =
        ZRRpcReply::decodeResult(result, "@\"BenchResult\"", nullptr, replyText, &error);
    return error ? Value() : decoded;
  };
  // The temporaries made in this condition live until it has been evaluated, so the raw pointer
  // stays valid inside isReplyResult.
  if (!isReplyResult(decode().objectAs<BenchResult>().get())) {
    state.SkipWithError("ZRRpcReply decoded another result");
    return;
  }
  for (auto _ : state) {
    // The input is the one that passed the check above, so the model is read here without another
    // null test.
    Value decoded = decode();
    benchmark::DoNotOptimize(decoded.objectAs<BenchResult>()->success);
  }
}
BENCHMARK(BM_Decode_ZRRpcReply);

// The reply read into the model the way a RapidJSON user would.
void decodeWithRapidJSON(const std::string& text, BenchResult& out) {
  // The document is local, so allocating and freeing its tree is part of every timed call.
  rapidjson::Document d;
  d.Parse(text.data(), text.size());
  // After a failed parse the new document is still null, not an object, and `out` is left as it
  // was. The member reads rely on the reply's known shape: RapidJSON's operator[] and typed
  // getters assert the member and its type and report no error.
  if (d.IsObject() && d["resultStatus"].GetInt() == 1000) {
    const auto& r = d["result"];
    out.success = r["success"].GetBool();
    out.resultCode = r["resultCode"].GetString();
    out.asdid = r["asdid"].GetString();
    out.token = r["token"].GetString();
    out.currentTime = r["currentTime"].GetString();
    out.version = r["version"].GetString();
    out.vkeySwitch = r["vkeySwitch"].GetString();
    out.bugTrackSwitch = r["bugTrackSwitch"].GetString();
  }
}

void BM_Decode_RapidJSONDocument(benchmark::State& state) {
  std::string text = kReply;
  {
    BenchResult check;
    decodeWithRapidJSON(text, check);
    if (!isReplyResult(&check)) {
      state.SkipWithError("RapidJSON decoded another result");
      return;
    }
  }
  for (auto _ : state) {
    // A new model each round, so constructing and releasing its members counts in the time.
    BenchResult out;
    decodeWithRapidJSON(text, out);
    benchmark::DoNotOptimize(out.success);
  }
}
BENCHMARK(BM_Decode_RapidJSONDocument);

}  // namespace

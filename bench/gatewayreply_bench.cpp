// Decoding a 64 KiB cashier reply frame (3DES under the request key, gzip,
// JSON) by the gateway client (APayProcessor::processRepData) beside the same
// work done by calling mbed TLS, zlib and RapidJSON's DOM (UTF-8 validated)
// directly, in one run. Target: the client within 1.2x of the direct calls.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mbedtls/des.h>
#include <rapidjson/document.h>
#include <zlib.h>

#include <string>

#include "os/foundation/JSONSerialization.h"
#include "paysdk/APayProcessor.h"
#include "tests/servers/GatewayCryptoKit.h"

namespace {

constexpr const char* kKey = "0123456789abcdefghijklmn";

// Each iteration of either side allocates and frees a few hundred KiB. With
// the heap's default trim threshold, whether those frees hand the top of the
// heap back to the system (and the next iteration faults it in again, on
// this machine about as costly as the work measured) depends on what the
// benchmark run before left where: a side's time changed by half with the
// order of the repetitions. Keeping freed memory in the heap measures both
// sides' own work, in either order.
const bool kHeapKeepsFreedMemory = mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024) == 1;

struct Fixture {
  std::string json;
  os::Data frame;
  std::size_t protoLength = 0;
  Fixture() {
    json = "{\"form\":{\"onload\":{\"name\":\"loc:openweb('https://h/c','t')\"}},\"rows\":[";
    for (int i = 0; json.size() < 64 * 1024; ++i) {
      if (i) json += ",";
      json += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i * 7919) +
              "\",\"memo\":\"" + std::string(static_cast<std::size_t>(i % 23 + 8), 'a' + i % 26) +
              "\"}";
    }
    json += "]}";
    const std::string proto = "{\"data\":{}}";
    protoLength = proto.size();
    frame = GatewayCryptoKit::replyFrame(proto, json, kKey, true);
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

APTaskInfoData info() {
  APTaskInfoData data;
  for (std::size_t i = 0; i < APTaskInfoData::kKeyLength; ++i) {
    data.bytes[i] = static_cast<std::uint8_t>(kKey[i]);
  }
  return data;
}

// The rows the reply carries, as the fixture wrote them.
std::size_t rowCount() {
  static const std::size_t rows = [] {
    std::size_t n = 0;
    const std::string& json = fixture().json;
    for (std::size_t at = json.find("{\"id\":"); at != std::string::npos;
         at = json.find("{\"id\":", at + 1)) {
      ++n;
    }
    return n;
  }();
  return rows;
}

void BM_ProcessorDecodesFrame(benchmark::State& state) {
  if (!kHeapKeepsFreedMemory) state.SkipWithError("the heap's trim threshold was not set");
  const os::Value body(fixture().frame);
  const APTaskInfoData key = info();
  {
    const os::Value reply = APayProcessor::processRepData(body, kAPZipTypeGzip, key, true);
    if (reply["rows"].count() != rowCount() ||
        reply["form"]["onload"]["name"].str() != "loc:openweb('https://h/c','t')") {
      state.SkipWithError("the reply differs from the fixture");
    }
  }
  for (auto _ : state) {
    os::Value reply = APayProcessor::processRepData(body, kAPZipTypeGzip, key, true);
    if (!reply.isDict()) state.SkipWithError("no reply");
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fixture().frame.size()));
}

void BM_DirectMbedTLSZlibJSON(benchmark::State& state) {
  const os::Data& frame = fixture().frame;
  const std::size_t at = 5 + fixture().protoLength;
  const std::size_t n = std::stoul(std::string(frame.begin() + at, frame.begin() + at + 5));
  const std::uint8_t* cipher = frame.data() + at + 5;
  bool checked = false;
  for (auto _ : state) {
    mbedtls_des3_context des;
    mbedtls_des3_init(&des);
    mbedtls_des3_set3key_dec(&des, reinterpret_cast<const unsigned char*>(kKey));
    os::Data plain(n);
    for (std::size_t i = 0; i < n; i += 8) {
      mbedtls_des3_crypt_ecb(&des, cipher + i, plain.data() + i);
    }
    mbedtls_des3_free(&des);
    plain.resize(n - plain.back());

    z_stream z{};
    inflateInit2(&z, 47);
    os::Data out(fixture().json.size() + 1024);
    z.next_in = plain.data();
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate");
    out.resize(z.total_out);
    inflateEnd(&z);

    rapidjson::Document reply;
    reply.Parse<rapidjson::kParseValidateEncodingFlag>(reinterpret_cast<const char*>(out.data()),
                                                       out.size());
    if (reply.HasParseError() || !reply.IsObject()) state.SkipWithError("no reply");
    if (!checked) {
      checked = true;
      if (!reply.HasMember("rows") || reply["rows"].Size() != rowCount()) {
        state.SkipWithError("the reply differs from the fixture");
      }
    }
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}

// The JSON step alone, for the split of the pair above: the platform's JSON
// reader building the reply's value tree beside RapidJSON's DOM.
void BM_ReplyJSON_JSONSerialization(benchmark::State& state) {
  const os::Data json = os::dataFromString(fixture().json);
  for (auto _ : state) {
    os::Value reply = os::foundation::JSONSerialization::JSONObjectWithData(
        json, os::foundation::kJSONReadingMutableContainers);
    if (reply["rows"].count() != rowCount()) state.SkipWithError("no reply");
    benchmark::DoNotOptimize(reply);
  }
}

void BM_ReplyJSON_RapidJSON(benchmark::State& state) {
  const std::string& json = fixture().json;
  for (auto _ : state) {
    rapidjson::Document reply;
    reply.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
    if (reply.HasParseError() || reply["rows"].Size() != rowCount()) {
      state.SkipWithError("no reply");
    }
    benchmark::DoNotOptimize(reply);
  }
}

}  // namespace

BENCHMARK(BM_ProcessorDecodesFrame);
BENCHMARK(BM_DirectMbedTLSZlibJSON);
BENCHMARK(BM_ReplyJSON_JSONSerialization);
BENCHMARK(BM_ReplyJSON_RapidJSON);

// Decoding a 64 KiB cashier reply frame (3DES under the request key, gzip,
// JSON) by the gateway client (APayProcessor::processRepData) beside the same
// work done by calling mbed TLS, zlib and RapidJSON's DOM (UTF-8 validated)
// directly, in one run. Target: the client within 1.2x of the direct calls.
// And the largest reply the bounds let through, a route name of tid updates:
// the main thread's part of it (target: under 10 ms) and the worker's.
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

// The largest reply the bounds let through, as a route name: a pay reply
// whose ciphertext stays within its five-digit length field and whose JSON
// inflates to just under kAPMaxInflatedLength, the whole of it a route name
// of tid updates (some 316,000; the same piece again and again, so gzip
// packs it into some 48 KB). The client reads a reply (deciphers, inflates,
// parses) on a worker, then the main thread takes it: the route name read
// (and refused at its second update) and the reply's writes made (none: a
// refused name carries none). Target: the main thread's part under 10 ms.
// The worker's part beside it, for reference.
struct LargestRouteReply {
  std::size_t pieces = 0;
  std::size_t nameLength = 0;
  std::size_t jsonLength = 0;
  os::Data frame;
  os::Value reply;  // as the worker reads it
  LargestRouteReply() {
    const std::string piece = "js://update('x','T0000000001','clientkey0000000001')";
    const std::string head = "{\"form\":{\"onload\":{\"name\":\"";
    const std::string tail = "\"}}}";
    std::string json = head;
    while (json.size() + 1 + piece.size() + tail.size() < kAPMaxInflatedLength) {
      if (pieces++ > 0) json += ';';
      json += piece;
    }
    nameLength = json.size() - head.size();
    json += tail;
    jsonLength = json.size();
    frame = GatewayCryptoKit::replyFrame("{\"data\":{}}", json, kKey, true);
    reply = APayProcessor::processRepData(os::Value(frame), kAPZipTypeGzip, info(), false);
  }
  // Empty when the frame is within the bounds and reads back whole.
  std::string problem() const {
    if (frame.size() > 5 + 11 + 5 + 99999) return "the frame is past the bounds";
    if (reply["form"]["onload"]["name"].str().size() != nameLength) return "the reply differs";
    return "";
  }
};

const LargestRouteReply& largestRouteReply() {
  static const LargestRouteReply r;
  return r;
}

// The main thread's part for a pay reply: its route command (nil) and its
// writes; true when the name was refused and nothing is to be written.
bool takeReply(const os::Value& reply) {
  APayProcessor::DeviceWrites writes;
  const os::Value command = APayProcessor::processDataWithJson(reply, writes);
  writes.write();
  return command.isNil() && !writes.tid && !writes.clientKey && !writes.endCode;
}

void BM_ProcessorTakesLargestRouteNameReply(benchmark::State& state) {
  const LargestRouteReply& r = largestRouteReply();
  if (!r.problem().empty()) state.SkipWithError(r.problem().c_str());
  if (!takeReply(r.reply)) state.SkipWithError("the route name was not refused whole");
  for (auto _ : state) {
    benchmark::DoNotOptimize(takeReply(r.reply));
  }
  state.counters["pieces"] = static_cast<double>(r.pieces);
  state.counters["frame_bytes"] = static_cast<double>(r.frame.size());
  state.counters["json_bytes"] = static_cast<double>(r.jsonLength);
}

void BM_ProcessorReadsLargestRouteNameReply(benchmark::State& state) {
  const LargestRouteReply& r = largestRouteReply();
  if (!r.problem().empty()) state.SkipWithError(r.problem().c_str());
  const os::Value body(r.frame);
  const APTaskInfoData key = info();
  for (auto _ : state) {
    os::Value reply = APayProcessor::processRepData(body, kAPZipTypeGzip, key, false);
    if (!reply.isDict()) state.SkipWithError("no reply");
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(r.jsonLength));
}

}  // namespace

BENCHMARK(BM_ProcessorDecodesFrame);
BENCHMARK(BM_DirectMbedTLSZlibJSON);
BENCHMARK(BM_ReplyJSON_JSONSerialization);
BENCHMARK(BM_ReplyJSON_RapidJSON);
BENCHMARK(BM_ProcessorTakesLargestRouteNameReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessorReadsLargestRouteNameReply)->Unit(benchmark::kMillisecond);

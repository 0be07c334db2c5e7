// The scrambled body codec against zlib alone: codingJSON and decodingJSON
// of three JSON payloads (200 B, 10 KB, 1 MB) side by side with compress2
// and uncompress on the same bytes the codec deflates and inflates (the
// scrambled text), at zlib's default level. Throughput is in JSON bytes per
// second; the codec aims at 0.8x of zlib's in each direction.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

#include "os/base/Strings.h"
#include "os/foundation/JSONSerialization.h"
#include "platform/net/DecodeGzipBase64.h"
#include "platform/net/rozLFCGzipUtillity.h"

namespace {

// A reply-shaped JSON text of about `size` bytes.
std::string payload(std::size_t size) {
  std::string json = "{\"code\":1,\"msg\":\"\xe6\x88\x90\xe5\x8a\x9f\",\"data\":[";
  for (int i = 0; json.size() + 80 < size; ++i) {
    if (i) json += ",";
    json += "{\"id\":" + std::to_string(100000 + i) + ",\"name\":\"coupon " + std::to_string(i) +
            "\",\"money\":\"" + std::to_string(i % 97) +
            ".00\",\"state\":" + std::to_string(i % 3) + "}";
  }
  return json + "]}";
}

const std::size_t kSizes[] = {200, 10 * 1024, 1024 * 1024};

os::Value object(std::size_t size) {
  return os::foundation::JSONSerialization::JSONObjectWithData(os::dataFromString(payload(size)));
}

void BM_CodecEncode(benchmark::State& state) {
  const os::Value value = object(kSizes[state.range(0)]);
  const std::size_t bytes = payload(kSizes[state.range(0)]).size();
  for (auto _ : state) benchmark::DoNotOptimize(DecodeGzipBase64::codingJSON(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ZlibCompress(benchmark::State& state) {
  const std::size_t bytes = payload(kSizes[state.range(0)]).size();
  // The text the codec deflates.
  const os::Data text = *rozLFCGzipUtillity::uncompressZippedData(
      DecodeGzipBase64::codingJSON(object(kSizes[state.range(0)])));
  os::Data out(compressBound(text.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(out.data(), &size, text.data(), text.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A reply as the server sends it: Base64 on one line.
os::Data reply(std::size_t size) {
  const os::Value value = object(size);
  const std::string base64 = [&] {
    auto json = os::foundation::JSONSerialization::dataWithJSONObject(value);
    std::string text(json->begin(), json->end());
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
      unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                   (static_cast<unsigned char>(text[i + 1]) << 8) |
                   static_cast<unsigned char>(text[i + 2]);
      for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    if (i < text.size()) {
      unsigned v = static_cast<unsigned char>(text[i]) << 16;
      if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
      out += alphabet[(v >> 18) & 63];
      out += alphabet[(v >> 12) & 63];
      out += i + 1 < text.size() ? alphabet[(v >> 6) & 63] : '=';
      out += '=';
    }
    return out;
  }();
  const os::Value table = DecodeGzipBase64::getArray();
  std::string scrambled = "x";
  for (std::size_t k = 0; k < base64.size(); ++k) {
    if (k) scrambled += "_";
    const std::u16string key = os::toUTF16(table[k % 64].str());
    scrambled += std::to_string(static_cast<int>(base64[k]) + key[0]);
  }
  scrambled += "y";
  return *rozLFCGzipUtillity::gzipData(os::dataFromString(scrambled));
}

void BM_CodecDecode(benchmark::State& state) {
  const std::size_t bytes = payload(kSizes[state.range(0)]).size();
  const os::Data body = reply(kSizes[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeGzipBase64::decodingJSON(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ZlibUncompress(benchmark::State& state) {
  const std::size_t bytes = payload(kSizes[state.range(0)]).size();
  const os::Data body = reply(kSizes[state.range(0)]);
  const os::Data text = *rozLFCGzipUtillity::uncompressZippedData(body);
  uLongf bound = compressBound(text.size());
  os::Data compressed(bound);
  compress2(compressed.data(), &bound, text.data(), text.size(), Z_DEFAULT_COMPRESSION);
  compressed.resize(bound);
  os::Data out(text.size());
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, compressed.data(), compressed.size());
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_CodecEncode)->DenseRange(0, 2);
BENCHMARK(BM_ZlibCompress)->DenseRange(0, 2);
BENCHMARK(BM_CodecDecode)->DenseRange(0, 2);
BENCHMARK(BM_ZlibUncompress)->DenseRange(0, 2);

}  // namespace

// The scrambled body codec (DecodeGzipBase64) beside a peer that does the
// same steps by calling the libraries directly, in one run, on three JSON
// payloads (200 B, 10 KB, 1 MB):
//   encode  RapidJSON's Writer, mbed TLS Base64 (broken into 64-character
//           lines), a plain loop adding the key table and writing the
//           numbers, zlib deflate (gzip wrapper, default level);
//   decode  zlib inflate, a plain loop over the numbers and the key table,
//           a plain table-driven Base64 decode (the body is no secret, so an
//           ordinary decoder rather than mbed TLS's constant-time one),
//           RapidJSON's DOM (UTF-8 validated).
// Target: the codec within 1.3x of the peer in each direction. zlib's
// compress2 and uncompress alone on the same bytes are kept for reference.
// Throughput is in JSON bytes per second.
#include <benchmark/benchmark.h>
#include <mbedtls/base64.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zlib.h>

#include <array>
#include <charconv>
#include <cstdint>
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

using KeyCodes = std::array<std::uint16_t, 64>;

// The peer's copy of the key table.
const KeyCodes& keyCodes() {
  static const KeyCodes codes = [] {
    const os::Value table = DecodeGzipBase64::getArray();
    KeyCodes result{};
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = os::toUTF16(table[i].str())[0];
    return result;
  }();
  return codes;
}

std::string inflateAll(const os::Data& body) {
  auto plain = rozLFCGzipUtillity::uncompressZippedData(body);
  return plain ? os::stringFromData(*plain) : std::string();
}

// --- the peer -------------------------------------------------------------------------

// RapidJSON's text of a document, Base64 in 64-character lines, the numbers
// between "x" and "y", deflated with the gzip wrapper.
bool peerEncode(const rapidjson::Document& document, std::string& base64, std::string& text,
                std::string& body) {
  rapidjson::StringBuffer json;
  rapidjson::Writer<rapidjson::StringBuffer> writer(json);
  if (!document.Accept(writer)) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(json.GetString());
  std::size_t length = 0;
  mbedtls_base64_encode(nullptr, 0, &length, bytes, json.GetSize());
  base64.resize(length);
  if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(base64.data()), base64.size(), &length,
                            bytes, json.GetSize()) != 0) {
    return false;
  }
  base64.resize(length);
  // CR LF after every 64 characters but the last: each takes a number and a
  // key position like any other character.
  const KeyCodes& key = keyCodes();
  text.resize(length / 64 * 2 * 6 + length * 6 + 2);
  char* out = text.data();
  char* const end = text.data() + text.size();
  *out++ = 'x';
  std::size_t index = 0;
  auto put = [&](unsigned char c) {
    if (index != 0) *out++ = '_';
    out = std::to_chars(out, end, static_cast<int>(c) + key[index % 64]).ptr;
    ++index;
  };
  for (std::size_t i = 0; i < length; ++i) {
    if (i != 0 && i % 64 == 0) {
      put('\r');
      put('\n');
    }
    put(static_cast<unsigned char>(base64[i]));
  }
  *out++ = 'y';
  text.resize(static_cast<std::size_t>(out - text.data()));

  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  body.resize(deflateBound(&z, text.size()));
  z.next_in = reinterpret_cast<Bytef*>(text.data());
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(body.data());
  z.avail_out = static_cast<uInt>(body.size());
  const int rc = deflate(&z, Z_FINISH);
  body.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

// An ordinary Base64 decode (standard alphabet, '=' padding, no line breaks:
// the peer's text has none), called once; false on a character outside the
// alphabet or a length that is not a multiple of four.
bool plainBase64Decode(const std::string& in, std::string& out) {
  static const std::array<std::int8_t, 256> values = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
      t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
  }();
  if (in.size() % 4 != 0) return false;
  std::size_t padding = 0;
  if (!in.empty() && in.back() == '=') padding = in[in.size() - 2] == '=' ? 2 : 1;
  out.resize(in.size() / 4 * 3 - padding);
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  char* o = out.data();
  const std::size_t whole = (in.size() - (padding ? 4 : 0)) / 4;
  for (std::size_t i = 0; i < whole; ++i, p += 4) {
    const int a = values[p[0]], b = values[p[1]], c = values[p[2]], d = values[p[3]];
    if ((a | b | c | d) < 0) return false;
    const std::uint32_t n = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
    *o++ = static_cast<char>(n >> 16);
    *o++ = static_cast<char>(n >> 8);
    *o++ = static_cast<char>(n);
  }
  if (padding) {
    const int a = values[p[0]], b = values[p[1]];
    const int c = padding == 1 ? values[p[2]] : 0;
    if ((a | b | c) < 0) return false;
    const std::uint32_t n = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6);
    *o++ = static_cast<char>(n >> 16);
    if (padding == 1) *o++ = static_cast<char>(n >> 8);
  }
  return true;
}

// Inflates a gzip body (its trailer sizes the buffer), takes the numbers
// between the wrapper characters back to Base64 and parses the JSON.
bool peerDecode(const os::Data& body, std::string& text, std::string& base64, std::string& json,
                rapidjson::Document& document) {
  if (body.size() < 18) return false;
  const std::uint8_t* trailer = body.data() + body.size() - 4;
  text.resize((trailer[0] | trailer[1] << 8 | trailer[2] << 16 |
               static_cast<std::uint32_t>(trailer[3]) << 24) +
              1u);
  z_stream z{};
  if (inflateInit2(&z, 47) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(body.data());
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(text.data());
  z.avail_out = static_cast<uInt>(text.size());
  const int rc = inflate(&z, Z_FINISH);
  text.resize(z.total_out);
  inflateEnd(&z);
  if (rc != Z_STREAM_END || text.size() < 2) return false;

  const KeyCodes& key = keyCodes();
  base64.clear();
  base64.reserve(text.size() / 2);
  const char* p = text.data() + 1;
  const char* const end = text.data() + text.size() - 1;
  for (std::size_t index = 0;; ++index) {
    unsigned number = 0;
    for (; p != end && *p != '_'; ++p) number = number * 10 + static_cast<unsigned>(*p - '0');
    base64.push_back(static_cast<char>(number - key[index % 64]));
    if (p == end) break;
    ++p;
  }

  if (!plainBase64Decode(base64, json)) return false;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
  return !document.HasParseError() && document.IsObject();
}

// --- encode -------------------------------------------------------------------------------

void BM_CodecEncode(benchmark::State& state) {
  const std::string json = payload(kSizes[state.range(0)]);
  const os::Value value = object(kSizes[state.range(0)]);
  // Checked once: the body carries the JSON text, scrambled as the peer's is.
  {
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    std::string base64, text, body;
    const auto coded = DecodeGzipBase64::codingJSON(value);
    if (!coded || !peerEncode(document, base64, text, body) || inflateAll(*coded) != text) {
      state.SkipWithError("the codec's body differs from the peer's");
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(DecodeGzipBase64::codingJSON(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

void BM_DirectEncode(benchmark::State& state) {
  const std::string json = payload(kSizes[state.range(0)]);
  rapidjson::Document document;
  document.Parse(json.data(), json.size());
  std::string base64, text, body;
  if (!peerEncode(document, base64, text, body) || inflateAll(os::dataFromString(body)) != text) {
    state.SkipWithError("the peer's body does not inflate to its text");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(peerEncode(document, base64, text, body));
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

void BM_ZlibCompress(benchmark::State& state) {
  const std::size_t bytes = payload(kSizes[state.range(0)]).size();
  // The text the codec deflates.
  const os::Data text = *rozLFCGzipUtillity::uncompressZippedData(
      DecodeGzipBase64::codingJSON(object(kSizes[state.range(0)])));
  os::Data out(compressBound(text.size()));
  uLongf checked = out.size();
  if (compress2(out.data(), &checked, text.data(), text.size(), Z_DEFAULT_COMPRESSION) != Z_OK) {
    state.SkipWithError("compress2");
  }
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(out.data(), &size, text.data(), text.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// --- decode -------------------------------------------------------------------------------

// A reply as the server sends it: Base64 on one line.
os::Data reply(std::size_t size) {
  const std::string json = payload(size);
  std::size_t length = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(json.data());
  mbedtls_base64_encode(nullptr, 0, &length, bytes, json.size());
  std::string base64(length, '\0');
  mbedtls_base64_encode(reinterpret_cast<unsigned char*>(base64.data()), base64.size(), &length,
                        bytes, json.size());
  base64.resize(length);
  std::string scrambled = "x";
  for (std::size_t k = 0; k < base64.size(); ++k) {
    if (k) scrambled += "_";
    scrambled += std::to_string(static_cast<int>(base64[k]) + keyCodes()[k % 64]);
  }
  scrambled += "y";
  return *rozLFCGzipUtillity::gzipData(os::dataFromString(scrambled));
}

void BM_CodecDecode(benchmark::State& state) {
  const std::size_t bytes = payload(kSizes[state.range(0)]).size();
  const os::Data body = reply(kSizes[state.range(0)]);
  if (DecodeGzipBase64::decodingJSON(body) != object(kSizes[state.range(0)])) {
    state.SkipWithError("the codec decodes another object");
  }
  for (auto _ : state) benchmark::DoNotOptimize(DecodeGzipBase64::decodingJSON(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_DirectDecode(benchmark::State& state) {
  const std::string json = payload(kSizes[state.range(0)]);
  const os::Data body = reply(kSizes[state.range(0)]);
  std::string text, base64, decoded;
  {
    rapidjson::Document document;
    rapidjson::StringBuffer written;
    rapidjson::Writer<rapidjson::StringBuffer> writer(written);
    if (!peerDecode(body, text, base64, decoded, document) || !document.Accept(writer) ||
        json != written.GetString()) {
      state.SkipWithError("the peer decodes another object");
    }
  }
  for (auto _ : state) {
    rapidjson::Document document;
    benchmark::DoNotOptimize(peerDecode(body, text, base64, decoded, document));
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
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
  uLongf checked = out.size();
  if (uncompress(out.data(), &checked, compressed.data(), compressed.size()) != Z_OK ||
      out != text) {
    state.SkipWithError("uncompress");
  }
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, compressed.data(), compressed.size());
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_CodecEncode)->DenseRange(0, 2);
BENCHMARK(BM_DirectEncode)->DenseRange(0, 2);
BENCHMARK(BM_ZlibCompress)->DenseRange(0, 2);
BENCHMARK(BM_CodecDecode)->DenseRange(0, 2);
BENCHMARK(BM_DirectDecode)->DenseRange(0, 2);
BENCHMARK(BM_ZlibUncompress)->DenseRange(0, 2);

}  // namespace

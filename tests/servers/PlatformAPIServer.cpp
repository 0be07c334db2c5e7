#include "tests/servers/PlatformAPIServer.h"

#include <zlib.h>

#include <cstdint>
#include <string>

#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/foundation/JSONSerialization.h"
#include "platform/net/DecodeGzipBase64Key.h"

namespace {

const std::vector<std::uint16_t>& keyTable() {
  using namespace DecodeGzipBase64Key;
  static const std::vector<std::uint16_t> table = [] {
    const char* entries[] = {k00, k01, k02, k03, k04, k05, k06, k07, k08, k09, k10, k11, k12,
                             k13, k14, k15, k16, k17, k18, k19, k20, k21, k22, k23, k24, k25,
                             k26, k27, k28, k29, k30, k31, k32, k33, k34, k35, k36, k37, k38,
                             k39, k40, k41, k42, k43, k44, k45, k46, k47, k48, k49, k50, k51,
                             k52, k53, k54, k55, k56, k57, k58, k59, k60, k61, k62, k63};
    std::vector<std::uint16_t> codes;
    for (const char* entry : entries) codes.push_back(os::toUTF16(entry).at(0));
    return codes;
  }();
  return table;
}

std::string scramble(const std::string& base64) {
  const auto& key = keyTable();
  std::string text = "x";
  for (std::size_t i = 0; i < base64.size(); ++i) {
    if (i) text += '_';
    text += std::to_string(static_cast<unsigned char>(base64[i]) + key[i % key.size()]);
  }
  return text + "y";
}

bool isScrambledRequest(const os::testing::HttpRequestRecord& request) {
  std::string type = request.header("Content-Type");
  return type.rfind("text/html", 0) == 0;
}

}  // namespace

PlatformAPIServer::~PlatformAPIServer() {
  {
    std::lock_guard<std::mutex> lock(holdMutex_);
    stopping_ = true;
  }
  holdChanged_.notify_all();
  stop();
}

std::string PlatformAPIServer::Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return value;
    }
  }
  return "";
}

std::string PlatformAPIServer::hostURL() const {
  std::string base = baseURL();
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string PlatformAPIServer::apiBaseURL() const { return baseURL() + kBasePath; }

std::string PlatformAPIServer::route(std::string_view apiPath) {
  return std::string(kBasePath) + std::string(apiPath);
}

void PlatformAPIServer::hold(std::string_view apiPath) {
  std::lock_guard<std::mutex> lock(holdMutex_);
  held_.insert(std::string(apiPath));
}

void PlatformAPIServer::release(std::string_view apiPath) {
  {
    std::lock_guard<std::mutex> lock(holdMutex_);
    held_.erase(std::string(apiPath));
  }
  holdChanged_.notify_all();
}

std::vector<PlatformAPIServer::Request> PlatformAPIServer::apiRequests() const {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  return records_;
}

std::vector<PlatformAPIServer::Request> PlatformAPIServer::apiRequestsTo(
    std::string_view apiPath) const {
  std::vector<Request> matching;
  for (auto& request : apiRequests()) {
    if (request.path == apiPath) matching.push_back(request);
  }
  return matching;
}

std::size_t PlatformAPIServer::apiRequestCount(std::string_view apiPath) const {
  return apiRequestsTo(apiPath).size();
}

std::string PlatformAPIServer::gunzip(std::string_view body) {
  if (body.empty()) return "";
  z_stream stream{};
  if (inflateInit2(&stream, 47) != Z_OK) return "";
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  std::string out;
  char buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? out : "";
}

std::string PlatformAPIServer::encodeScrambled(const os::Value& object) {
  return os::testing::gzip(scramble(os::crypto::base64Encode(jsonText(object))));
}

std::string PlatformAPIServer::encodeScrambledRequest(const os::Value& object) {
  os::crypto::Base64EncodeOptions options;
  options.lineLength = 64;
  return os::testing::gzip(scramble(os::crypto::base64Encode(jsonText(object), options)));
}

os::Value PlatformAPIServer::decodeScrambled(std::string_view body) {
  const std::string text = gunzip(body);
  if (text.size() < 2 || text.front() != 'x' || text.back() != 'y') return os::Value();
  const auto& key = keyTable();
  std::string base64;
  std::size_t index = 0;
  std::size_t start = 1;
  const std::size_t end = text.size() - 1;
  while (start <= end) {
    std::size_t stop = text.find('_', start);
    if (stop == std::string::npos || stop > end) stop = end;
    const std::string part = text.substr(start, stop - start);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
        part.size() > 7) {
      return os::Value();
    }
    const long value = std::stol(part) - key[index % key.size()];
    if (value < 0 || value > 127) return os::Value();
    base64 += static_cast<char>(value);
    ++index;
    start = stop + 1;
  }
  os::crypto::Base64DecodeOptions options;
  options.skip = os::crypto::Base64Skip::WhiteSpace;
  auto json = os::crypto::base64Decode(base64, options);
  if (!json) return os::Value();
  return os::foundation::JSONSerialization::JSONObjectWithData(json.value());
}

std::optional<ScriptedJSONServer::Reply> PlatformAPIServer::defaultReply(
    const std::string&, const os::testing::HttpRequestRecord&) {
  return std::nullopt;
}

os::testing::HttpResponse PlatformAPIServer::render(const Reply& reply,
                                                    const os::testing::HttpRequestRecord& request) {
  const std::string path = normalizedPath(request.path);
  const bool api = path.rfind(kBasePath, 0) == 0;
  const std::string apiPath = api ? path.substr(std::string(kBasePath).size()) : path;
  Request record;
  record.method = request.method;
  record.path = apiPath;
  record.headers = request.headers;
  const bool scrambled = isScrambledRequest(request);
  if (scrambled) {
    record.parameters = decodeScrambled(request.body);
    record.format = record.parameters.isNil() ? Format::Undecodable : Format::Scrambled;
  } else {
    std::vector<std::pair<std::string, os::Value>> fields;
    for (const auto& [name, value] : request.form) fields.emplace_back(name, os::Value(value));
    record.parameters = os::Value::dict(std::move(fields));
    record.format = Format::Form;
  }
  {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    records_.push_back(record);
  }
  {
    std::unique_lock<std::mutex> lock(holdMutex_);
    holdChanged_.wait(lock, [&] { return stopping_ || !held_.count(apiPath); });
  }
  if (!reply.json.isNil() && scrambled) {
    return os::testing::HttpResponse(reply.status, encodeScrambled(reply.json),
                                     reply.contentType.empty() ? "text/html" : reply.contentType);
  }
  return ScriptedJSONServer::render(reply, request);
}

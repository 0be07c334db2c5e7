// A response head from arbitrary bytes, read line by line as the transport
// reads curl's header lines ("HTTP/1.1 200 OK", then "Name: value"), into
// os::net::HTTPHeaderFields and an HTTPURLResponse: lookups ignore case and
// find every field added, the dictionary form reads back the same, and the
// response's MIME type, text encoding and length come out well-formed.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "os/base/Strings.h"
#include "os/net/HTTPHeaderFields.h"
#include "os/net/HTTPURLResponse.h"

using os::net::HTTPHeaderFields;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  HTTPHeaderFields fields;
  std::vector<std::string> names;
  int status = 0;
  std::string version = "HTTP/1.1";
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      std::size_t space = line.find(' ');
      version = std::string(line.substr(0, space));
      status = space == std::string_view::npos
                   ? 0
                   : static_cast<int>(
                         std::strtol(std::string(line.substr(space + 1)).c_str(), nullptr, 10));
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = os::trimASCIIWhitespace(line.substr(0, colon));
    std::string value = os::trimASCIIWhitespace(line.substr(colon + 1));
    std::optional<std::string> before = fields.value(name);
    fields.add(name, value, ", ");
    std::optional<std::string> after = fields.value(name);
    FUZZ_CHECK(after && *after == (before ? *before + ", " + value : value));
    names.push_back(std::move(name));
  }

  // Every name is found in any case; the dictionary form reads back the same.
  FUZZ_CHECK(fields.count() <= names.size());
  for (const auto& name : names) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    FUZZ_CHECK(fields.contains(name) && fields.value(upper) == fields.value(name));
  }
  FUZZ_CHECK(HTTPHeaderFields::fromValue(fields.toValue()) == fields);

  auto response = os::net::HTTPURLResponse::make(os::URL::parse("https://example.com/file.txt"),
                                                 status, fields, version);
  const std::string& mime = response->MIMEType();
  FUZZ_CHECK(mime.find(';') == std::string::npos && mime == os::lowercaseASCII(mime));
  FUZZ_CHECK(mime == os::trimASCIIWhitespace(mime));
  FUZZ_CHECK(response->expectedContentLength() >= -1);
  (void)response->textEncodingName();
  (void)response->description();
  (void)response->suggestedFilename();
  (void)os::net::HTTPURLResponse::localizedStringForStatusCode(status);

  // Removing a field removes it in any case.
  if (!names.empty()) {
    HTTPHeaderFields copy = fields;
    copy.remove(os::lowercaseASCII(names.front()));
    FUZZ_CHECK(!copy.contains(names.front()) && copy.count() == fields.count() - 1);
  }
  return 0;
}

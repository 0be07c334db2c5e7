// os::URL on arbitrary text. Input: a URL, optionally a newline and a
// reference to resolve against it. A URL that parses keeps its text, and its
// parts put together parse again; a reference resolved against it, a path
// component appended to it and a file URL made from the text all parse again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "os/base/URL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string_view text = input.substr(0, newline);
  std::string_view reference =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  os::URLPtr url = os::URL::parse(text);
  if (url) {
    FUZZ_CHECK(url->absoluteString() == text);
    // Every part reads without trouble.
    (void)url->scheme();
    (void)url->host();
    (void)url->port();
    (void)url->user();
    (void)url->password();
    (void)url->path();
    (void)url->query();
    (void)url->fragment();
    (void)url->hasQuery();
    (void)url->pathExtension();
    (void)url->lastPathComponent();
    (void)url->isFileURL();
    if (auto port = url->port()) FUZZ_CHECK(*port >= 0);

    os::URLPtr again = os::URL::parse(url->absoluteString());
    FUZZ_CHECK(again && *again == *url);

    if (os::URLPtr resolved = os::URL::parse(reference, url)) {
      FUZZ_CHECK(os::URL::parse(resolved->absoluteString()) != nullptr);
      // Against a base with a scheme, the result has one.
      if (!url->scheme().empty()) FUZZ_CHECK(!resolved->scheme().empty());
    }
    if (os::URLPtr appended = url->appendingPathComponent(reference)) {
      FUZZ_CHECK(os::URL::parse(appended->absoluteString()) != nullptr);
    }
  }

  if (!text.empty() && text.find('\0') == std::string_view::npos) {
    os::URLPtr file = os::URL::fileURL(text, !reference.empty());
    FUZZ_CHECK(file && file->isFileURL());
    FUZZ_CHECK(os::URL::parse(file->absoluteString()) != nullptr);
    if (text[0] == '/') {
      // The path comes back as given (less the trailing slashes path() drops).
      std::string given(text);
      while (given.size() > 1 && given.back() == '/') given.pop_back();
      FUZZ_CHECK(file->path() == given);
    }
  }
  return 0;
}

// The gateway's command strings on any text: analyseJSCommand (the whole
// string, split at ";") and processJSCommand (one command). Nothing crashes,
// and:
// - processJSCommand gives nil or a dictionary whose "command" is one of
//   "update_tid", "wappay", "confirm", "exit", "download", "h5pay", and
//   nil for a text that begins with none of the command prefixes;
// - analyseJSCommand gives nil or a "wappay", "h5pay" or "confirm".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "paysdk/APayProcessor.h"

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  useTemporaryHome("paysdk-js-command-fuzz");
  const std::string text(reinterpret_cast<const char*>(data), size);

  const os::Value one = APayProcessor::processJSCommand(text);
  const bool known = startsWith(text, "js://update") || startsWith(text, "js://wappay") ||
                     startsWith(text, "js://confirm") || startsWith(text, "js://exit") ||
                     startsWith(text, "js://download") || startsWith(text, "loc:openweb");
  if (!known) FUZZ_CHECK(one.isNil());
  if (!one.isNil()) {
    FUZZ_CHECK(one.isDict());
    const std::string name = one["command"].str();
    FUZZ_CHECK(name == "update_tid" || name == "wappay" || name == "confirm" || name == "exit" ||
               name == "download" || name == "h5pay");
  }

  const os::Value all = APayProcessor::analyseJSCommand(text);
  if (!all.isNil()) {
    const std::string name = all["command"].str();
    FUZZ_CHECK(name == "wappay" || name == "h5pay" || name == "confirm");
  }
  return 0;
}

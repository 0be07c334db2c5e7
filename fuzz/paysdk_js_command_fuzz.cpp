// The gateway's route names on any text: the grammar's reader and writer
// (APayRouteName, APayRouteCommand) and the processor's readings of them,
// analyseJSCommand (a whole name) and processJSCommand (one command).
// Nothing crashes, and:
// - a name the grammar takes re-serialises to the very same text, and so
//   does a command; a text the grammar refuses gives nil from
//   analyseJSCommand (and from processJSCommand as a command);
// - the same input read as a name built piece by piece (pieces at "\n", a
//   piece's first byte its kind, its arguments at "\x01"): when that name
//   serialises, its text reads back as the same name;
// - processJSCommand gives nil or a dictionary whose "command" is one of
//   "update_tid", "wappay", "confirm", "exit", "download", "h5pay";
// - analyseJSCommand gives nil or a "wappay", "h5pay" or "confirm".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/APayRouteName.h"

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

APayRouteName nameBuiltFrom(std::string_view text) {
  APayRouteName name;
  for (std::string_view piece : split(text, '\n')) {
    if (piece.empty() || static_cast<unsigned char>(piece[0]) % 7 == 6) {
      name.pieces.emplace_back(std::nullopt);
      continue;
    }
    APayRouteCommand command;
    command.kind = static_cast<APayRouteCommand::Kind>(static_cast<unsigned char>(piece[0]) % 7);
    piece.remove_prefix(1);
    if (!piece.empty()) {
      for (std::string_view argument : split(piece, '\x01')) {
        command.arguments.emplace_back(argument);
      }
    }
    name.pieces.emplace_back(std::move(command));
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  useTemporaryHome("paysdk-js-command-fuzz");
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Parse, then serialise: the same text.
  const std::optional<APayRouteName> route = APayRouteName::parse(text);
  if (route) {
    FUZZ_CHECK(route->serialise() == text);
    FUZZ_CHECK(APayRouteName::parse(*route->serialise()) == route);
  }
  const std::optional<APayRouteCommand> command = APayRouteCommand::parse(text);
  if (command) FUZZ_CHECK(command->serialise() == text);

  // Serialise, then parse: the same name.
  const APayRouteName built = nameBuiltFrom(text);
  if (const std::optional<std::string> written = built.serialise()) {
    FUZZ_CHECK(APayRouteName::parse(*written) == built);
  }

  const os::Value one = APayProcessor::processJSCommand(text);
  if (!command) FUZZ_CHECK(one.isNil());
  if (!one.isNil()) {
    FUZZ_CHECK(one.isDict());
    const std::string name = one["command"].str();
    FUZZ_CHECK(name == "update_tid" || name == "wappay" || name == "confirm" || name == "exit" ||
               name == "download" || name == "h5pay");
  }

  APayProcessor::DeviceWrites writes;
  const os::Value all = APayProcessor::analyseJSCommand(text, writes);
  if (!route) FUZZ_CHECK(all.isNil());
  if (!all.isNil()) {
    const std::string name = all["command"].str();
    FUZZ_CHECK(name == "wappay" || name == "h5pay" || name == "confirm");
  }
  return 0;
}

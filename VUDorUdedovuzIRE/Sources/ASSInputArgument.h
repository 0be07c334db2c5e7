// ASSInputArgument: one queued token task's input.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "VUDorUdedovuzIRE/Sources/ASSTokenResult.h"

struct ASSInputArgument {
  using Callback = std::function<void(const ASSTokenResult&)>;
  std::optional<std::string> zurav;
  std::string tid;
  std::optional<std::string> userid;
  std::int32_t envMode = 0;
  Callback callback;  // may be empty
};

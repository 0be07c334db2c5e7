// ASSTokenResult: what the security SDK answers its callers: the dmid token
// (absent here), the local token, the asdid (or a fallback id) and the
// device's random id.
#pragma once

#include <optional>
#include <string>

struct ASSTokenResult {
  std::optional<std::string> dmidToken;
  std::optional<std::string> vkeyidToken;
  std::optional<std::string> vkeyid;
  std::optional<std::string> clientKey;
};

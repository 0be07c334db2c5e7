// ASSDmidTokenCollector: the dmid token of the optional component looked up
// by the class name "DP" (initialised first, waited for at most 3 s). The
// component is not part of this application, so the token is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace os::runtime {
class Class;
}

class ASSDmidTokenCollector {
 public:
  static constexpr const char* kComponentClass = "DP";
  static constexpr double kInitWaitSeconds = 3.0;

  static std::optional<std::string> initAsyncDmidToken(std::int32_t mode);
  static std::optional<std::string> getSyncDmid();
  static std::optional<std::string> getSecurityTokenResult();
  static void getDpInitReflectionMethod(const os::runtime::Class& component, std::int32_t mode);
  // The environment value handed to the component: 0, 1, 2, 2 for modes 0 to 3, else 0.
  static std::int32_t environmentForMode(std::int32_t mode);
};

/*
 * Fills in the Policy flags for each kind; a nullopt host name is stored as "", meaning none.
 */
#include "os/security/Policy.h"

namespace os::security {

std::shared_ptr<Policy> Policy::createBasicX509() {
  return std::make_shared<Policy>(false, false, "");
}

std::shared_ptr<Policy> Policy::createSSL(bool server, std::optional<std::string> hostname) {
  return std::make_shared<Policy>(true, server, hostname.value_or(""));
}

}  // namespace os::security

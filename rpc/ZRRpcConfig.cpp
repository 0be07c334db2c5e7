/*
 * Copies a config field by field into a fresh object, so a field added to the class must be added
 * here too.
 */
#include "rpc/ZRRpcConfig.h"

ZRRpcConfigPtr ZRRpcConfig::copy() const {
  auto config = make();
  config->gatewayURL = gatewayURL;
  config->networkActivityIndicatorVisible = networkActivityIndicatorVisible;
  config->requestGZip = requestGZip;
  config->operationType = operationType;
  config->userInfo = os::MutableDict::from(userInfo.value().mutableCopy());
  config->timeout = timeout;
  return config;
}

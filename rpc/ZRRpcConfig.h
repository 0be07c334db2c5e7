// ZRRpcConfig: the settings of RPC calls: the gateway address, the time-out
// (asynchronous calls only; synchronous ones use 10.0 s), body compression
// and the network activity indicator (synchronous calls only), and the
// operation type a config registered by type applies to.
#pragma once

#include <memory>
#include <string>

#include "os/base/URL.h"
#include "os/base/Value.h"

class ZRRpcConfig;
using ZRRpcConfigPtr = std::shared_ptr<ZRRpcConfig>;

class ZRRpcConfig {
 public:
  static ZRRpcConfigPtr make() { return std::make_shared<ZRRpcConfig>(); }

  os::URLPtr gatewayURL;
  bool networkActivityIndicatorVisible = true;
  bool requestGZip = false;
  std::string operationType;  // "" for none
  double timeout = 10.0;      // seconds
  os::MutableDict userInfo;

  // A new config with the same settings and a copy of userInfo.
  ZRRpcConfigPtr copy() const;
};

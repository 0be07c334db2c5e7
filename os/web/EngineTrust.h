// os::web::EngineTrust: the web engine's TLS trust, from os/security's
// (internal to os/web; EnginePage asks it).
//
// The engine checks a server's chain against the machine's authorities only,
// and fails every load (a page's document, a frame's, a script, an image, a
// fetch) whose chain they don't accept. Such a chain is judged here with
// os::security::Trust, as os/net judges a connection: the system's
// authorities plus the device's installed ones (TrustedRoots), read at every
// judgement, so an authority installed or uninstalled shows at the next one.
//
// A chain judged trusted is then allowed in the engine for its host. The
// engine keeps that allowance (the host and the server certificate) for its
// network process's life and has no call to withdraw it: each allowance is
// recorded here, per host, so EnginePage can tell a chain it allowed before
// (the engine must not fail it again, and no load is issued again for it),
// with the origin (https, host and port) that presented it last, so
// EnginePage can tell the origins where the engine would accept a chain the
// device's trust refuses now: no frame of a page from such an origin speaks
// to native code, no navigation goes there and no load of a page reaches it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "os/base/Data.h"

namespace os::web {

class EngineTrust {
 public:
  // 0 when os/security's trust accepts the chain (DER, the server's
  // certificate first) for the host now; else os/net's error for it
  // (kURLErrorServerCertificateUntrusted, ...HasBadDate, ...NotYetValid).
  static std::int64_t judge(const std::vector<os::Data>& chain, const std::string& host);
  // Records that the engine was told to accept the chain's server
  // certificate for the host, presented by the origin (host and port); false
  // when the host's certificate had been allowed already.
  static bool recordAllowed(const std::string& host, int port, const std::vector<os::Data>& chain);
  // The origin's key ("host:port", the host in lowercase) for the maps here.
  static std::string originKey(const std::string& host, int port);
  // Whether the chain the origin presented when it was allowed is one the
  // device's trust refuses now (the engine accepts it there all the same).
  static bool refusesOrigin(const std::string& host, int port);
  // Every such origin now, by key, each with its host and port.
  struct Origin {
    std::string host;
    int port = 0;
    bool operator<(const Origin& other) const {
      return std::tie(host, port) < std::tie(other.host, other.port);
    }
    bool operator==(const Origin&) const = default;
  };
  static std::vector<Origin> refusedOrigins();
};

}  // namespace os::web

// GatewayCryptoKit: the payment service's side of its gateway cryptography,
// for the gateway stand-ins: RSA-1024 key pairs, opening the request envelope
// of a cashier request frame, and building reply frames. Written from the
// wire format, on mbed TLS and zlib, independent of the SDK's code.
//
// Request frame: "%05d" proto length P, P bytes of proto JSON, then the
// envelope: "00128", the 128-byte RSA block (the 24-character request key,
// PKCS#1 v1.5 under the gateway public key), "%05d" ciphertext length N, N
// bytes of 3DES (three keys, ECB, PKCS#7) of the parameters under the
// request key (gzip-compressed when the request says "Vzp-Gzip: true").
//
// Reply frame: "%05d" P, P bytes of proto JSON, "%05d" N, N bytes of 3DES of
// the reply JSON (gzip-compressed for "Vzp-Gzip: true") under the request's
// key; no RSA block.
//
// Every operation is a pure function of its arguments; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Data.h"

class GatewayCryptoKit {
 public:
  // The RSA block of an envelope (RSA-1024) and the length of the triple-DES
  // session key it carries.
  static constexpr std::size_t kRSABlock = 128;
  static constexpr std::size_t kKeyLength = 24;

  struct KeyPair {
    // Base64 (standard) of the DER SubjectPublicKeyInfo: 216 characters.
    std::string publicKeyBase64;
    // PEM of the private key.
    std::string privateKeyPEM;
  };
  // A new RSA-1024 key pair (e = 65537); nullopt when generation fails.
  static std::optional<KeyPair> generateKeyPair();
  // The pair whose public half is built into the payment SDK (its private
  // half exists only here, as a fixture).
  static const KeyPair& builtInKeyPair();

  struct Envelope {
    std::string requestKey;  // the 24 characters
    os::Data payload;        // decrypted (still compressed when it was)
    std::size_t length = 0;  // bytes the envelope took
  };
  // Opens the envelope at the start of the bytes; nullopt when the layout,
  // the RSA block or the 3DES part is wrong.
  static std::optional<Envelope> openEnvelope(const std::string& privateKeyPEM,
                                              const os::Data& bytes);

  struct RequestFrame {
    os::Data proto;
    // Absent when the frame ends after its proto part.
    std::optional<Envelope> envelope;
  };
  // Splits a request frame and opens its envelope; gunzips the payload when
  // gzipped is set. nullopt for a malformed frame or envelope.
  static std::optional<RequestFrame> openRequestFrame(const std::string& privateKeyPEM,
                                                      const os::Data& body, bool gzipped);

  // A reply frame for the request key; the reply JSON is gzipped first when
  // gzipped is set.
  static os::Data replyFrame(std::string_view protoJSON, std::string_view replyJSON,
                             const std::string& requestKey, bool gzipped);

  // 3DES (ECB, PKCS#7) under a 24-byte key; decryption answers nullopt for
  // a wrong length, key or padding.
  static os::Data tripleDESEncrypt(std::string_view key24, const os::Data& data);
  static std::optional<os::Data> tripleDESDecrypt(std::string_view key24, const os::Data& data);
  // gzip format (window bits 31) and its reverse (gzip or zlib header).
  static os::Data gzip(const os::Data& data);
  static std::optional<os::Data> gunzip(const os::Data& data);
};

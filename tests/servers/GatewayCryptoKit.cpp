#include "tests/servers/GatewayCryptoKit.h"

#include <mbedtls/base64.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/des.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kLengthField = 5;

// A seeded generator for key generation and RSA blinding.
class Generator {
 public:
  Generator() {
    mbedtls_entropy_init(&entropy_);
    mbedtls_ctr_drbg_init(&drbg_);
    static const char kPersonalisation[] = "GatewayCryptoKit";
    ok_ = mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_,
                                reinterpret_cast<const unsigned char*>(kPersonalisation),
                                sizeof kPersonalisation - 1) == 0;
  }
  ~Generator() {
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropy_);
  }
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;
  bool ok() const { return ok_; }
  mbedtls_ctr_drbg_context* context() { return &drbg_; }

 private:
  mbedtls_entropy_context entropy_;
  mbedtls_ctr_drbg_context drbg_;
  bool ok_ = false;
};

class PK {
 public:
  PK() { mbedtls_pk_init(&pk_); }
  ~PK() { mbedtls_pk_free(&pk_); }
  PK(const PK&) = delete;
  PK& operator=(const PK&) = delete;
  mbedtls_pk_context* get() { return &pk_; }

 private:
  mbedtls_pk_context pk_;
};

// The five-digit length at the offset; nullopt when the bytes end first or
// hold no leading digit.
std::optional<std::size_t> readLength(const os::Data& bytes, std::size_t offset) {
  if (bytes.size() < offset + kLengthField) return std::nullopt;
  std::size_t value = 0;
  std::size_t digits = 0;
  for (; digits < kLengthField; ++digits) {
    unsigned char c = bytes[offset + digits];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  if (digits == 0) return std::nullopt;
  return value;
}

void appendLength(os::Data& out, std::size_t value) {
  char field[16];
  std::snprintf(field, sizeof field, "%05zu", value);
  out.insert(out.end(), field, field + kLengthField);
}

std::optional<os::Data> desECB(std::string_view key24, const os::Data& input, bool encrypt) {
  if (key24.size() != GatewayCryptoKit::kKeyLength || input.size() % 8 != 0) return std::nullopt;
  mbedtls_des3_context des;
  mbedtls_des3_init(&des);
  const auto* key = reinterpret_cast<const unsigned char*>(key24.data());
  int rc = encrypt ? mbedtls_des3_set3key_enc(&des, key) : mbedtls_des3_set3key_dec(&des, key);
  os::Data out(input.size());
  for (std::size_t i = 0; rc == 0 && i < input.size(); i += 8) {
    rc = mbedtls_des3_crypt_ecb(&des, input.data() + i, out.data() + i);
  }
  mbedtls_des3_free(&des);
  if (rc != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<GatewayCryptoKit::KeyPair> GatewayCryptoKit::generateKeyPair() {
  Generator generator;
  if (!generator.ok()) return std::nullopt;
  PK pk;
  if (mbedtls_pk_setup(pk.get(), mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)) != 0) {
    return std::nullopt;
  }
  if (mbedtls_rsa_gen_key(mbedtls_pk_rsa(*pk.get()), mbedtls_ctr_drbg_random, generator.context(),
                          1024, 65537) != 0) {
    return std::nullopt;
  }
  unsigned char der[512];
  int derLength = mbedtls_pk_write_pubkey_der(pk.get(), der, sizeof der);
  if (derLength <= 0) return std::nullopt;
  unsigned char base64[1024];
  std::size_t base64Length = 0;
  if (mbedtls_base64_encode(base64, sizeof base64, &base64Length, der + sizeof der - derLength,
                            derLength) != 0) {
    return std::nullopt;
  }
  unsigned char pem[4096];
  if (mbedtls_pk_write_key_pem(pk.get(), pem, sizeof pem) != 0) return std::nullopt;
  KeyPair pair;
  pair.publicKeyBase64.assign(reinterpret_cast<char*>(base64), base64Length);
  pair.privateKeyPEM = reinterpret_cast<char*>(pem);
  return pair;
}

const GatewayCryptoKit::KeyPair& GatewayCryptoKit::builtInKeyPair() {
  static const KeyPair pair{
      "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCdX/AuANf5aaaihdLOo5rQGTWAMiAIdcGdfive0CoIAtDNWrQ+"
      "lmNQqsp1X2WjBif9lW8/robVLX/gc7O6DH3Yb+fyW6YQz5XdFdwai4P1jdpUrI1qbWyhOFx0YRyEnaEGUpdELM3N"
      "JykrtYMdMiqdCBV8RI6BWjhd8CW9TjiyVwIDAQAB",
      "-----BEGIN PRIVATE KEY-----\n"
      "MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBAJ1f8C4A1/lppqKF\n"
      "0s6jmtAZNYAyIAh1wZ1+K97QKggC0M1atD6WY1CqynVfZaMGJ/2Vbz+uhtUtf+Bz\n"
      "s7oMfdhv5/JbphDPld0V3BqLg/WN2lSsjWptbKE4XHRhHISdoQZSl0Qszc0nKSu1\n"
      "gx0yKp0IFXxEjoFaOF3wJb1OOLJXAgMBAAECgYBvTGNjVYtow/RqanRtWb1qQPna\n"
      "YRjQgt9cT9gc62FeawdaxDRHMzqn2TH4EnCh+/+aUu3rvrVy3IvcpFdOU/lHVehR\n"
      "+ciAHhDG5pVwC8Syyxc4MMNCspMc8Mbo3apylQRa7B7j+7SqnsgvstyWfEpA2Bdv\n"
      "USjO0h07f54gdwhwQQJBAMr4GrUJW/MmAUyyEv8ooFfHKYcaAo98+XRdN8u6eRYJ\n"
      "5Y9ZqKZZtd8NdhSeJWC5fRsu3OwRxx4trsMFJsOwZTcCQQDGfi8vB6CXyczjLsED\n"
      "seK1Z1pysoYKrRA9Wybt0KR5Hp7lWom+DCxtjq+E+l5z94ApZAFBDn+0VWq1yu0y\n"
      "DKvhAkEAi/KuV41wfSMDWmKefpkAlgWZOLJSeaVuSzHLOwoEW5HPWxwzESBiKr4Z\n"
      "YPX6R8sd3BRf99X6OXC+Q3HV3LBP2QJAEvWypBdia51HCNxKa4PuV82LgjEzRInL\n"
      "Z1Dxov2u+DLIkrfXOGQJSl26vkT8CK+3ejynMgOkhyExlDPR/FnhgQJAARv1svX9\n"
      "rY+PVCUMy0N9EIaGcbszPBobdib+Sl/UMuCdA8o1345aG4/OPjRuFrSmkqwp+KmX\n"
      "yJ4daXvWnlVuMQ==\n"
      "-----END PRIVATE KEY-----\n"};
  return pair;
}

std::optional<GatewayCryptoKit::Envelope> GatewayCryptoKit::openEnvelope(
    const std::string& privateKeyPEM, const os::Data& bytes) {
  auto rsaLength = readLength(bytes, 0);
  if (!rsaLength || *rsaLength != GatewayCryptoKit::kRSABlock) return std::nullopt;
  if (bytes.size() < kLengthField + GatewayCryptoKit::kRSABlock) return std::nullopt;
  auto cipherLength = readLength(bytes, kLengthField + GatewayCryptoKit::kRSABlock);
  const std::size_t cipherAt = 2 * kLengthField + GatewayCryptoKit::kRSABlock;
  if (!cipherLength || bytes.size() < cipherAt + *cipherLength) return std::nullopt;

  Generator generator;
  PK pk;
  if (!generator.ok() ||
      mbedtls_pk_parse_key(pk.get(), reinterpret_cast<const unsigned char*>(privateKeyPEM.c_str()),
                           privateKeyPEM.size() + 1, nullptr, 0) != 0) {
    return std::nullopt;
  }
  unsigned char key[GatewayCryptoKit::kRSABlock];
  std::size_t keyLength = 0;
  if (mbedtls_pk_decrypt(pk.get(), bytes.data() + kLengthField, GatewayCryptoKit::kRSABlock, key,
                         &keyLength, sizeof key, mbedtls_ctr_drbg_random,
                         generator.context()) != 0 ||
      keyLength != GatewayCryptoKit::kKeyLength) {
    return std::nullopt;
  }
  Envelope envelope;
  envelope.requestKey.assign(reinterpret_cast<char*>(key), keyLength);
  os::Data cipher(bytes.begin() + cipherAt, bytes.begin() + cipherAt + *cipherLength);
  auto payload = tripleDESDecrypt(envelope.requestKey, cipher);
  if (!payload) return std::nullopt;
  envelope.payload = std::move(*payload);
  envelope.length = cipherAt + *cipherLength;
  return envelope;
}

std::optional<GatewayCryptoKit::RequestFrame> GatewayCryptoKit::openRequestFrame(
    const std::string& privateKeyPEM, const os::Data& body, bool gzipped) {
  auto protoLength = readLength(body, 0);
  if (!protoLength || body.size() < kLengthField + *protoLength) return std::nullopt;
  RequestFrame frame;
  frame.proto.assign(body.begin() + kLengthField, body.begin() + kLengthField + *protoLength);
  const std::size_t rest = kLengthField + *protoLength;
  if (body.size() == rest) return frame;
  auto envelope = openEnvelope(privateKeyPEM, os::Data(body.begin() + rest, body.end()));
  if (!envelope) return std::nullopt;
  if (gzipped) {
    auto plain = gunzip(envelope->payload);
    if (!plain) return std::nullopt;
    envelope->payload = std::move(*plain);
  }
  frame.envelope = std::move(envelope);
  return frame;
}

os::Data GatewayCryptoKit::replyFrame(std::string_view protoJSON, std::string_view replyJSON,
                                      const std::string& requestKey, bool gzipped) {
  os::Data reply(replyJSON.begin(), replyJSON.end());
  if (gzipped) reply = gzip(reply);
  os::Data cipher = tripleDESEncrypt(requestKey, reply);
  os::Data frame;
  appendLength(frame, protoJSON.size());
  frame.insert(frame.end(), protoJSON.begin(), protoJSON.end());
  appendLength(frame, cipher.size());
  frame.insert(frame.end(), cipher.begin(), cipher.end());
  return frame;
}

os::Data GatewayCryptoKit::tripleDESEncrypt(std::string_view key24, const os::Data& data) {
  os::Data padded = data;
  std::size_t pad = 8 - data.size() % 8;
  padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
  return desECB(key24, padded, true).value_or(os::Data());
}

std::optional<os::Data> GatewayCryptoKit::tripleDESDecrypt(std::string_view key24,
                                                           const os::Data& data) {
  if (data.empty()) return std::nullopt;
  auto plain = desECB(key24, data, false);
  if (!plain) return std::nullopt;
  std::uint8_t pad = plain->back();
  if (pad == 0 || pad > 8 || pad > plain->size()) return std::nullopt;
  for (std::size_t i = plain->size() - pad; i < plain->size(); ++i) {
    if ((*plain)[i] != pad) return std::nullopt;
  }
  plain->resize(plain->size() - pad);
  return plain;
}

os::Data GatewayCryptoKit::gzip(const os::Data& data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return os::Data();
  }
  os::Data out(deflateBound(&stream, data.size()) + 32);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&stream, Z_FINISH);
  out.resize(rc == Z_STREAM_END ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}

std::optional<os::Data> GatewayCryptoKit::gunzip(const os::Data& data) {
  z_stream stream{};
  if (inflateInit2(&stream, 47) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  os::Data out;
  unsigned char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      rc = Z_BUF_ERROR;  // the input ended before the stream did
    }
  }
  inflateEnd(&stream);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

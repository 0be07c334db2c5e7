// The byte-level routines beneath APaySecurity: request keys, the RSA block
// of the request key, triple DES and the request envelope.
//
// Request envelope (length fields are five ASCII decimal digits, "%05d"):
//   offset 0    5    "00128", the RSA block length
//   offset 5    128  the 24 key characters, RSA PKCS#1 v1.5 (block type 2)
//                    under the gateway public key (1024-bit)
//   offset 133  5    N, the ciphertext length
//   offset 138  N    3DES (three keys, ECB, PKCS#7) of the payload under the
//                    24 key characters; N = (L + 8) rounded down to 8
//
// Every routine with an output buffer follows one size protocol: a call
// without a buffer, or with a capacity below what is needed, sets *capacity
// to the size needed and answers kAPSecurityBufferTooSmall; otherwise it
// writes the output and answers its length (or kAPSecuritySuccess). RSA, Base64
// and 3DES are os/crypto's (mbed TLS underneath).
#pragma once

#include <cstddef>
#include <cstdint>

#include "paysdk/APTaskInfoData.h"

inline constexpr int kAPSecuritySuccess = 0;
inline constexpr int kAPSecurityFailure = -1;
inline constexpr int kAPSecurityBufferTooSmall = -16;
inline constexpr int kAPSecurityNoOutputBuffer = -18;

// The length of the RSA block and of each length field.
inline constexpr std::size_t kAPRSABlockLength = 128;
inline constexpr std::size_t kAPLengthFieldLength = 5;
// The length fields hold five digits: a ciphertext of this size or more
// gives no envelope.
inline constexpr std::size_t kAPMaxCiphertextLength = 100000;
// A public key text of this size or more gives no envelope.
inline constexpr std::size_t kAPMaxPublicKeyTextLength = 1024;

enum class APCryptOperation { Encrypt, Decrypt };

// Zeroes the 30 bytes and fills bytes 0 to 23 with characters of
// "0123456789abcdefghijklmnopqrstuvwsyz" (no "x"; "s" twice as likely),
// drawn from os/crypto's generator.
void makeRequestKey(APTaskInfoData* info);

// Whether the text is a gateway public key the envelope can use: Base64 of a
// DER SubjectPublicKeyInfo of a 1024-bit RSA key, shorter than
// kAPMaxPublicKeyTextLength.
bool isUsableGatewayPublicKey(const char* publicKeyText);

// The NUL-terminated key text encrypted under the Base64 DER
// SubjectPublicKeyInfo text of a 1024-bit RSA key: 128 and the block, or
// kAPSecurityFailure when the key does not parse, is not 1024 bits, or the
// encryption fails.
int rsaEncryptRequestKey(std::uint8_t* out, std::size_t* capacity, const char* keyText,
                         const char* publicKeyText);

// Triple DES (ECB, PKCS#7) under a 24-byte key. Needs (length + 8) rounded
// down to 8 bytes of capacity; answers kAPSecurityNoOutputBuffer without a
// buffer, kAPSecurityFailure when the cipher fails (bad padding, length not
// a multiple of 8), else kAPSecuritySuccess with *capacity set to the bytes
// produced.
int tripleDesCrypt(std::uint8_t* out, std::size_t* capacity, const std::uint8_t* input,
                   std::size_t length, APCryptOperation operation, const std::uint8_t* key24);

// The envelope of the payload under the request key (24 characters) and the
// public key text: its length, or kAPSecurityFailure.
int encryptEnvelope(std::uint8_t* out, std::size_t* capacity, const std::uint8_t* payload,
                    std::size_t length, const char* requestKey, const char* publicKeyText);

// tripleDesCrypt decryption under the request key.
int tripleDesDecrypt(std::uint8_t* out, std::size_t* capacity, const std::uint8_t* input,
                     std::size_t length, const char* requestKey);

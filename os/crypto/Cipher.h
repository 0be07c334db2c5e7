// Block ciphers: AES and triple DES in ECB or CBC mode, with or without
// PKCS#7 padding, in one call per message like the platform's one-shot
// cipher call.
#pragma once

#include <cstddef>
#include <string_view>

#include "os/base/Data.h"
#include "os/crypto/ByteView.h"
#include "os/crypto/Result.h"

namespace os::crypto {

enum class Operation { Encrypt, Decrypt };

enum class Algorithm {
  AES,        // 16-byte block; 16-byte key (AES-128), 24 or 32 bytes also accepted
  TripleDES,  // 8-byte block; 24-byte key (three-key EDE); parity bits ignored
};

// Option bits, with the platform's values.
enum CipherOptions : unsigned {
  kOptionNone = 0,
  kOptionPKCS7Padding = 1,  // pad on encryption; check and strip on decryption
  kOptionECBMode = 2,       // ECB instead of the default CBC
};

std::size_t blockSize(Algorithm algorithm);

// Encrypts or decrypts input. In CBC mode iv is one block, or empty for an
// all-zero IV; ECB ignores it. Failures, each with a text:
// - a key length the algorithm does not take, an IV that is not one block;
// - without padding, input that is not a whole number of blocks;
// - on decryption with padding, input that is empty or not whole blocks, or a
//   last block whose PKCS#7 padding is wrong (a pad byte of 0 or above the
//   block size, or pad bytes that differ).
// Encrypting with padding always adds 1 to blockSize bytes, so empty input
// gives one block.
Result<Data> crypt(Operation operation, Algorithm algorithm, unsigned options, ByteView key,
                   ByteView iv, ByteView input);

// AES shorthands (PKCS#7 padding; a 16-byte key is AES-128).
Result<Data> aesECBEncrypt(ByteView key, ByteView input);
Result<Data> aesECBDecrypt(ByteView key, ByteView input);
Result<Data> aesCBCEncrypt(ByteView key, ByteView iv, ByteView input);
Result<Data> aesCBCDecrypt(ByteView key, ByteView iv, ByteView input);
// Triple DES, ECB, PKCS#7 padding.
Result<Data> tripleDESECBEncrypt(ByteView key, ByteView input);
Result<Data> tripleDESECBDecrypt(ByteView key, ByteView input);

// A key of exactly keyLength bytes from a text, the way code that copies the
// text as a C string into a zero-filled buffer gets one: the text's bytes up
// to its first NUL, cut at keyLength, and zero bytes after them.
Data keyFromString(std::string_view text, std::size_t keyLength);

}  // namespace os::crypto

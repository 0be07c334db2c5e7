/*
 * Encrypts or decrypts a whole message in one call with mbedTLS, using AES or triple DES in ECB or
 * CBC mode. Everything goes through crypt, which checks the key, IV and input lengths, copies the
 * input and pads it if needed, runs a keyed cipher object over it, and checks and strips the
 * padding after decryption. The two cipher classes hide the differences between the library's
 * calls behind one interface and rely on crypt having checked the lengths first. The shorthands
 * only fix the algorithm and options. Nothing is kept between calls.
 */
#include "os/crypto/Cipher.h"

#include <mbedtls/aes.h>
#include <mbedtls/des.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace os::crypto {

namespace {

using DataResult = Result<Data>;

// One keyed block cipher for one direction.
class BlockCipher {
 public:
  // crypt destroys the cipher through a pointer to this base, so the destructor must be virtual
  // for the library context to be released.
  virtual ~BlockCipher() = default;
  // Exactly one block; the caller steps through the message.
  virtual void ecb(const std::uint8_t* in, std::uint8_t* out) = 0;
  // Whole blocks, chaining through iv (updated in place).
  virtual void cbc(std::size_t length, std::uint8_t* iv, const std::uint8_t* in,
                   std::uint8_t* out) = 0;
};

class AESCipher final : public BlockCipher {
 public:
  // Needs a key length accepted by keyLengthFits. The direction is used twice: it selects the key
  // schedule here and is passed again with each block call, and the two must agree.
  AESCipher(Operation op, ByteView key)
      : mode_(op == Operation::Encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT) {
    mbedtls_aes_init(&ctx_);
    // The library counts AES keys in bits: 16 bytes are 128.
    const auto bits = static_cast<unsigned>(key.size() * 8);
    if (op == Operation::Encrypt) {
      mbedtls_aes_setkey_enc(&ctx_, key.data(), bits);
    } else {
      mbedtls_aes_setkey_dec(&ctx_, key.data(), bits);
    }
  }
  ~AESCipher() override { mbedtls_aes_free(&ctx_); }
  void ecb(const std::uint8_t* in, std::uint8_t* out) override {
    mbedtls_aes_crypt_ecb(&ctx_, mode_, in, out);
  }
  void cbc(std::size_t length, std::uint8_t* iv, const std::uint8_t* in,
           std::uint8_t* out) override {
    mbedtls_aes_crypt_cbc(&ctx_, mode_, length, iv, in, out);
  }

 private:
  mbedtls_aes_context ctx_;
  int mode_;
};

class TripleDESCipher final : public BlockCipher {
 public:
  TripleDESCipher(Operation op, ByteView key)
      : mode_(op == Operation::Encrypt ? MBEDTLS_DES_ENCRYPT : MBEDTLS_DES_DECRYPT) {
    mbedtls_des3_init(&ctx_);
    if (op == Operation::Encrypt) {
      // No length is passed: the library reads 24 bytes from the pointer, so a shorter key must
      // have been refused before.
      mbedtls_des3_set3key_enc(&ctx_, key.data());
    } else {
      mbedtls_des3_set3key_dec(&ctx_, key.data());
    }
  }
  ~TripleDESCipher() override { mbedtls_des3_free(&ctx_); }
  void ecb(const std::uint8_t* in, std::uint8_t* out) override {
    // This call takes no mode, because the key schedule set in the constructor already fixes the
    // direction. The CBC call does need it, to know on which side to chain.
    mbedtls_des3_crypt_ecb(&ctx_, in, out);
  }
  void cbc(std::size_t length, std::uint8_t* iv, const std::uint8_t* in,
           std::uint8_t* out) override {
    mbedtls_des3_crypt_cbc(&ctx_, mode_, length, iv, in, out);
  }

 private:
  mbedtls_des3_context ctx_;
  int mode_;
};

const char* algorithmName(Algorithm algorithm) {
  return algorithm == Algorithm::AES ? "AES" : "3DES";
}

bool keyLengthFits(Algorithm algorithm, std::size_t length) {
  if (algorithm == Algorithm::AES) return length == 16 || length == 24 || length == 32;
  return length == 24;
}

// The pad length of a decrypted message when its PKCS#7 padding is sound, else
// 0. Every byte of the last block is examined whatever the pad length, so the
// time taken does not depend on where the padding goes wrong.
std::size_t checkedPadLength(const Data& plain, std::size_t block) {
  // Needs at least one whole block in plain; crypt refuses empty and partial input before
  // decrypting.
  const std::uint8_t* last = plain.data() + plain.size() - block;
  const std::size_t pad = plain.back();
  unsigned bad = static_cast<unsigned>(pad == 0) | static_cast<unsigned>(pad > block);
  for (std::size_t i = 0; i < block; ++i) {
    // Bytes at or after block - pad belong to the padding.
    const unsigned inPad = static_cast<unsigned>(i + pad >= block);
    // With a block of 16 and a last byte of 3, inPad is 1 for i = 13, 14 and 15, and each of those
    // bytes must be 3. Differences are collected in bad instead of ending the loop.
    bad |= inPad & static_cast<unsigned>(last[i] != pad);
  }
  // 0 can stand for failure because a sound pad has at least one byte.
  return bad ? 0 : pad;
}

}  // namespace

std::size_t blockSize(Algorithm algorithm) { return algorithm == Algorithm::AES ? 16 : 8; }

Result<Data> crypt(Operation operation, Algorithm algorithm, unsigned options, ByteView key,
                   ByteView iv, ByteView input) {
  const std::size_t block = blockSize(algorithm);
  const bool padding = (options & kOptionPKCS7Padding) != 0;
  const bool ecb = (options & kOptionECBMode) != 0;

  // Must come before a cipher is built, since the constructors take the key length on trust.
  if (!keyLengthFits(algorithm, key.size())) {
    return DataResult::failure(std::string(algorithmName(algorithm)) + " does not take a " +
                               std::to_string(key.size()) + "-byte key");
  }
  if (!ecb && !iv.empty() && iv.size() != block) {
    return DataResult::failure("the IV must be one block (" + std::to_string(block) +
                               " bytes), not " + std::to_string(iv.size()));
  }

  Data in;
  if (operation == Operation::Encrypt && padding) {
    // Between 1 and block: 13 bytes of input get 3 more with AES, and 16 bytes get a full 16, so
    // the last byte of a padded message is a pad length in every case.
    const std::size_t pad = block - input.size() % block;
    in.reserve(input.size() + pad);
    in.assign(input.begin(), input.end());
    in.insert(in.end(), pad, static_cast<std::uint8_t>(pad));
  } else {
    if (input.size() % block != 0) {
      return DataResult::failure("input of " + std::to_string(input.size()) +
                                 " bytes is not a whole number of " + std::to_string(block) +
                                 "-byte blocks");
    }
    // Zero bytes pass the whole-block test above, but checkedPadLength would then look for a last
    // block in front of the buffer.
    if (operation == Operation::Decrypt && padding && input.empty()) {
      return DataResult::failure("no padding block in empty input");
    }
    in.assign(input.begin(), input.end());
  }

  std::unique_ptr<BlockCipher> cipher;
  if (algorithm == Algorithm::AES) {
    cipher = std::make_unique<AESCipher>(operation, key);
  } else {
    cipher = std::make_unique<TripleDESCipher>(operation, key);
  }

  Data out(in.size());
  if (ecb) {
    for (std::size_t i = 0; i < in.size(); i += block) cipher->ecb(in.data() + i, out.data() + i);
  } else if (!in.empty()) {
    // Sized for the larger AES block; triple DES uses the first 8 bytes. The cipher overwrites it
    // while chaining, so it has to be a copy and not the caller's IV. The zero fill serves as the
    // IV when none is given.
    std::uint8_t chain[16] = {};
    if (!iv.empty()) std::memcpy(chain, iv.data(), block);
    cipher->cbc(in.size(), chain, in.data(), out.data());
  }

  if (operation == Operation::Decrypt && padding) {
    const std::size_t pad = checkedPadLength(out, block);
    if (pad == 0) return DataResult::failure("bad PKCS#7 padding");
    // The pad is at most one block and out holds at least one, so this stays within the buffer. A
    // pad of a full block can leave an empty message.
    out.erase(out.end() - static_cast<std::ptrdiff_t>(pad), out.end());
  }
  return DataResult::success(std::move(out));
}

Result<Data> aesECBEncrypt(ByteView key, ByteView input) {
  return crypt(Operation::Encrypt, Algorithm::AES, kOptionPKCS7Padding | kOptionECBMode, key, {},
               input);
}
Result<Data> aesECBDecrypt(ByteView key, ByteView input) {
  return crypt(Operation::Decrypt, Algorithm::AES, kOptionPKCS7Padding | kOptionECBMode, key, {},
               input);
}
Result<Data> aesCBCEncrypt(ByteView key, ByteView iv, ByteView input) {
  return crypt(Operation::Encrypt, Algorithm::AES, kOptionPKCS7Padding, key, iv, input);
}
Result<Data> aesCBCDecrypt(ByteView key, ByteView iv, ByteView input) {
  return crypt(Operation::Decrypt, Algorithm::AES, kOptionPKCS7Padding, key, iv, input);
}
Result<Data> tripleDESECBEncrypt(ByteView key, ByteView input) {
  return crypt(Operation::Encrypt, Algorithm::TripleDES, kOptionPKCS7Padding | kOptionECBMode, key,
               {}, input);
}
Result<Data> tripleDESECBDecrypt(ByteView key, ByteView input) {
  return crypt(Operation::Decrypt, Algorithm::TripleDES, kOptionPKCS7Padding | kOptionECBMode, key,
               {}, input);
}

Data keyFromString(std::string_view text, std::size_t keyLength) {
  Data key(keyLength, 0);
  // find gives npos when there is no NUL, and the minimum turns that into the text's length.
  const std::size_t end = std::min(text.find('\0'), text.size());
  const std::size_t n = std::min(end, keyLength);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(key.data(), text.data(), n);
  return key;
}

}  // namespace os::crypto

/*
 * Checks the cipher from both sides: what it seals must open again to the same data, and any of a
 * table of altered inputs must be refused. Keys come from keyOf, so they are fixed from run to
 * run, while the nonces are random. The tests therefore compare sizes and round trips, not exact
 * sealed bytes.
 */
#include "os/security/ItemCipher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace os::security {
namespace {

// Each seed gives a repeatable key: keyOf(1) starts 1, 8, 15 and keyOf(2) starts 2, 9, 16, so the
// two differ in every byte.
std::array<std::uint8_t, ItemCipher::kKeySize> keyOf(std::uint8_t seed) {
  std::array<std::uint8_t, ItemCipher::kKeySize> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i * 7);
  return key;
}

TEST(ItemCipherTest, SealsWithAFreshNonceAndOpensWhatItSealed) {
  const ItemCipher cipher(keyOf(1));
  const os::Data associated = os::dataFromString("identity");
  // Covers empty data, a single byte, and a length that is no multiple of the 16-byte AES block.
  // The sealed sizes are 28, 29 and 1028.
  for (const std::string& text : {std::string(), std::string("p"), std::string(1000, 'q')}) {
    const os::Data plain = os::dataFromString(text);
    auto first = cipher.seal(plain, associated);
    auto second = cipher.seal(plain, associated);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), ItemCipher::kNonceSize + plain.size() + ItemCipher::kTagSize);
    EXPECT_NE(*first, *second) << "the same data sealed twice must not give the same bytes";
    // Compares the first 12 bytes alone, which ties the difference to the nonce itself.
    EXPECT_NE(os::Data(first->begin(), first->begin() + ItemCipher::kNonceSize),
              os::Data(second->begin(), second->begin() + ItemCipher::kNonceSize));
    EXPECT_EQ(cipher.open(*first, associated), plain);
    EXPECT_EQ(cipher.open(*second, associated), plain);
  }
}

TEST(ItemCipherTest, AnythingButTheSealedBytesWithTheirKeyAndIdentityFailsToOpen) {
  const ItemCipher cipher(keyOf(1));
  const os::Data associated = os::dataFromString("identity");
  const os::Data sealed = *cipher.seal(os::dataFromString("secret data"), associated);
  // Works on a copy and flips one bit, so sealed stays intact for the other cases.
  auto flipped = [&](std::size_t at) {
    os::Data d = sealed;
    d[at] ^= 0x01;
    return d;
  };
  struct Case {
    const char* name;
    std::function<std::optional<os::Data>()> open;
  };
  // The lambdas capture the locals by reference and run later, in the loop below, so they must not
  // outlive this test body. Sealed is 39 bytes here: offset 0 falls in the nonce, 15 in the
  // ciphertext and 38 in the tag. The 27-byte input is one short of nonce plus tag.
  const std::vector<Case> cases{
      {"nonce changed", [&] { return cipher.open(flipped(0), associated); }},
      {"ciphertext changed",
       [&] { return cipher.open(flipped(ItemCipher::kNonceSize + 3), associated); }},
      {"tag changed", [&] { return cipher.open(flipped(sealed.size() - 1), associated); }},
      {"cut short",
       [&] { return cipher.open(os::Data(sealed.begin(), sealed.end() - 1), associated); }},
      {"shorter than nonce and tag", [&] { return cipher.open(os::Data(27, 0), associated); }},
      {"empty", [&] { return cipher.open(os::Data(), associated); }},
      {"another identity", [&] { return cipher.open(sealed, os::dataFromString("identitY")); }},
      {"no identity", [&] { return cipher.open(sealed, os::Data()); }},
      {"another key", [&] { return ItemCipher(keyOf(2)).open(sealed, associated); }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.open(), std::nullopt) << c.name;
  // The untouched bytes still open, so the refusals above come from the changes and not from a bad
  // starting value.
  EXPECT_EQ(cipher.open(sealed, associated), os::dataFromString("secret data"));
}

}  // namespace
}  // namespace os::security

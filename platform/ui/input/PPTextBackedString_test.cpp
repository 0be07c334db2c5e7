/*
 * Checks one emoji through a full archive round trip, then the key it is stored under, then the
 * independence of a copy.
 */
#include "platform/ui/input/PPTextBackedString.h"

#include <gtest/gtest.h>

#include "os/foundation/KeyedArchiver.h"

namespace {

const char* kAngry = "\xF0\x9F\x98\xA0";  // U+1F620

TEST(PPTextBackedString, ArchivesUnderStringAndCopiesIntoANewObject) {
  auto original = PPTextBackedString::stringWithString(kAngry);
  auto data = os::foundation::KeyedArchiver::archivedDataWithRootObject(os::Value(original));
  ASSERT_TRUE(data);
  auto back = os::foundation::KeyedUnarchiver::unarchiveObjectWithData(*data)
                  .objectAs<PPTextBackedString>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->string(), kAngry);

  // The key is "string".
  os::foundation::KeyedArchiver coder;
  // Encoding straight into a coder puts the field at the top level, with no root object around it,
  // so it can be read by key.
  original->encodeWithCoder(coder);
  auto top = os::foundation::KeyedUnarchiver::forReadingWithData(*coder.encodedData());
  ASSERT_TRUE(top);
  EXPECT_EQ(top->decodeObjectForKey("string").str(), kAngry);

  auto copy = original->copy();
  EXPECT_NE(copy, original);
  EXPECT_EQ(copy->string(), original->string());
  // A copy that shared its string would change the original here.
  copy->setString("other");
  EXPECT_EQ(original->string(), kAngry);
}

}  // namespace

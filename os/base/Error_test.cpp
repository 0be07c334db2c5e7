/*
 * Follows three errors of growing content through the accessors and the printed form: one without
 * user info, one with only a description, and one that wraps the second. The last is also printed
 * through describe(), and the first through "%@", to show that both give the error's own
 * description.
 */
#include "os/base/Error.h"

#include <gtest/gtest.h>

#include "os/base/Describe.h"
#include "os/base/URL.h"

namespace os {
namespace {

TEST(ErrorTest, DescriptionsAndKeys) {
  // With no user info the lookups find nothing, and the UserInfo part is left out entirely.
  auto plain = Error::make(kCocoaErrorDomain, 4);
  EXPECT_EQ(plain->localizedDescription(),
            "The operation couldn\u2019t be completed. (NSCocoaErrorDomain error 4.)");
  EXPECT_EQ(plain->localizedFailureReason(), "");
  EXPECT_EQ(plain->underlyingError(), nullptr);
  EXPECT_EQ(plain->description(), "Error Domain=NSCocoaErrorDomain Code=4 \"(null)\"");

  auto timeout = Error::withDescription(kURLErrorDomain, -1001, "The request timed out.");
  EXPECT_EQ(timeout->localizedDescription(), "The request timed out.");
  // The description appears twice, once in quotes and once as the user info entry it came from.
  EXPECT_EQ(timeout->description(),
            "Error Domain=NSURLErrorDomain Code=-1001 \"The request timed out.\" "
            "UserInfo={NSLocalizedDescription=The request timed out.}");

  auto wrapped = Error::make(
      "com.example", 7,
      Value::dict({{kLocalizedDescriptionKey, "Payment failed"},
                   {kLocalizedFailureReasonErrorKey, "Declined"},
                   {kUnderlyingErrorKey, Value(timeout)},
                   {kURLErrorFailingURLErrorKey, Value(URL::parse("https://pay.example/x"))}}));
  EXPECT_EQ(wrapped->localizedFailureReason(), "Declined");
  // Compares pointers: the wrapped error must be the same object, not an equal copy.
  EXPECT_EQ(wrapped->underlyingError(), timeout);
  EXPECT_EQ(wrapped->userInfo()[kURLErrorFailingURLErrorKey].url()->host(), "pay.example");
  // The entries are expected in the order they were given, so this text relies on the dictionary
  // keeping insertion order.
  EXPECT_EQ(describe(Value(wrapped)),
            "Error Domain=com.example Code=7 \"Payment failed\" "
            "UserInfo={NSLocalizedDescription=Payment failed, NSLocalizedFailureReason=Declined, "
            "NSUnderlyingError={Error Domain=NSURLErrorDomain Code=-1001 \"The request timed "
            "out.\" UserInfo={NSLocalizedDescription=The request timed out.}}, "
            "NSErrorFailingURLKey=https://pay.example/x}");
  EXPECT_EQ(format("failed: %@", Value(plain)),
            "failed: Error Domain=NSCocoaErrorDomain Code=4 \"(null)\"");
}

}  // namespace
}  // namespace os

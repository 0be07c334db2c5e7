// NSMutableAttributedString(PPAddition): marking a range as a text-backed
// run (NSAttributedString+PPAddition.h).
#pragma once

#include <memory>

#include "os/base/Strings.h"
#include "os/text/AttributedString.h"
#include "platform/ui/input/PPTextBackedString.h"

struct NSMutableAttributedString_PPAddition {
  // A present value becomes the text-backed attribute over the range; none
  // removes the attribute from the range.
  static void pp_setTextBackedString(os::text::AttributedString& text,
                                     const std::shared_ptr<PPTextBackedString>& value,
                                     os::Range16 range);
};

/*
 * Sets or clears the attribute that pp_plainTextForRange reads; the object is wrapped in an
 * os::Value because the reader gets it back through value().objectAs.
 */
#include "platform/ui/input/NSAttributedString+PPAddition.h"
#include "platform/ui/input/NSMutableAttributedString+PPAddition.h"

void NSMutableAttributedString_PPAddition::pp_setTextBackedString(
    os::text::AttributedString& text, const std::shared_ptr<PPTextBackedString>& value,
    os::Range16 range) {
  if (value) {
    text.addAttribute(PPTextBackedStringAttributeName, os::text::AttributeValue(os::Value(value)),
                      range);
  } else {
    text.removeAttribute(PPTextBackedStringAttributeName, range);
  }
}

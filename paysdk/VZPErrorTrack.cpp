/*
 * Turns a kind number, a code and a detail into one comma-separated entry; the values are stored
 * as given and made safe when the text is built.
 */
#include "paysdk/VZPErrorTrack.h"

#include "paysdk/VZPTrackUtil.h"

VZPErrorTrack::VZPErrorTrack(std::int32_t kind, std::optional<std::string> code,
                             std::optional<std::string> detail)
    : errorType_(typeForKind(kind)), errorCode_(std::move(code)), errorDetail_(std::move(detail)) {}

std::optional<std::string> VZPErrorTrack::typeForKind(std::int32_t kind) {
  switch (kind) {
    case kVZPErrorKindBiz:
      return "ex";
    case kVZPErrorKindNet:
      return "ne";
    case kVZPErrorKindCrash:
      return "cs";
    case kVZPErrorKindWarn:
      return "wr";
    // An unknown kind still makes an entry; just its type is nil.
    default:
      return std::nullopt;
  }
}

std::string VZPErrorTrack::description() const {
  return VZPTrackUtil::safeString(errorType_) + "," + VZPTrackUtil::safeString(errorCode_) + "," +
         VZPTrackUtil::safeString(errorDetail_) + ",-";
}

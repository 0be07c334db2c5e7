/*
 * Wraps the payload as a text value for ZERUZURIServiceCall::execute, with NSString as the result
 * class.
 */
#include "VUDorUdedovuzIRE/Sources/ZERUZURIBugTrackMessageService.h"

#include "VUDorUdedovuzIRE/Sources/ZERUZURIServiceCall.h"

os::Value ZERUZURIBugTrackMessageService::logCollect(const std::string& payload) {
  return ZERUZURIServiceCall::execute(kLogCollectType, "NSString", os::Value(payload));
}

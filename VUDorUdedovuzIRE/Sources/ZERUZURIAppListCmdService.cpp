/*
 * Sends the first and the repeated app-list command through ZERUZURIServiceCall::execute; the two
 * differ only in operation type. An absent request passes parameterOf and becomes the null object,
 * so one parameter is still sent.
 */
#include "VUDorUdedovuzIRE/Sources/ZERUZURIAppListCmdService.h"

#include "VUDorUdedovuzIRE/Sources/ZERUZURIServiceCall.h"

os::Value ZERUZURIAppListCmdService::getAppListCmd(
    const std::shared_ptr<ZERUZURIAppListCmdRequest>& request) {
  return ZERUZURIServiceCall::execute(kGetType, "ZERUZURIAppListCmdResult",
                                      ZERUZURIServiceCall::parameterOf(request));
}

os::Value ZERUZURIAppListCmdService::reGetAppListCmd(
    const std::shared_ptr<ZERUZURIAppListCmdRequest>& request) {
  return ZERUZURIServiceCall::execute(kReGetType, "ZERUZURIAppListCmdResult",
                                      ZERUZURIServiceCall::parameterOf(request));
}

/*
 * Builds the method description and the one-element parameter list for the default RPC client.
 */
#include "VUDorUdedovuzIRE/Sources/ZERUZURIServiceCall.h"

#include "rpc/ZRRpcClient.h"

os::Value ZERUZURIServiceCall::execute(const char* operationType, const char* resultClass,
                                       const os::Value& parameter) {
  // The class name is wrapped as a property type text: NSString becomes @"NSString".
  const std::string returnType = std::string("@\"") + resultClass + "\"";
  return ZRRpcClient::defaultClient().executeMethod(
      ZRRpcMethod::make(operationType, returnType),
      os::Value::array({parameter.isNil() ? os::Value::null() : parameter}));
}

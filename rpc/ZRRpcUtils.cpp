/*
 * Builds the RPC client's errors from a code, two optional texts and extra entries; a description
 * given without a reason is dropped, so callers pass at least an empty reason.
 */
#include "rpc/ZRRpcUtils.h"

os::ErrorPtr ZRRpcUtils::errorWithCode(std::int32_t code, std::optional<std::string> reason,
                                       std::optional<std::string> description,
                                       const os::Value& extra) {
  os::MutableDict info;
  if (reason) {
    info.set(os::kLocalizedFailureReasonErrorKey, os::Value(std::move(*reason)));
    if (description) info.set(os::kLocalizedDescriptionKey, os::Value(std::move(*description)));
  }
  info.addEntries(extra);
  return os::Error::make(kZRRpcErrorDomain, code, info.value().copy());
}

// The user centre pages' readings of reply and store values: a request field
// sends nil as "", a shown text takes a text or a number and nothing else,
// cut to the platform's label length (MVBaseResponse::labelText).
#pragma once

#include <string>

#include "os/base/Describe.h"
#include "os/base/Value.h"
#include "platform/account/MVBaseResponse.h"

namespace mvuc {

inline os::Value orEmpty(const os::Value& value) { return value.isNil() ? os::Value("") : value; }

inline std::string textOf(const os::Value& value) { return MVBaseResponse::labelText(value); }

}  // namespace mvuc

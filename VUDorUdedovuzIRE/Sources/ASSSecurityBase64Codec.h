// ASSSecurityBase64Codec: the Base64 codec (see Base64Codec) under the name
// the security SDK's utilities and storage know it by.
#pragma once

#include "VUDorUdedovuzIRE/Sources/Base64Codec.h"

class ASSSecurityBase64Codec : public Base64Codec {};

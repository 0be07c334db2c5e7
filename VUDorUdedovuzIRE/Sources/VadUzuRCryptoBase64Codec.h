// VadUzuRCryptoBase64Codec: the Base64 codec (see Base64Codec) under the
// crypto component's name; nothing in the system calls it.
#pragma once

#include "VUDorUdedovuzIRE/Sources/Base64Codec.h"

class VadUzuRCryptoBase64Codec : public Base64Codec {};

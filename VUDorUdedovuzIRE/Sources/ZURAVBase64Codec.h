// ZURAVBase64Codec: the Base64 codec (see Base64Codec) under the name the
// device identifier knows it by.
#pragma once

#include "VUDorUdedovuzIRE/Sources/Base64Codec.h"

class ZURAVBase64Codec : public Base64Codec {};

// UIImage(SDPNetworkingSafeImageLoading): image decoding serialised by one
// process-wide lock (made on first use), so no two threads decode through
// it at the same time.
#pragma once

#include "os/base/Data.h"
#include "os/graphics/Image.h"

// The image of the data, or nullptr.
os::graphics::ImagePtr SDP_safeImageWithData(const os::Data& data);

// The option bits, origins, phases and blocks that the web-image manager,
// its request operations and the view setters share.
#pragma once

#include <cstdint>
#include <functional>

#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/graphics/Image.h"

using MVWebImageFlags = std::uint64_t;
inline constexpr MVWebImageFlags MVWebImageFlagNetworkIndicator = 1 << 0;
inline constexpr MVWebImageFlags MVWebImageFlagProgressive = 1 << 1;
inline constexpr MVWebImageFlags MVWebImageFlagProgressiveBlurred = 1 << 2;
inline constexpr MVWebImageFlags MVWebImageFlagURLCachePolicy = 1 << 3;
inline constexpr MVWebImageFlags MVWebImageFlagTrustAnyServer = 1 << 4;
inline constexpr MVWebImageFlags MVWebImageFlagBackgroundTask = 1 << 5;
inline constexpr MVWebImageFlags MVWebImageFlagCookies = 1 << 6;
inline constexpr MVWebImageFlags MVWebImageFlagReload = 1 << 7;
inline constexpr MVWebImageFlags MVWebImageFlagNoDiskCache = 1 << 8;
inline constexpr MVWebImageFlags MVWebImageFlagNoPlaceholder = 1 << 9;
inline constexpr MVWebImageFlags MVWebImageFlagNoDecode = 1 << 10;
inline constexpr MVWebImageFlags MVWebImageFlagFirstFrameOnly = 1 << 11;
inline constexpr MVWebImageFlags MVWebImageFlagFadeIn = 1 << 12;
inline constexpr MVWebImageFlags MVWebImageFlagManualSet = 1 << 13;
inline constexpr MVWebImageFlags MVWebImageFlagBlacklistFailures = 1 << 14;

// Where a delivered image came from.
enum MVWebImageOrigin : int {
  MVWebImageOriginNone = 0,
  MVWebImageOriginMemoryCacheFast = 1,  // read at once by a setter on the main thread
  MVWebImageOriginMemoryCache = 2,
  MVWebImageOriginDiskCache = 3,
  MVWebImageOriginRemote = 4,
};

// What a completion call means.
enum MVWebImagePhase : int {
  MVWebImagePhaseProgress = -1,
  MVWebImagePhaseCancelled = 0,
  MVWebImagePhaseFinished = 1,
};

// Expected is -1 when unknown.
using MVWebImageProgressBlock = std::function<void(std::int64_t received, std::int64_t expected)>;
using MVWebImageTransformBlock = std::function<os::graphics::ImagePtr(
    const os::graphics::ImagePtr& image, const os::URLPtr& url)>;
using MVWebImageCompletionBlock =
    std::function<void(const os::graphics::ImagePtr& image, const os::URLPtr& url,
                       MVWebImageOrigin origin, MVWebImagePhase phase, const os::ErrorPtr& error)>;

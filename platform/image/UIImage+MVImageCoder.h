// UIImage(MVImageCoder): what every image of the system has: a decoded copy,
// the decoded-for-display mark, the data representation used by the image
// cache, and saving to the photo album. Operations take the image first.
#pragma once

#include <functional>
#include <memory>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/graphics/Image.h"

// The receiver when it is marked decoded, has no bitmap or cannot be
// decoded (it is then marked decoded all the same); otherwise a new image
// in the display layout with the receiver's scale and orientation, marked.
os::graphics::ImagePtr MV_imageByDecoded(const os::graphics::ImagePtr& image);

// True for a system animated image (two or more images), a sprite sheet,
// or an image marked decoded for display.
bool MV_isDecodedForDisplay(const os::graphics::Image& image);
// Stores the mark (an associated number under "MV_isDecodedForDisplay").
void setMV_isDecodedForDisplay(const os::graphics::Image& image, bool decoded);

// The file data of an animated MVImage, else PNG (with alpha) or JPEG at
// quality 0.9 (opaque) of the upright picture.
os::Data MV_imageDataRepresentation(const os::graphics::ImagePtr& image);
// The same; forSystem refuses the file data of types other than GIF and PNG.
os::Data _MV_dataRepresentationForSystem(const os::graphics::ImagePtr& image, bool forSystem);

// Writes the data representation (for the system) to the photo album on the
// default global queue; the block, when given, gets the asset URL and the
// error on the main queue.
using MVSaveToAlbumCompletion =
    std::function<void(std::shared_ptr<const os::URL> assetURL, os::ErrorPtr error)>;
void MV_saveToAlbumWithCompletionBlock(const os::graphics::ImagePtr& image,
                                       MVSaveToAlbumCompletion completion);

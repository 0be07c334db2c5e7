/*
 * Converts between EXIF orientation numbers and ImageOrientation through two switches that must
 * stay inverses of each other, so that 6 becomes Right and Right becomes 6 again.
 */
#include "os/graphics/ImageOrientation.h"

namespace os::graphics {

ImageOrientation orientationFromEXIF(int exif) {
  switch (exif) {
    case 2:
      return ImageOrientation::UpMirrored;
    case 3:
      return ImageOrientation::Down;
    case 4:
      return ImageOrientation::DownMirrored;
    case 5:
      return ImageOrientation::LeftMirrored;
    case 6:
      return ImageOrientation::Right;
    case 7:
      return ImageOrientation::RightMirrored;
    case 8:
      return ImageOrientation::Left;
    default:
      return ImageOrientation::Up;
  }
}

int exifFromOrientation(ImageOrientation o) {
  switch (o) {
    case ImageOrientation::Up:
      return 1;
    case ImageOrientation::UpMirrored:
      return 2;
    case ImageOrientation::Down:
      return 3;
    case ImageOrientation::DownMirrored:
      return 4;
    case ImageOrientation::LeftMirrored:
      return 5;
    case ImageOrientation::Right:
      return 6;
    case ImageOrientation::RightMirrored:
      return 7;
    case ImageOrientation::Left:
      return 8;
  }
  // Reached only by a value outside the enumerators, such as a cast int, which counts as upright.
  return 1;
}

// True for EXIF 5 to 8, which involve a quarter turn: a 400 x 300 picture stored with 6 is shown
// as 300 x 400.
bool swapsDimensions(ImageOrientation o) {
  return o == ImageOrientation::Left || o == ImageOrientation::Right ||
         o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
}

}  // namespace os::graphics

// Image orientation (UIImageOrientation values) and its EXIF counterpart.
#pragma once

namespace os::graphics {

enum class ImageOrientation : int {
  Up = 0,
  Down = 1,           // 180°
  Left = 2,           // shown rotated 90° counter-clockwise
  Right = 3,          // shown rotated 90° clockwise
  UpMirrored = 4,     // mirrored left-right
  DownMirrored = 5,   // mirrored top-bottom
  LeftMirrored = 6,   // transposed
  RightMirrored = 7,  // transverse
};

// EXIF orientation 1..8 to the image orientation (anything else: Up).
ImageOrientation orientationFromEXIF(int exif);
int exifFromOrientation(ImageOrientation o);
// True when showing the picture upright swaps its width and height.
bool swapsDimensions(ImageOrientation o);

}  // namespace os::graphics

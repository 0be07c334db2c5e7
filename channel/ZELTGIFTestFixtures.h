// GIF files written with giflib for the GIF image and view tests.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "os/base/Data.h"
#include "os/testing/GIFWriting.h"

namespace zelt_gif_testing {

// One frame: its delay in hundredths of a second, or no graphic control
// block at all (no delay given).
struct GIFFrame {
  int delayCentiseconds = 10;
  bool control = true;
};

// A GIF of width × height whose frame i is filled with colour index i % 256
// (red = i % 256, green = blue = 0). A loop count below 0 writes no loop
// extension.
inline os::Data makeGIF(int width, int height, const std::vector<GIFFrame>& frames, int loopCount) {
  os::Data out;
  int err = 0;
  GifFileType* gif = os::testing::openGIFWriter(&out, &err);
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i)
    colors[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i), 0, 0};
  ColorMapObject* map = GifMakeMapObject(256, colors.data());
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  if (loopCount >= 0) {
    os::testing::putGIFLoopCount(gif, loopCount);
  }
  std::vector<GifByteType> row(static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].control) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSE_DO_NOT;
      gcb.DelayTime = frames[i].delayCentiseconds;
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::fill(row.begin(), row.end(), static_cast<GifByteType>(i % 256));
    for (int y = 0; y < height; ++y) EGifPutLine(gif, row.data(), width);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// Frames of equal delay.
inline std::vector<GIFFrame> frames(std::size_t count, int delayCentiseconds = 10) {
  return std::vector<GIFFrame>(count, GIFFrame{delayCentiseconds, true});
}

}  // namespace zelt_gif_testing

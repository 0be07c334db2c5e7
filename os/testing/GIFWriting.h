// Writing GIF files with giflib in tests and benchmarks: a writer into
// memory and the application extension that carries the loop count. Header
// only; its users link giflib (through os_graphics).
#pragma once

#include <gif_lib.h>

#include "os/base/Data.h"

namespace os::testing {

// A giflib writer appending to `out`; null when giflib refuses (`error` says
// why). Close it with EGifCloseFile.
inline GifFileType* openGIFWriter(os::Data* out, int* error) {
  return EGifOpen(
      out,
      [](GifFileType* g, const GifByteType* b, int n) {
        auto* o = static_cast<os::Data*>(g->UserData);
        o->insert(o->end(), b, b + n);
        return n;
      },
      error);
}

// The "NETSCAPE2.0" extension: play `loopCount` times (0: for ever).
inline void putGIFLoopCount(GifFileType* gif, int loopCount) {
  const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  GifByteType sub[] = {1, static_cast<GifByteType>(loopCount & 0xFF),
                       static_cast<GifByteType>((loopCount >> 8) & 0xFF)};
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, sizeof(app), app);
  EGifPutExtensionBlock(gif, sizeof(sub), sub);
  EGifPutExtensionTrailer(gif);
}

}  // namespace os::testing

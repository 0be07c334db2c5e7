/*
 * Keeps a per-thread stack of drawing contexts whose top is the current one; an entry is flagged
 * as begun here or pushed from outside, and each kind is removed by its own call.
 */
#include "os/graphics/ImageContext.h"

#include <vector>

namespace os::graphics {

namespace {
struct Entry {
  std::shared_ptr<Context> context;
  bool imageContext = false;
};
thread_local std::vector<Entry> tStack;
}  // namespace

void beginImageContextWithOptions(Size size, bool opaque, double scale) {
  auto ctx = Context::createImageContext(size, opaque, scale);
  if (!ctx) return;
  tStack.push_back({std::move(ctx), true});
}

void beginImageContext(Size size) { beginImageContextWithOptions(size, false, 1.0); }

ImagePtr getImageFromCurrentImageContext() {
  if (tStack.empty() || !tStack.back().imageContext) return nullptr;
  Context& c = *tStack.back().context;
  return Image::imageWithCGImage(c.makeImage(), c.scale());
}

void endImageContext() {
  // The search goes from the top down past pushed contexts, which stay on the stack. The base() of
  // the next reverse iterator is the forward iterator to the found entry itself.
  for (auto it = tStack.rbegin(); it != tStack.rend(); ++it) {
    if (it->imageContext) {
      tStack.erase(std::next(it).base());
      return;
    }
  }
}

std::shared_ptr<Context> getCurrentContext() {
  return tStack.empty() ? nullptr : tStack.back().context;
}

void pushContext(std::shared_ptr<Context> context) {
  if (context) tStack.push_back({std::move(context), false});
}

void popContext() {
  if (!tStack.empty() && !tStack.back().imageContext) tStack.pop_back();
}

}  // namespace os::graphics

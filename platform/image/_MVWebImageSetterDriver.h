// _MVWebImageSetterDriver: the one algorithm behind every view image setter
// (image views, highlighted images, layers, annotation views, button
// states). A target says how to read and write its picture; the driver:
//   1. bumps the setter's sentinel (cancelling what the view was loading);
//   2. on the main thread, synchronously: removes the old fade, shows the
//      placeholder or a memory hit (origin 1, no operation);
//   3. on the setter queue: asks the manager for an operation;
//   4. results hop through the setter queue (so the operation's sentinel is
//      known) to the main queue, where a superseded result is reported with
//      phase 0 and never shown.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/graphics/Image.h"
#include "os/ui/Layer.h"
#include "platform/image/MVWebImageFlags.h"
#include "platform/image/_MVWebImageSetter.h"

class MVWebImageManager;

struct _MVWebImageSetterTarget {
  // Main thread only.
  std::function<void(os::Object& owner, const os::graphics::ImagePtr& image)> setImage;
  // Whether a fade may be removed or added now (main thread).
  std::function<bool(os::Object& owner)> fadeAllowed;
  // The layer that carries the fade.
  std::function<os::ui::LayerPtr(os::Object& owner)> fadeLayer;
};

struct _MVWebImageSetterDriver {
  static constexpr const char* kFadeKey = "MVWebImageFade";

  // The setter kept on the owner under the key, made when missing.
  static std::shared_ptr<_MVWebImageSetter> lazySetter(os::Object& owner, const std::string& key);
  // The setter kept on the owner, or nullptr.
  static std::shared_ptr<_MVWebImageSetter> setter(const os::Object& owner, const std::string& key);

  static void run(const std::shared_ptr<os::Object>& owner,
                  const std::shared_ptr<_MVWebImageSetter>& setter,
                  const _MVWebImageSetterTarget& target, const os::URLPtr& url,
                  const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                  std::shared_ptr<MVWebImageManager> manager, MVWebImageProgressBlock progress,
                  MVWebImageTransformBlock transform, MVWebImageCompletionBlock completion);

  // A URL from a URL value or a URL text (nullptr for anything else).
  static os::URLPtr urlFrom(const os::Value& value);
};

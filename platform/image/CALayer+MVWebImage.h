// CALayer(MVWebImage): a layer's contents (the image's bitmap) from a URL,
// like the image view's setter; with the fade bit the layer itself always
// gets the fade (no highlight test).
#pragma once

#include <memory>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/graphics/Image.h"
#include "os/ui/Layer.h"
#include "platform/image/MVWebImageFlags.h"

// A forward declaration is enough because the manager is only named inside a shared_ptr here.
class MVWebImageManager;

void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder);
// Passes a null placeholder on, with the caller's options.
void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        MVWebImageFlags options);
// For callers that need the result but neither progress nor a transform.
void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageCompletionBlock completion);
void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion);
// The full form, in which the other overloads end. A null layer makes it return at once, without
// calling the completion.
void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        std::shared_ptr<MVWebImageManager> manager,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion);
// Answers nullptr when no setter is kept for the layer. It takes a reference, so unlike the
// setters it cannot be given a null layer.
os::URLPtr MV_imageURL(const os::ui::Layer& layer);
// Does nothing when no setter is kept for the layer.
void MV_cancelCurrentImageRequest(const os::ui::Layer& layer);

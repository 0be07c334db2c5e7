// UIImageView(MVWebImage): an image view's image and highlighted image from
// a URL, through the web-image manager (see _MVWebImageSetterDriver.h for
// the steps). The URL may be a URL value or a URL text; without a manager
// the shared one is used. May be called from any thread; the view is
// touched on the main thread only, and the completion runs there.
#pragma once

#include <memory>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/graphics/Image.h"
#include "os/ui/ImageView.h"
#include "platform/image/MVWebImageFlags.h"

class MVWebImageManager;

// --- image ---
void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder);
void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        MVWebImageFlags options);
void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageCompletionBlock completion);
void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion);
void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        std::shared_ptr<MVWebImageManager> manager,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion);
// The URL last asked for (nullptr without a request or after a cancel).
os::URLPtr MV_imageURL(const os::ui::ImageView& view);
// Runs the full form with the URL alone.
void setMV_imageURL(const std::shared_ptr<os::ui::ImageView>& view, const os::URLPtr& url);
void MV_cancelCurrentImageRequest(const os::ui::ImageView& view);

// --- highlighted image ---
void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url, const os::graphics::ImagePtr& placeholder);
void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url, MVWebImageFlags options);
void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url, const os::graphics::ImagePtr& placeholder,
                                   MVWebImageFlags options, MVWebImageCompletionBlock completion);
// Passes the transform on, like every other short form.
void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url, const os::graphics::ImagePtr& placeholder,
                                   MVWebImageFlags options, MVWebImageProgressBlock progress,
                                   MVWebImageTransformBlock transform,
                                   MVWebImageCompletionBlock completion);
void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url, const os::graphics::ImagePtr& placeholder,
                                   MVWebImageFlags options,
                                   std::shared_ptr<MVWebImageManager> manager,
                                   MVWebImageProgressBlock progress,
                                   MVWebImageTransformBlock transform,
                                   MVWebImageCompletionBlock completion);
os::URLPtr MV_highlightedImageURL(const os::ui::ImageView& view);
void MV_cancelCurrentHighlightedImageRequest(const os::ui::ImageView& view);

// MKAnnotationView(MVWebImage): an annotation view's image from a URL, like
// the image view's setter; with the fade bit the fade is removed and added
// only while the view is not highlighted.
#pragma once

#include <memory>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/graphics/Image.h"
#include "os/ui/AnnotationView.h"
#include "platform/image/MVWebImageFlags.h"

class MVWebImageManager;

void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder);
void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        MVWebImageFlags options);
void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageCompletionBlock completion);
void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion);
void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        std::shared_ptr<MVWebImageManager> manager,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion);
// The URL the view was last asked to show (nullptr after a cancel).
os::URLPtr MV_imageURL(const os::ui::AnnotationView& view);
void MV_cancelCurrentImageRequest(const os::ui::AnnotationView& view);

/*
 * Loads a layer's contents from a URL by handing the work to _MVWebImageSetterDriver. The shorter
 * overloads fill in defaults and end in the overload that takes a manager, the one place here that
 * calls the driver's run. That overload gets the layer's setter under a fixed key; the URL query
 * and the cancel look the setter up under the same key, so they act on the request the load
 * started. What is particular to layers sits in one shared target of three callbacks.
 */
#include <utility>

#include "platform/image/CALayer+MVWebImage.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/_MVWebImageSetterDriver.h"

namespace {

constexpr const char* kLayerSetterKey = "_MVWebImageSetter.layer.contents";

// Built on the first call and then shared by all layers: the callbacks capture nothing and get
// their layer as the owner argument.
const _MVWebImageSetterTarget& layerTarget() {
  static const _MVWebImageSetterTarget target{
      [](os::Object& owner, const os::graphics::ImagePtr& image) {
        // The cast is unchecked, so this target must only be run with a Layer as owner. A null
        // image clears the contents.
        static_cast<os::ui::Layer&>(owner).setContents(image ? image->CGImage() : nullptr);
      },
      [](os::Object&) { return true; },
      [](os::Object& owner) {
        // The layer is its own fade layer. shared_from_this needs a layer already held by a
        // shared_ptr, which the setters' parameter type ensures.
        return std::static_pointer_cast<os::ui::Layer>(owner.shared_from_this());
      }};
  return target;
}

}  // namespace

void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder) {
  // The four nullptrs stand for manager, progress, transform and completion, in that order.
  MV_setImageWithURL(layer, url, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        MVWebImageFlags options) {
  MV_setImageWithURL(layer, url, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageCompletionBlock completion) {
  MV_setImageWithURL(layer, url, placeholder, options, nullptr, nullptr, nullptr,
                     std::move(completion));
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion) {
  MV_setImageWithURL(layer, url, placeholder, options, nullptr, std::move(progress),
                     std::move(transform), std::move(completion));
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::Layer>& layer, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        std::shared_ptr<MVWebImageManager> manager,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion) {
  // Must come before *layer is used below. The completion is not called in this case.
  if (!layer) return;
  auto setter = _MVWebImageSetterDriver::lazySetter(*layer, kLayerSetterKey);
  _MVWebImageSetterDriver::run(layer, setter, layerTarget(), _MVWebImageSetterDriver::urlFrom(url),
                               placeholder, options, std::move(manager), std::move(progress),
                               std::move(transform), std::move(completion));
}

os::URLPtr MV_imageURL(const os::ui::Layer& layer) {
  auto setter = _MVWebImageSetterDriver::setter(layer, kLayerSetterKey);
  // A layer without a setter has no URL to report.
  return setter ? setter->imageURL() : nullptr;
}

void MV_cancelCurrentImageRequest(const os::ui::Layer& layer) {
  if (auto setter = _MVWebImageSetterDriver::setter(layer, kLayerSetterKey)) setter->cancel();
}

/*
 * Loads an annotation view's image from a URL through _MVWebImageSetterDriver. The convenience
 * overloads add default arguments and end in the overload with a manager, which fetches the view's
 * setter, turns the url value into a URL and starts the driver. The URL query and the cancel find
 * that setter again by the same key. The driver reaches the view only through the callbacks of a
 * shared target, which set the image, test the highlight and name the layer.
 */
#include <utility>

#include "platform/image/MKAnnotationView+MVWebImage.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/_MVWebImageSetterDriver.h"

namespace {

constexpr const char* kAnnotationSetterKey = "_MVWebImageSetter.annotationView.image";

// Unchecked downcast for the callbacks below. It holds because annotationTarget is only run with
// an AnnotationView as owner.
os::ui::AnnotationView& annotationView(os::Object& owner) {
  return static_cast<os::ui::AnnotationView&>(owner);
}

// One target serves all views, since the callbacks capture nothing. The highlight is read when the
// callback runs, not when the request starts, so a view highlighted during the load is judged by
// its state at that moment.
const _MVWebImageSetterTarget& annotationTarget() {
  static const _MVWebImageSetterTarget target{
      [](os::Object& owner, const os::graphics::ImagePtr& image) {
        // The image goes through the view's own setImage, so a subclass that overrides it sees
        // each picture set this way.
        annotationView(owner).setImage(image);
      },
      [](os::Object& owner) { return !annotationView(owner).isHighlighted(); },
      [](os::Object& owner) { return annotationView(owner).layer(); }};
  return target;
}

}  // namespace

void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder) {
  MV_setImageWithURL(view, url, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        MVWebImageFlags options) {
  // The nullptr after url is the placeholder; the four after options are manager, progress,
  // transform and completion.
  MV_setImageWithURL(view, url, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageCompletionBlock completion) {
  MV_setImageWithURL(view, url, placeholder, options, nullptr, nullptr, nullptr,
                     std::move(completion));
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion) {
  MV_setImageWithURL(view, url, placeholder, options, nullptr, std::move(progress),
                     std::move(transform), std::move(completion));
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::AnnotationView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        std::shared_ptr<MVWebImageManager> manager,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion) {
  // Returns before *view is used; neither the driver nor the completion is called.
  if (!view) return;
  auto setter = _MVWebImageSetterDriver::lazySetter(*view, kAnnotationSetterKey);
  _MVWebImageSetterDriver::run(
      view, setter, annotationTarget(), _MVWebImageSetterDriver::urlFrom(url), placeholder, options,
      std::move(manager), std::move(progress), std::move(transform), std::move(completion));
}

os::URLPtr MV_imageURL(const os::ui::AnnotationView& view) {
  auto setter = _MVWebImageSetterDriver::setter(view, kAnnotationSetterKey);
  // A view that has no setter answers nullptr.
  return setter ? setter->imageURL() : nullptr;
}

void MV_cancelCurrentImageRequest(const os::ui::AnnotationView& view) {
  // Without a setter there is no request to cancel, and the call does nothing.
  if (auto setter = _MVWebImageSetterDriver::setter(view, kAnnotationSetterKey)) setter->cancel();
}

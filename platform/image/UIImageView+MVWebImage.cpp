/*
 * Loads an image view's normal and highlighted pictures from URLs, as two separate requests on one
 * view. The short forms fill in defaults and forward to the full form of their family, which
 * fetches the setter kept under that family's key and passes it to the driver with a target, a
 * table of callbacks saying where a picture goes and when it may fade. The URL getters and cancel
 * functions look up the setter by the same key, so they see just the request of their own family.
 */
#include <utility>

#include "platform/image/MVWebImageManager.h"
#include "platform/image/UIImageView+MVWebImage.h"
#include "platform/image/_MVWebImageSetterDriver.h"

namespace {

// The keys must differ: with a shared key, a highlighted load would take over the setter of the
// normal one, and cancelling either would cancel both.
constexpr const char* kImageSetterKey = "_MVWebImageSetter.imageView.image";
constexpr const char* kHighlightedSetterKey = "_MVWebImageSetter.imageView.highlightedImage";

// The cast is unchecked. It holds because both targets below are handed to the driver only
// together with an ImageView as the owner.
os::ui::ImageView& imageView(os::Object& owner) { return static_cast<os::ui::ImageView&>(owner); }

// Built on first use and then shared by all views. The callbacks capture nothing and receive the
// view as an argument, so the table carries no state of a particular view or request.
const _MVWebImageSetterTarget& imageTarget() {
  static const _MVWebImageSetterTarget target{
      [](os::Object& owner, const os::graphics::ImagePtr& image) {
        imageView(owner).setImage(image);
      },
      // A highlighted view shows its highlighted image: no fade for the
      // normal one.
      [](os::Object& owner) { return !imageView(owner).isHighlighted(); },
      [](os::Object& owner) { return imageView(owner).layer(); }};
  return target;
}

// The fade condition is the reverse of imageTarget's: the highlighted picture is on screen only
// while the view is highlighted. Both targets answer the same layer, so a fade for a hidden
// picture would animate the visible one.
const _MVWebImageSetterTarget& highlightedTarget() {
  static const _MVWebImageSetterTarget target{
      [](os::Object& owner, const os::graphics::ImagePtr& image) {
        imageView(owner).setHighlightedImage(image);
      },
      [](os::Object& owner) { return imageView(owner).isHighlighted(); },
      [](os::Object& owner) { return imageView(owner).layer(); }};
  return target;
}

}  // namespace

void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder) {
  // Only the full form takes eight arguments, so the literal 0 and the nullptrs cannot select
  // another overload.
  MV_setImageWithURL(view, url, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        MVWebImageFlags options) {
  MV_setImageWithURL(view, url, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageCompletionBlock completion) {
  // Callbacks are taken by value and moved at each hop, so forwarding does not copy what they
  // capture.
  MV_setImageWithURL(view, url, placeholder, options, nullptr, nullptr, nullptr,
                     std::move(completion));
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion) {
  MV_setImageWithURL(view, url, placeholder, options, nullptr, std::move(progress),
                     std::move(transform), std::move(completion));
}

void MV_setImageWithURL(const std::shared_ptr<os::ui::ImageView>& view, const os::Value& url,
                        const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
                        std::shared_ptr<MVWebImageManager> manager,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion) {
  // A null view ends the call without a request and without calling the completion, so a caller
  // must not wait for it.
  if (!view) return;
  auto setter = _MVWebImageSetterDriver::lazySetter(*view, kImageSetterKey);
  _MVWebImageSetterDriver::run(view, setter, imageTarget(), _MVWebImageSetterDriver::urlFrom(url),
                               placeholder, options, std::move(manager), std::move(progress),
                               std::move(transform), std::move(completion));
}

// Null has two causes: the view has no setter under this key, or its setter holds no URL, as after
// a cancel.
os::URLPtr MV_imageURL(const os::ui::ImageView& view) {
  auto setter = _MVWebImageSetterDriver::setter(view, kImageSetterKey);
  return setter ? setter->imageURL() : nullptr;
}

void setMV_imageURL(const std::shared_ptr<os::ui::ImageView>& view, const os::URLPtr& url) {
  // A null url is passed on as an empty Value and still goes through the full form, instead of
  // returning early.
  MV_setImageWithURL(view, url ? os::Value(url) : os::Value(), nullptr, 0, nullptr, nullptr,
                     nullptr, nullptr);
}

void MV_cancelCurrentImageRequest(const os::ui::ImageView& view) {
  // No setter means nothing was requested under this key, so there is nothing to cancel. Otherwise
  // the URL is cleared at once, while the completion reports the cancelled phase later.
  if (auto setter = _MVWebImageSetterDriver::setter(view, kImageSetterKey)) setter->cancel();
}

void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url,
                                   const os::graphics::ImagePtr& placeholder) {
  MV_setHighlightedImageWithURL(view, url, placeholder, 0, nullptr, nullptr, nullptr, nullptr);
}

void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url, MVWebImageFlags options) {
  MV_setHighlightedImageWithURL(view, url, nullptr, options, nullptr, nullptr, nullptr, nullptr);
}

void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url, const os::graphics::ImagePtr& placeholder,
                                   MVWebImageFlags options, MVWebImageCompletionBlock completion) {
  MV_setHighlightedImageWithURL(view, url, placeholder, options, nullptr, nullptr, nullptr,
                                std::move(completion));
}

void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url, const os::graphics::ImagePtr& placeholder,
                                   MVWebImageFlags options, MVWebImageProgressBlock progress,
                                   MVWebImageTransformBlock transform,
                                   MVWebImageCompletionBlock completion) {
  MV_setHighlightedImageWithURL(view, url, placeholder, options, nullptr, std::move(progress),
                                std::move(transform), std::move(completion));
}

void MV_setHighlightedImageWithURL(const std::shared_ptr<os::ui::ImageView>& view,
                                   const os::Value& url, const os::graphics::ImagePtr& placeholder,
                                   MVWebImageFlags options,
                                   std::shared_ptr<MVWebImageManager> manager,
                                   MVWebImageProgressBlock progress,
                                   MVWebImageTransformBlock transform,
                                   MVWebImageCompletionBlock completion) {
  if (!view) return;
  auto setter = _MVWebImageSetterDriver::lazySetter(*view, kHighlightedSetterKey);
  // Key and target must belong together. With imageTarget() here, the picture would land in the
  // normal image while its URL and cancel were tracked under the highlighted key.
  _MVWebImageSetterDriver::run(view, setter, highlightedTarget(),
                               _MVWebImageSetterDriver::urlFrom(url), placeholder, options,
                               std::move(manager), std::move(progress), std::move(transform),
                               std::move(completion));
}

os::URLPtr MV_highlightedImageURL(const os::ui::ImageView& view) {
  auto setter = _MVWebImageSetterDriver::setter(view, kHighlightedSetterKey);
  return setter ? setter->imageURL() : nullptr;
}

void MV_cancelCurrentHighlightedImageRequest(const os::ui::ImageView& view) {
  // Leaves a normal image request on the same view running, since that one lives under the other
  // key.
  if (auto setter = _MVWebImageSetterDriver::setter(view, kHighlightedSetterKey)) {
    setter->cancel();
  }
}

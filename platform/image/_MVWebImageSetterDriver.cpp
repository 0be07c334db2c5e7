/*
 * Runs one image request for an owner that a target describes, with the request's state in a
 * setter associated with that owner. run() settles what it can before it returns: the old load is
 * cancelled and the placeholder or a cached image is shown. Only when an image must still be
 * fetched does it queue work, which holds owner and setter weakly. Two sentinels carry the
 * request: s1 guards the start of the operation, s2 the showing of its results.
 */
#include "platform/image/_MVWebImageSetterDriver.h"

#include <atomic>
#include <utility>

#include "os/dispatch/Queue.h"
#include "os/runtime/Associated.h"
#include "os/ui/Animation.h"
#include "platform/image/MVWebImageManager.h"

namespace {

void onMainSync(const std::function<void()>& work) {
  // A sync onto the main queue from the main thread would wait for itself, so the work runs in
  // place there.
  if (os::dispatch::isMainThread()) {
    work();
  } else {
    os::dispatch::mainQueue()->sync(work);
  }
}

std::shared_ptr<os::ui::Transition> makeFade(MVWebImagePhase phase) {
  auto fade = std::make_shared<os::ui::Transition>();
  fade->duration = phase == MVWebImagePhaseFinished ? 0.2 : 0.4;
  fade->timingFunction = os::ui::kTimingFunctionEaseInEaseOut;
  fade->type = "fade";
  return fade;
}

}  // namespace

std::shared_ptr<_MVWebImageSetter> _MVWebImageSetterDriver::setter(const os::Object& owner,
                                                                   const std::string& key) {
  return os::runtime::associatedValue(owner, key).objectAs<_MVWebImageSetter>();
}

std::shared_ptr<_MVWebImageSetter> _MVWebImageSetterDriver::lazySetter(os::Object& owner,
                                                                       const std::string& key) {
  auto existing = setter(owner, key);
  if (existing) return existing;
  auto made = std::make_shared<_MVWebImageSetter>();
  os::runtime::setAssociatedValue(owner, key,
                                  os::Value(std::static_pointer_cast<os::Object>(made)));
  return made;
}

os::URLPtr _MVWebImageSetterDriver::urlFrom(const os::Value& value) {
  if (value.isURL()) return value.url();
  if (value.isString()) return os::URL::parse(value.str());
  return nullptr;
}

void _MVWebImageSetterDriver::run(
    const std::shared_ptr<os::Object>& owner, const std::shared_ptr<_MVWebImageSetter>& setter,
    const _MVWebImageSetterTarget& target, const os::URLPtr& url,
    const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
    std::shared_ptr<MVWebImageManager> manager, MVWebImageProgressBlock progress,
    MVWebImageTransformBlock transform, MVWebImageCompletionBlock completion) {
  if (!manager) manager = MVWebImageManager::sharedManager();
  // Done before the hop to the main thread, so results of the former request are already stale
  // when the new picture is set.
  std::int32_t s1 = setter->cancelWithNewURL(url);
  // Stays false when the block below ends early, for a null URL or a memory hit, and then no
  // operation is requested.
  bool queued = false;
  onMainSync([&] {
    if ((options & MVWebImageFlagFadeIn) && !(options & MVWebImageFlagManualSet) &&
        target.fadeAllowed(*owner)) {
      if (auto layer = target.fadeLayer(*owner)) layer->removeAnimationForKey(kFadeKey);
    }
    // A null URL only puts the placeholder back; the completion is not called.
    if (!url) {
      if (!(options & MVWebImageFlagNoPlaceholder)) target.setImage(*owner, placeholder);
      return;
    }
    // Either flag skips the memory look-up, so the request goes to the manager even when the image
    // is in memory.
    if (manager->cache() && !(options & (MVWebImageFlagURLCachePolicy | MVWebImageFlagReload))) {
      auto image =
          manager->cache()->getImageForKey(manager->cacheKeyForURL(url), MVImageCacheTypeMemory);
      if (image) {
        if (!(options & MVWebImageFlagManualSet)) target.setImage(*owner, image);
        if (completion) {
          completion(image, url, MVWebImageOriginMemoryCacheFast, MVWebImagePhaseFinished, nullptr);
        }
        return;
      }
    }
    if (!(options & MVWebImageFlagNoPlaceholder)) target.setImage(*owner, placeholder);
    queued = true;
  });
  if (!queued) return;

  std::weak_ptr<os::Object> weakOwner = owner;
  std::weak_ptr<_MVWebImageSetter> weakSetter = setter;
  _MVWebImageSetter::setterQueue()->async([=]() mutable {
    if (weakOwner.expired()) return;
    auto strongSetter = weakSetter.lock();
    if (!strongSetter) return;
    MVWebImageProgressBlock wrappedProgress;
    if (progress) {
      wrappedProgress = [progress](std::int64_t received, std::int64_t expected) {
        os::dispatch::mainQueue()->async([=] { progress(received, expected); });
      };
    }
    // Shared and filled later, because the wrapper must exist before the call that yields the
    // number it compares with. If s1 is 5 and the operation is stored, s2 becomes 6; a new URL
    // then makes the sentinel 7 and the result is stale.
    auto s2 = std::make_shared<std::atomic<std::int32_t>>(0);
    MVWebImageCompletionBlock wrapper = [=](const os::graphics::ImagePtr& image,
                                            const os::URLPtr& imageURL, MVWebImageOrigin origin,
                                            MVWebImagePhase phase, const os::ErrorPtr& error) {
      bool show = image && (phase == MVWebImagePhaseFinished || phase == MVWebImagePhaseProgress) &&
                  !(options & MVWebImageFlagManualSet);
      // Through the setter queue, so the sentinel of this request is known.
      _MVWebImageSetter::setterQueue()->async([=] {
        os::dispatch::mainQueue()->async([=] {
          auto currentSetter = weakSetter.lock();
          // A setter that is gone does not count as stale, so the completion still gets the real
          // result even with no view left to show it.
          bool stale = currentSetter && currentSetter->sentinel() != s2->load();
          auto view = weakOwner.lock();
          if (show && view && !stale) {
            if ((options & MVWebImageFlagFadeIn) && target.fadeAllowed(*view)) {
              if (auto layer = target.fadeLayer(*view))
                layer->addAnimation(makeFade(phase), kFadeKey);
            }
            target.setImage(*view, image);
          }
          if (!completion) return;
          if (stale) {
            completion(nullptr, imageURL, MVWebImageOriginNone, MVWebImagePhaseCancelled, nullptr);
          } else {
            completion(image, imageURL, origin, phase, error);
          }
        });
      });
    };
    // The wrapper's own block on this serial queue cannot start until this store is done, even if
    // the manager completes at once.
    s2->store(strongSetter->setOperationWithSentinel(
        s1, url, options, *manager, std::move(wrappedProgress), std::move(transform), wrapper));
  });
}

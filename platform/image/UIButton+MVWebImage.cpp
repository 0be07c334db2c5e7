/*
 * Loads web images into a button separately for each control state, with the foreground image and
 * the background image kept apart. The public functions are thin fronts that choose the image kind
 * and fill in defaults, then pass to one of three shared helpers that set, look up or cancel.
 * Setting splits the state mask into single states and runs the setter driver once for each, with
 * a target that writes the result back to the button. The setters live in per-button dictionaries
 * attached to the button as associated values, so a later lookup or cancel finds what an earlier
 * set left there.
 */
#include <utility>
#include <vector>

#include "os/runtime/Associated.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/UIButton+MVWebImage.h"
#include "platform/image/_MVWebImageSetterDicForButton.h"
#include "platform/image/_MVWebImageSetterDriver.h"

namespace {

// Foreground and background setters sit under different keys, so loading or cancelling one kind
// for a state does not touch the setter of the other kind.
constexpr const char* kImageSettersKey = "_MVWebImageSetter.button.image";
constexpr const char* kBackgroundSettersKey = "_MVWebImageSetter.button.backgroundImage";

// Single states in the order highlighted, disabled, selected; normal only
// when the low 8 bits are all zero.
std::vector<os::ui::ControlState> singleStates(os::ui::ControlState mask) {
  // The result can be empty: a mask whose low 8 bits hold something other than these three states
  // matches neither branch. Callers must allow for that.
  std::vector<os::ui::ControlState> states;
  // Bits above the low 8 are ignored here, so a mask made up of such bits alone still counts as
  // normal.
  if ((mask & 0xFF) == 0) {
    states.push_back(os::ui::kControlStateNormal);
    return states;
  }
  for (os::ui::ControlState state :
       {os::ui::kControlStateHighlighted, os::ui::kControlStateDisabled,
        os::ui::kControlStateSelected}) {
    // A combined mask is split, not kept as a combination: highlighted | selected gives two
    // entries, highlighted then selected, and normal is not added.
    if (mask & state) states.push_back(state);
  }
  return states;
}

// Pure lookup: gives null when no dictionary was attached under this key, which lets the read and
// cancel paths leave an untouched button as it is.
std::shared_ptr<_MVWebImageSetterDicForButton> setters(const os::ui::Button& button,
                                                       const char* key) {
  return os::runtime::associatedValue(button, key).objectAs<_MVWebImageSetterDicForButton>();
}

// Creates the dictionary on first use and returns the same one afterwards, so setters from earlier
// loads stay reachable for the same state.
std::shared_ptr<_MVWebImageSetterDicForButton> lazySetters(os::ui::Button& button,
                                                           const char* key) {
  if (auto existing = setters(button, key)) return existing;
  auto made = std::make_shared<_MVWebImageSetterDicForButton>();
  // The value is stored as a plain Object pointer; setters() casts it back to the dictionary type
  // when reading.
  os::runtime::setAssociatedValue(button, key,
                                  os::Value(std::static_pointer_cast<os::Object>(made)));
  return made;
}

// Builds the callbacks through which the driver reaches the button. State and image kind are
// captured by value, so the target stays valid after this call has returned.
_MVWebImageSetterTarget stateTarget(os::ui::ControlState state, bool background) {
  return _MVWebImageSetterTarget{
      [state, background](os::Object& owner, const os::graphics::ImagePtr& image) {
        // The unchecked cast holds because setForMask hands the driver a Button as the owner
        // together with this target.
        auto& button = static_cast<os::ui::Button&>(owner);
        if (background) {
          button.setBackgroundImage(image, state);
        } else {
          button.setImage(image, state);
        }
      },
      [](os::Object&) { return false; },  // buttons do not fade
      [](os::Object&) { return os::ui::LayerPtr(); }};
}

// Shared path of all the setting overloads. A mask naming several states starts one run per state,
// and each run gets the same progress, transform and completion blocks, so a completion given for
// highlighted | selected serves two runs.
void setForMask(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                os::ui::ControlState mask, const os::graphics::ImagePtr& placeholder,
                MVWebImageFlags options, const std::shared_ptr<MVWebImageManager>& manager,
                const MVWebImageProgressBlock& progress, const MVWebImageTransformBlock& transform,
                const MVWebImageCompletionBlock& completion, bool background) {
  // A null button is ignored: nothing is loaded, and the completion is not called from here.
  if (!button) return;
  auto dic = lazySetters(*button, background ? kBackgroundSettersKey : kImageSettersKey);
  for (auto state : singleStates(mask)) {
    // Each state has its own setter, created on demand, so the runs for different states of one
    // button are tracked independently.
    _MVWebImageSetterDriver::run(button, dic->lazySetterForState(state),
                                 stateTarget(state, background),
                                 _MVWebImageSetterDriver::urlFrom(url), placeholder, options,
                                 manager, progress, transform, completion);
  }
}

// Answers for one state even when the mask names several: the first in singleStates order. For
// disabled | selected that is the URL of disabled.
os::URLPtr urlForMask(const os::ui::Button& button, os::ui::ControlState mask, bool background) {
  auto dic = setters(button, background ? kBackgroundSettersKey : kImageSettersKey);
  if (!dic) return nullptr;
  auto states = singleStates(mask);
  // The fallback to normal covers a mask from which singleStates yields nothing; front() on an
  // empty vector would be undefined.
  auto setter = dic->setterForState(states.empty() ? os::ui::kControlStateNormal : states.front());
  // Null means that no setter exists for that state yet, or that the setter itself holds no URL.
  return setter ? setter->imageURL() : nullptr;
}

// Unlike the URL lookup, this goes through every single state in the mask. It creates neither a
// dictionary nor a setter, so cancelling where nothing was loaded does nothing.
void cancelForMask(const os::ui::Button& button, os::ui::ControlState mask, bool background) {
  auto dic = setters(button, background ? kBackgroundSettersKey : kImageSettersKey);
  if (!dic) return;
  for (auto state : singleStates(mask)) {
    if (auto setter = dic->setterForState(state)) setter->cancel();
  }
}

}  // namespace

// The shorter overloads pass zero options and null for whatever they do not take, including the
// manager, which is handed on to the driver as null.
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, const os::graphics::ImagePtr& placeholder) {
  setForMask(button, url, state, placeholder, 0, nullptr, nullptr, nullptr, nullptr, false);
}
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, MVWebImageFlags options) {
  setForMask(button, url, state, nullptr, options, nullptr, nullptr, nullptr, nullptr, false);
}
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, const os::graphics::ImagePtr& placeholder,
                        MVWebImageFlags options, MVWebImageCompletionBlock completion) {
  setForMask(button, url, state, placeholder, options, nullptr, nullptr, nullptr, completion,
             false);
}
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, const os::graphics::ImagePtr& placeholder,
                        MVWebImageFlags options, MVWebImageProgressBlock progress,
                        MVWebImageTransformBlock transform, MVWebImageCompletionBlock completion) {
  setForMask(button, url, state, placeholder, options, nullptr, progress, transform, completion,
             false);
}
// The one foreground overload that lets the caller choose the manager.
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, const os::graphics::ImagePtr& placeholder,
                        MVWebImageFlags options, std::shared_ptr<MVWebImageManager> manager,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion) {
  setForMask(button, url, state, placeholder, options, manager, progress, transform, completion,
             false);
}
// With a combined mask this reports the first matching state, not a list.
os::URLPtr MV_imageURLForState(const os::ui::Button& button, os::ui::ControlState state) {
  return urlForMask(button, state, false);
}
void MV_cancelImageRequestForState(const os::ui::Button& button, os::ui::ControlState state) {
  cancelForMask(button, state, false);
}

// From here on the functions mirror the foreground ones; the final true selects the background
// dictionary and setBackgroundImage.
void MV_setBackgroundImageWithURL(const std::shared_ptr<os::ui::Button>& button,
                                  const os::Value& url, os::ui::ControlState state,
                                  const os::graphics::ImagePtr& placeholder) {
  setForMask(button, url, state, placeholder, 0, nullptr, nullptr, nullptr, nullptr, true);
}
void MV_setBackgroundImageWithURL(const std::shared_ptr<os::ui::Button>& button,
                                  const os::Value& url, os::ui::ControlState state,
                                  MVWebImageFlags options) {
  setForMask(button, url, state, nullptr, options, nullptr, nullptr, nullptr, nullptr, true);
}
void MV_setBackgroundImageWithURL(const std::shared_ptr<os::ui::Button>& button,
                                  const os::Value& url, os::ui::ControlState state,
                                  const os::graphics::ImagePtr& placeholder,
                                  MVWebImageFlags options, MVWebImageCompletionBlock completion) {
  setForMask(button, url, state, placeholder, options, nullptr, nullptr, nullptr, completion, true);
}
void MV_setBackgroundImageWithURL(const std::shared_ptr<os::ui::Button>& button,
                                  const os::Value& url, os::ui::ControlState state,
                                  const os::graphics::ImagePtr& placeholder,
                                  MVWebImageFlags options, MVWebImageProgressBlock progress,
                                  MVWebImageTransformBlock transform,
                                  MVWebImageCompletionBlock completion) {
  setForMask(button, url, state, placeholder, options, nullptr, progress, transform, completion,
             true);
}
void MV_setBackgroundImageWithURL(
    const std::shared_ptr<os::ui::Button>& button, const os::Value& url, os::ui::ControlState state,
    const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
    std::shared_ptr<MVWebImageManager> manager, MVWebImageProgressBlock progress,
    MVWebImageTransformBlock transform, MVWebImageCompletionBlock completion) {
  setForMask(button, url, state, placeholder, options, manager, progress, transform, completion,
             true);
}
os::URLPtr MV_backgroundImageURLForState(const os::ui::Button& button, os::ui::ControlState state) {
  return urlForMask(button, state, true);
}
// Leaves foreground loads for the same state running, since those setters are in the other
// dictionary.
void MV_cancelBackgroundImageRequestForState(const os::ui::Button& button,
                                             os::ui::ControlState state) {
  cancelForMask(button, state, true);
}

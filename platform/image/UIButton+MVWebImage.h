// UIButton(MVWebImage): a button's image and background image per control
// state from a URL. A state mask is split into single states (highlighted,
// disabled, selected; normal only when the mask's low 8 bits are all zero),
// and each single state runs the image view's algorithm with its own setter,
// operation and completion calls. No fade.
#pragma once

#include <memory>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/graphics/Image.h"
#include "os/ui/Button.h"
#include "os/ui/Types.h"
#include "platform/image/MVWebImageFlags.h"

// A forward declaration is enough, as the manager is passed only through shared_ptr. A caller that
// builds one includes MVWebImageManager.h itself, as the button test does.
class MVWebImageManager;

// --- image ---
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, const os::graphics::ImagePtr& placeholder);
// Told apart from the form above by its fourth argument: nullptr selects the placeholder form,
// while a literal 0 selects this one, since an integer match beats a conversion to shared_ptr.
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, MVWebImageFlags options);
// completion runs for each single state in the mask, so highlighted | selected gives two calls.
// Code that counts or releases something in it must expect more than one.
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, const os::graphics::ImagePtr& placeholder,
                        MVWebImageFlags options, MVWebImageCompletionBlock completion);
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, const os::graphics::ImagePtr& placeholder,
                        MVWebImageFlags options, MVWebImageProgressBlock progress,
                        MVWebImageTransformBlock transform, MVWebImageCompletionBlock completion);
// url is an os::Value: the test hands in text and reads back a URL object from MV_imageURLForState
// before it has run the main queue.
void MV_setImageWithURL(const std::shared_ptr<os::ui::Button>& button, const os::Value& url,
                        os::ui::ControlState state, const os::graphics::ImagePtr& placeholder,
                        MVWebImageFlags options, std::shared_ptr<MVWebImageManager> manager,
                        MVWebImageProgressBlock progress, MVWebImageTransformBlock transform,
                        MVWebImageCompletionBlock completion);
// The URL of the first present state among highlighted, disabled and
// selected, else of normal.
os::URLPtr MV_imageURLForState(const os::ui::Button& button, os::ui::ControlState state);
// Takes a whole mask: after highlighted | selected is cancelled, MV_imageURLForState answers
// nullptr for selected.
void MV_cancelImageRequestForState(const os::ui::Button& button, os::ui::ControlState state);

// --- background image ---
void MV_setBackgroundImageWithURL(const std::shared_ptr<os::ui::Button>& button,
                                  const os::Value& url, os::ui::ControlState state,
                                  const os::graphics::ImagePtr& placeholder);
void MV_setBackgroundImageWithURL(const std::shared_ptr<os::ui::Button>& button,
                                  const os::Value& url, os::ui::ControlState state,
                                  MVWebImageFlags options);
// A mask of 0 stands for normal alone and so gives one completion call.
void MV_setBackgroundImageWithURL(const std::shared_ptr<os::ui::Button>& button,
                                  const os::Value& url, os::ui::ControlState state,
                                  const os::graphics::ImagePtr& placeholder,
                                  MVWebImageFlags options, MVWebImageCompletionBlock completion);
void MV_setBackgroundImageWithURL(const std::shared_ptr<os::ui::Button>& button,
                                  const os::Value& url, os::ui::ControlState state,
                                  const os::graphics::ImagePtr& placeholder,
                                  MVWebImageFlags options, MVWebImageProgressBlock progress,
                                  MVWebImageTransformBlock transform,
                                  MVWebImageCompletionBlock completion);
// A mask of 8 starts nothing: its low 8 bits are not all zero, so normal is left out, and it holds
// none of the three single states. The URL getter differs here, as it falls back to normal for
// such a mask.
void MV_setBackgroundImageWithURL(
    const std::shared_ptr<os::ui::Button>& button, const os::Value& url, os::ui::ControlState state,
    const os::graphics::ImagePtr& placeholder, MVWebImageFlags options,
    std::shared_ptr<MVWebImageManager> manager, MVWebImageProgressBlock progress,
    MVWebImageTransformBlock transform, MVWebImageCompletionBlock completion);
// Kept apart from the image URLs: a button with only a background request for normal answers its
// URL here and nullptr from MV_imageURLForState. A mask yields one URL, so ask for each state
// alone when they may differ.
os::URLPtr MV_backgroundImageURLForState(const os::ui::Button& button, os::ui::ControlState state);
void MV_cancelBackgroundImageRequestForState(const os::ui::Button& button,
                                             os::ui::ControlState state);

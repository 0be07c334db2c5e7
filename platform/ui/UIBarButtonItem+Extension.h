// UIBarButtonItem(Extension): a bar item whose custom view is an image button.
#pragma once

#include <memory>
#include <string>

#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"

struct UIBarButtonItem_Extension {
  // A custom-type button sending the action on touch-up-inside, with the
  // main bundle's images (not the platform bundle's) as normal and
  // highlighted backgrounds; sized `size`, or the normal image's size when
  // the width is 0.
  static std::shared_ptr<os::ui::BarButtonItem> itemWithTarget(const void* target,
                                                               os::ui::Control::Action action,
                                                               const std::string& image,
                                                               const std::string& highImage,
                                                               os::ui::Size size);
};

// ZELTTealButton: the store pop-ups' call-to-action button, a teal rounded
// box with a white bold title of 14 points.
#pragma once

#include <memory>
#include <string>

#include "os/ui/Button.h"

std::shared_ptr<os::ui::Button> ZELTTealButton(const os::ui::Rect& frame, const std::string& title);

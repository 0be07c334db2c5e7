// The os/ui classes in the class registry (os/runtime) beyond those the
// scene loader registers with its own properties (os/ui/UIClasses.cpp: UIView,
// UIWindow, UIControl, UILabel, UIButton, UIImageView, UIViewController ...):
// the layers, indicators, progress and page controls, switches, segmented
// controls, effect views and gesture recognisers, so they can be created by
// class name and their properties read and written by name. Done once,
// whenever a view is made; calling it again is harmless.
#pragma once

namespace os::ui {

void registerClasses();

}  // namespace os::ui

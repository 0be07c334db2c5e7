// ZELTStoreLayout: which twin of a store screen is built, and the one test
// that decides it for the channel core and the screens alike.
#pragma once

#include "os/ui/Application.h"
#include "os/ui/Types.h"

// The landscape class or its portrait twin.
enum class ZELTStoreLayout { Landscape, Portrait };

// The twin for a status-bar orientation: portrait (1) and portrait upside
// down (2) give the portrait twin; landscape left and right and the unknown
// value 0 the landscape one.
inline ZELTStoreLayout storeLayoutForOrientation(os::ui::InterfaceOrientation orientation) {
  return os::ui::isPortrait(orientation) ? ZELTStoreLayout::Portrait : ZELTStoreLayout::Landscape;
}

// The twin for the application's status-bar orientation now. Main queue.
inline ZELTStoreLayout currentLayout() {
  return storeLayoutForOrientation(os::ui::Application::sharedInstance().statusBarOrientation());
}

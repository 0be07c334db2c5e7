// Internal to os/ui: the view a scene made for a controller, kept aside until
// the controller's view is first asked for (ViewController::view), as a
// phone loads a storyboard controller's view lazily: whoever made the
// controller sets its properties first, and viewDidLoad sees them. Not for
// other modules. Main queue only.
#pragma once

#include "os/ui/View.h"

namespace os::ui {
class ViewController;
}

namespace os::ui::detail {

// Keeps the view for the controller (replacing one kept before). When the
// controller's view is first asked for, it takes this view, sized from the
// scene's canvas (its frame as the scene gives it) to the main screen as its
// autoresizing mask says, instead of calling loadView.
void setPendingSceneView(const ViewController& controller, ViewPtr view);
// The kept view, no longer kept; nullptr when there is none.
ViewPtr takePendingSceneView(const ViewController& controller);

}  // namespace os::ui::detail

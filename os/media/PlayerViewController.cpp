/*
 * Supplies the controller's root view in code, with nothing in it taken from the player.
 */
#include "os/media/PlayerViewController.h"

#include "os/ui/Screen.h"
#include "os/ui/View.h"

namespace os::media {

void PlayerViewController::loadView() {
  auto view = std::make_shared<os::ui::View>(os::ui::Screen::mainScreen().bounds());
  view->setBackgroundColor(os::ui::Color::blackColor());
  setView(view);
}

}  // namespace os::media

/*
 * Each helper looks the alert up afresh through presentedAlert(), so nothing is kept between calls
 * and a changed alert is seen by the next one. Typing is handed to typeText and tapping to tap,
 * after which the clock is moved on.
 */
#include "os/testing/UIAlerts.h"

#include <algorithm>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"
#include "os/ui/TextField.h"
#include "os/ui/Window.h"

namespace os::testing {

using os::ui::AlertController;

std::shared_ptr<AlertController> presentedAlert() {
  auto windows = os::ui::Window::allWindows();
  // Front-most first: higher level, then shown later.
  std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
    if (a->windowLevel() != b->windowLevel()) return a->windowLevel() > b->windowLevel();
    return a->orderStamp() > b->orderStamp();
  });
  for (auto& w : windows) {
    if (w->isHidden()) continue;
    const auto& subs = w->subviews();
    // Walks the window's direct subviews from last to first, so of two alerts in one window the
    // later one wins.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
      auto alert = std::dynamic_pointer_cast<AlertController>((*it)->viewController());
      // An alert on its way out is passed over and the search goes on to one beneath it.
      if (alert && !os::ui::isBeingDismissed(*alert)) return alert;
    }
  }
  return nullptr;
}

std::string alertTitle() {
  auto a = presentedAlert();
  return a ? a->title() : std::string();
}

std::string alertMessage() {
  auto a = presentedAlert();
  return a ? a->message() : std::string();
}

std::vector<std::string> alertActionTitles() {
  std::vector<std::string> out;
  if (auto a = presentedAlert()) {
    for (auto& action : a->actions()) out.push_back(action->title());
  }
  return out;
}

bool typeIntoAlertField(std::size_t index, std::string_view text) {
  auto a = presentedAlert();
  if (!a || index >= a->textFields().size()) return false;
  return typeText(a->textFields()[index], text);
}

bool tapAlertAction(std::string_view title) {
  auto a = presentedAlert();
  if (!a) return false;
  for (auto& action : a->actions()) {
    if (action->title() != title) continue;
    // The first action with the title decides: when its tap fails, a later action with the same
    // title is not tried.
    auto button = a->buttonForAction(action.get());
    if (!button || !tap(button)) return false;
    advance(os::ui::kPresentationDuration + 0.01);
    return true;
  }
  return false;
}

}  // namespace os::testing

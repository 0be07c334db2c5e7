// Test helpers for alerts: find the alert controller on screen, read it,
// type into its text fields and tap its actions by title, as a person would
// (the tap goes through hit testing to the action's button).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/ui/AlertController.h"

namespace os::testing {

// The front-most alert (or action sheet) presented in a shown window that is
// not being dismissed, or nullptr.
std::shared_ptr<os::ui::AlertController> presentedAlert();

// What the presented alert shows (empty strings / list without one).
std::string alertTitle();
std::string alertMessage();
std::vector<std::string> alertActionTitles();

// Types the text into the presented alert's text field at the index (through
// the keyboard, as typeText does). False without an alert or such a field.
bool typeIntoAlertField(std::size_t index, std::string_view text);

// Taps the button of the presented alert's action with that title, then
// moves the manual clock past the dismissal, so the alert has gone and the
// action's handler has run when this returns. False without an alert, with
// no such action, or when the tap did not reach the button (disabled).
bool tapAlertAction(std::string_view title);

}  // namespace os::testing

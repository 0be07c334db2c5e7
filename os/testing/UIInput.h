// Test helpers for text input and scrolling: typing into text fields and
// text views as a person would (through the keyboard, so the delegate's
// should-change is asked for every character), pressing return, deleting
// backward; dragging a scroll view with a real touch and releasing it, so
// its delegate hears the events in the platform's order.
#pragma once

#include <memory>
#include <string_view>

#include "os/ui/ScrollView.h"
#include "os/ui/View.h"

namespace os::testing {

// Makes the input (a text field or text view) the first responder when it
// is not one (false when it cannot become one), then types the text one
// composed character at a time. A "\n" is the return key's character.
bool typeText(const os::ui::ViewPtr& input, std::string_view text);
// The return key (the input must be the first responder).
bool pressReturn(const os::ui::ViewPtr& input);
// The delete key, `times` times (the input must be the first responder).
bool deleteBackward(const os::ui::ViewPtr& input, int times = 1);

// Puts a finger down in the middle of the scroll view (or continues the
// finger left down by an earlier drag) and moves it, in `steps` moves of
// stepSeconds on the clock, until the content offset is the given one
// along the axes that scroll. The finger stays down. False when the touch
// did not land on the scroll view (not in a shown window, covered...).
bool dragScrollView(const std::shared_ptr<os::ui::ScrollView>& scrollView, os::ui::Point toOffset,
                    int steps = 5, double stepSeconds = 1.0 / 60);
// Lifts the finger left down by dragScrollView. Without fling the finger
// rests first (no velocity, so the content only settles: a bounce back or a
// page); with fling it leaves moving at the last step's speed. False when no
// finger was down.
bool releaseScrollView(const std::shared_ptr<os::ui::ScrollView>& scrollView, bool fling = false);

// Lets os::testing's view finders read the text of text fields (their text,
// else their placeholder) and text views. The helpers above install it.
void installTextInputTextProvider();

}  // namespace os::testing

// Test helpers for screens: finding views, tapping and dragging through real
// touch sequences (hit testing decides who gets them), and a text dump of a
// view tree for failure messages.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/ui/Touch.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

namespace os::testing {

using ViewPredicate = std::function<bool(const os::ui::View&)>;

// Every view of the tree (the root included), depth first, back to front.
std::vector<os::ui::ViewPtr> allViews(const os::ui::ViewPtr& root);
// Views of every window of the application, front-most window first.
std::vector<os::ui::ViewPtr> allViews();
std::vector<os::ui::ViewPtr> findViews(const os::ui::ViewPtr& root, const ViewPredicate& match);
std::vector<os::ui::ViewPtr> findViews(const ViewPredicate& match);

// The text a view shows: a label's text, a button's current title, and what
// installed text providers answer (other kinds of views); nullopt for none.
std::optional<std::string> viewText(const os::ui::View& view);
using TextProvider = std::function<std::optional<std::string>(const os::ui::View&)>;
void addTextProvider(TextProvider provider);

// The texts of the tree that break the rule for showing server values
// (os/base/DisplayText.h): one line for each label, button title (every
// state), text field or text view whose text or attributed text holds
// "(null)" or "<null>", or is longer than a label takes (the cut's
// os::kDisplayTextMaxUnits UTF-16 units and its "…"). Empty when none does.
// "In the application" looks at every window.
std::vector<std::string> unshowableTexts(const os::ui::ViewPtr& root);
std::vector<std::string> unshowableTexts();
// The views of the tree that show a text (labels, text fields, text views)
// and draw outside what shows them: the tree is laid out, each shown one is
// drawn alone with a margin around its bounds, and every pixel it leaves
// there or past a container's bounds, up the tree to the window, counts (a
// text drawn over its neighbours, or a label grown past the pop-up or the
// screen it sits on, which its own frame would hide); a pixel drawn at an
// alpha under 8 of 255 does not (a glyph's antialiased edge a pixel past its
// outline: glyphs are placed on whole pixels). A scroll view's
// content area (with its bounds) is the last container: what it scrolls to
// is shown. One line for each view and the nearest limit it passes; a view
// under a hidden container, or in a container that clips and has no area
// (a row collapsed to zero height), is not shown and not judged. Texts of
// one screen drawn over each other count too (a title grown under the
// names below it): one line for the one in front, where both draw on a
// pixel of their shown frames and no opaque container of the front one
// covers the other (texts placed with a turn or a scale are left out).
// Empty when none does. "In the application" looks at every window.
std::vector<std::string> textsDrawnOutsideWhatShowsThem(const os::ui::ViewPtr& root);
std::vector<std::string> textsDrawnOutsideWhatShowsThem();

// The first match, or nullptr. "In the application" searches every window,
// front-most first.
os::ui::ViewPtr findViewByText(const os::ui::ViewPtr& root, std::string_view text);
os::ui::ViewPtr findViewByText(std::string_view text);
// By class name: the view's className() or a registered class of it or a
// superclass (os/runtime).
os::ui::ViewPtr findViewByClassName(const os::ui::ViewPtr& root, std::string_view name);
os::ui::ViewPtr findViewByClassName(std::string_view name);
std::vector<os::ui::ViewPtr> findViewsByClassName(const os::ui::ViewPtr& root,
                                                  std::string_view name);
os::ui::ViewPtr findViewByTag(const os::ui::ViewPtr& root, long tag);
os::ui::ViewPtr findViewByTag(long tag);
os::ui::ViewPtr findViewByAccessibilityIdentifier(const os::ui::ViewPtr& root, std::string_view id);
os::ui::ViewPtr findViewByAccessibilityIdentifier(std::string_view id);
template <typename T>
std::shared_ptr<T> findView(const os::ui::ViewPtr& root) {
  for (auto& v : allViews(root)) {
    if (auto t = std::dynamic_pointer_cast<T>(v)) return t;
  }
  return nullptr;
}

// Taps the view's centre: pending layout runs, then a touch goes down and up
// at that point of the screen through the application's windows and hit
// testing, so whatever is there gets it. True when the touch landed on the
// view or inside it (a covered, hidden, disabled or non-interactive view is
// not tapped).
bool tap(const os::ui::ViewPtr& view);
// Taps a point in the view's coordinates.
bool tapAt(const os::ui::ViewPtr& view, os::ui::Point point);
// Holds the touch down at the view's centre for the given seconds of the
// manual clock, then lifts it.
bool longPress(const os::ui::ViewPtr& view, double seconds = 1.0);
// A touch going down at the first point, moving through the others and
// lifted at the last (points in the view's coordinates); the clock moves by
// stepSeconds between points. True when the touch began on the view.
bool drag(const os::ui::ViewPtr& view, const std::vector<os::ui::Point>& points,
          double stepSeconds = 1.0 / 60);
// The same with screen points.
bool dragOnScreen(const std::vector<os::ui::Point>& points, double stepSeconds = 1.0 / 60);

// A finger put down on a view and kept there while the test does other
// things (advances the clock, looks at the screen), until the test moves,
// lifts or cancels it. The touch goes through hit testing like a tap's, so
// whatever is at the point gets it. Destroying a HeldTouch whose finger is
// still down cancels the touch, so no window is left tracking it.
class HeldTouch {
 public:
  HeldTouch() = default;  // no finger
  HeldTouch(HeldTouch&& other) noexcept;
  HeldTouch& operator=(HeldTouch&& other) noexcept;
  HeldTouch(const HeldTouch&) = delete;
  HeldTouch& operator=(const HeldTouch&) = delete;
  ~HeldTouch();

  // The touch began on the view it was put on, or inside it.
  bool landed() const { return landed_; }
  // The finger is still down (not lifted, cancelled or missed).
  bool isDown() const;
  // Moves the finger to a point of the view's coordinates (as they are now).
  // False when the finger is not down.
  bool moveTo(os::ui::Point pointInView);
  // Lifts the finger where it is (the touch ends). False when not down.
  bool lift();
  // The system takes the touch away (the touch is cancelled, as when a call
  // comes in). False when not down.
  bool cancel();

 private:
  friend HeldTouch touchDownAt(const os::ui::ViewPtr& view, os::ui::Point point);
  void finish(bool cancelled);

  os::ui::ViewPtr view_;
  std::shared_ptr<os::ui::Window> window_;
  std::shared_ptr<os::ui::Touch> touch_;
  bool landed_ = false;
};
// Puts a finger down at the view's centre (pending layout runs first).
HeldTouch touchDown(const os::ui::ViewPtr& view);
// ... or at a point of the view's coordinates.
HeldTouch touchDownAt(const os::ui::ViewPtr& view, os::ui::Point point);

// One line per view, indented by depth: class, frame and key properties
// (texts, tag, identifier, hidden, alpha, disabled...).
std::string dumpViewTree(const os::ui::ViewPtr& root);
// Every window of the application, back to front.
std::string dumpWindows();

// Between tests: hides every window, resigns the first responder, and
// resets the application (delegate, URL handlers, orientation...).
void resetUI();

}  // namespace os::testing

/*
 * Drives text inputs and scroll views through the calls that real input would cause. Typing goes
 * through focus(), which finds the TextInput and settles the first responder, and then one
 * insertText per character. A drag keeps its finger in the map behind fingers() between calls, so
 * dragScrollView may be called repeatedly and releaseScrollView ends the touch. Time passes only
 * through advance(), which gives the touches their timestamps.
 */
#include "os/testing/UIInput.h"

#include <cmath>
#include <map>
#include <string>

#include "os/base/Strings.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/TextField.h"
#include "os/ui/TextInput.h"
#include "os/ui/TextView.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"

namespace os::testing {

using os::ui::Point;
using os::ui::ViewPtr;

void installTextInputTextProvider() {
  // The flag keeps the provider from being added again, since focus() calls this on every use.
  static bool installed = false;
  if (installed) return;
  installed = true;
  addTextProvider([](const os::ui::View& v) -> std::optional<std::string> {
    if (auto f = dynamic_cast<const os::ui::TextField*>(&v)) {
      if (!f->text().empty()) return f->text();
      if (!f->placeholder().empty()) return f->placeholder();
      return std::nullopt;
    }
    if (auto t = dynamic_cast<const os::ui::TextView*>(&v)) return t->text();
    return std::nullopt;
  });
}

namespace {

os::ui::TextInput* focus(const ViewPtr& view, bool makeFirst) {
  installTextInputTextProvider();
  auto* input = dynamic_cast<os::ui::TextInput*>(view.get());
  if (!input) return nullptr;
  // With makeFirst false an input that is not focused is refused rather than focused, so
  // pressReturn and deleteBackward cannot move the focus.
  if (!view->isFirstResponder()) {
    if (!makeFirst) return nullptr;
    for (auto& w : os::ui::Application::sharedInstance().windows()) w->layoutIfNeeded();
    if (!view->becomeFirstResponder()) return nullptr;
  }
  return input;
}

}  // namespace

bool typeText(const ViewPtr& view, std::string_view text) {
  auto* input = focus(view, true);
  if (!input) return false;
  std::string s(text);
  std::size_t i = 0, n = os::length16(s);
  while (i < n) {
    // Indexes count UTF-16 units: an emoji made of a surrogate pair has length 2, goes in with one
    // insertText, and i moves on by 2.
    os::Range16 r = os::rangeOfComposedCharacterSequenceAtIndex(s, i);
    // A zero length would leave i where it is and the loop would not end.
    if (r.length == 0) r.length = 1;
    std::string ch = os::substringWithRange(s, r);
    if (ch == "\n") {
      input->insertText("\n");
    } else {
      input->insertText(ch);
    }
    i = r.location + r.length;
  }
  return true;
}

bool pressReturn(const ViewPtr& view) {
  auto* input = focus(view, false);
  if (!input) return false;
  input->returnKeyPressed();
  return true;
}

bool deleteBackward(const ViewPtr& view, int times) {
  auto* input = focus(view, false);
  if (!input) return false;
  for (int i = 0; i < times; ++i) input->deleteBackward();
  return true;
}

// --- scroll drags ------------------------------------------------------------------------------

namespace {

struct Finger {
  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<os::ui::Touch> touch;
  Point screen;
};

std::map<const os::ui::ScrollView*, Finger>& fingers() {
  static std::map<const os::ui::ScrollView*, Finger> map;
  return map;
}

void send(Finger& f, os::ui::TouchPhase phase) {
  f.touch->setPhase(phase);
  f.touch->setTimestamp(os::dispatch::mediaTime());
  f.window->sendEvent(os::ui::Event({f.touch}, f.touch->timestamp()));
}

// The clock moves before send() stamps the touch, so distance over stepSeconds is the finger's
// speed. A step of zero or less leaves the clock alone.
void moveTo(Finger& f, Point screen, double stepSeconds) {
  if (stepSeconds > 0) advance(stepSeconds);
  f.screen = screen;
  f.touch->setWindowLocation(f.window->convertPointFromScreen(screen));
  send(f, os::ui::TouchPhase::Moved);
}

}  // namespace

bool dragScrollView(const std::shared_ptr<os::ui::ScrollView>& sv, Point toOffset, int steps,
                    double stepSeconds) {
  if (!sv) return false;
  if (steps < 1) steps = 1;
  auto& map = fingers();
  auto it = map.find(sv.get());
  if (it == map.end()) {
    for (auto& w : os::ui::Application::sharedInstance().windows()) w->layoutIfNeeded();
    auto win = sv->window();
    if (!win) return false;
    os::ui::Rect b = sv->bounds();
    // Local coordinates start at the bounds origin, not at zero: with origin y 300 and height 400
    // the middle is y 500.
    Point local{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    Point screen = win->convertPointToScreen(sv->convertPointToView(local, nullptr));
    Finger f;
    Point wp;
    f.window = os::ui::Application::sharedInstance().windowForTouchAt(screen, &wp);
    if (!f.window) return false;
    auto hit = f.window->hitTest(wp, nullptr);
    // Something covering the middle, in this window or one above, takes the hit and ends the
    // attempt before a touch is made or stored.
    if (!hit || !hit->isDescendantOfView(sv.get())) return false;
    f.touch = std::make_shared<os::ui::Touch>();
    f.touch->setInitialWindowLocation(wp);
    f.screen = screen;
    send(f, os::ui::TouchPhase::Began);
    it = map.emplace(sv.get(), f).first;
  }
  Finger& f = it->second;
  Point from = sv->contentOffset();
  Point delta{toOffset.x - from.x, toOffset.y - from.y};
  if (!sv->isDragging()) {
    // Past the pan's hysteresis first; the content does not move for it.
    double len = std::hypot(delta.x, delta.y);
    // The finger moves against the offset: going from y 0 to y 100 gives a direction of y -1, up
    // the screen. With no distance to go it moves down, so that the drag can still begin.
    Point dir = len > 0 ? Point{-delta.x / len, -delta.y / len} : Point{0, 1};
    double d = os::ui::PanGestureRecognizer::kHysteresis + 1;
    moveTo(f, {f.screen.x + dir.x * d, f.screen.y + dir.y * d}, stepSeconds);
    // The finger is down and stored even if the pan did not begin, so this counts as success and
    // the touch still has to be released.
    if (!sv->isDragging()) return true;
    from = sv->contentOffset();
    delta = {toOffset.x - from.x, toOffset.y - from.y};
  }
  Point start = f.screen;
  for (int i = 1; i <= steps; ++i) {
    double k = static_cast<double>(i) / steps;
    // Positions are measured from start, so rounding does not add up and the last step, k = 1,
    // covers the whole delta. With delta.y 100 and 5 steps the finger is 20, 40, 60, 80, then 100
    // above start.
    moveTo(f, {start.x - delta.x * k, start.y - delta.y * k}, stepSeconds);
  }
  return true;
}

bool releaseScrollView(const std::shared_ptr<os::ui::ScrollView>& sv, bool fling) {
  if (!sv) return false;
  auto& map = fingers();
  auto it = map.find(sv.get());
  if (it == map.end()) return false;
  // A copy, because erasing the entry would leave a reference dangling while the touch is still
  // needed below.
  Finger f = it->second;
  map.erase(it);
  // Resting in place: the last move has no speed.
  if (!fling) moveTo(f, f.screen, 1.0 / 60);
  send(f, os::ui::TouchPhase::Ended);
  return true;
}

}  // namespace os::testing

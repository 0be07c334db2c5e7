#include "os/testing/UI.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "os/base/DisplayText.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Context.h"
#include "os/graphics/Geometry.h"
#include "os/runtime/Class.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/Control.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "os/ui/Touch.h"

namespace os::testing {

using os::ui::Application;
using os::ui::Point;
using os::ui::Rect;
using os::ui::View;
using os::ui::ViewPtr;

namespace {
std::vector<TextProvider>& providers() {
  static std::vector<TextProvider> p;
  return p;
}

void collect(const ViewPtr& v, std::vector<ViewPtr>& out) {
  out.push_back(v);
  for (auto& sub : v->subviews()) collect(sub, out);
}

bool classMatches(const View& v, std::string_view name) {
  if (v.className() == name) return true;
  const os::runtime::Class* c = os::runtime::Class::of(v);
  return c && c->isSubclassOf(name);
}

ViewPtr first(const std::vector<ViewPtr>& views) { return views.empty() ? nullptr : views.front(); }
}  // namespace

std::vector<ViewPtr> allViews(const ViewPtr& root) {
  std::vector<ViewPtr> out;
  if (root) collect(root, out);
  return out;
}

std::vector<ViewPtr> allViews() {
  std::vector<ViewPtr> out;
  auto windows = Application::sharedInstance().windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) collect(*it, out);
  return out;
}

std::vector<ViewPtr> findViews(const ViewPtr& root, const ViewPredicate& match) {
  std::vector<ViewPtr> out;
  for (auto& v : allViews(root)) {
    if (match(*v)) out.push_back(v);
  }
  return out;
}

std::vector<ViewPtr> findViews(const ViewPredicate& match) {
  std::vector<ViewPtr> out;
  for (auto& v : allViews()) {
    if (match(*v)) out.push_back(v);
  }
  return out;
}

void addTextProvider(TextProvider provider) {
  if (provider) providers().push_back(std::move(provider));
}

std::optional<std::string> viewText(const View& view) {
  if (auto l = dynamic_cast<const os::ui::Label*>(&view)) return l->text();
  if (auto b = dynamic_cast<const os::ui::Button*>(&view)) return b->currentTitle();
  for (auto& p : providers()) {
    if (auto t = p(view)) return t;
  }
  return std::nullopt;
}

namespace {

std::size_t utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte starts a character
    if (byte >= 0xF0) ++units;           // beyond the basic plane: two units
  }
  return units;
}

// Every text the view shows, whatever kind of view holds it.
std::vector<std::string> shownTexts(const View& view) {
  std::vector<std::string> texts;
  if (auto l = dynamic_cast<const os::ui::Label*>(&view)) {
    texts.push_back(l->text());
    texts.push_back(l->attributedText().string());
  } else if (auto b = dynamic_cast<const os::ui::Button*>(&view)) {
    for (os::ui::ControlState state :
         {os::ui::kControlStateNormal, os::ui::kControlStateHighlighted,
          os::ui::kControlStateDisabled, os::ui::kControlStateSelected}) {
      if (auto t = b->titleForState(state)) texts.push_back(*t);
      if (auto a = b->attributedTitleForState(state)) texts.push_back(a->string());
    }
  } else if (auto f = dynamic_cast<const os::ui::TextField*>(&view)) {
    texts.push_back(f->text());
    texts.push_back(f->placeholder());
  } else if (auto t = dynamic_cast<const os::ui::TextView*>(&view)) {
    texts.push_back(t->text());
    texts.push_back(t->attributedText().string());
  }
  return texts;
}

void checkShownTexts(const std::vector<ViewPtr>& views, std::vector<std::string>& out) {
  // The cut's units and its "…".
  const std::size_t longest = os::kDisplayTextMaxUnits + 1;
  for (const auto& v : views) {
    std::vector<std::string> texts = shownTexts(*v);
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    for (const auto& text : texts) {
      const std::size_t units = utf16Units(text);
      const bool nullText =
          text.find("(null)") != std::string::npos || text.find("<null>") != std::string::npos;
      if (!nullText && units <= longest) continue;
      out.push_back(v->className() + " shows " + std::to_string(units) + " units: '" +
                    text.substr(0, 60) + "'");
    }
  }
}

}  // namespace

namespace {

// Clear margin around a view drawn alone, in points.
constexpr double kFrameMargin = 24;
// The least alpha (of 255) a pixel of a text's drawing counts as drawn at.
// Each glyph is placed on a whole pixel (up to half a pixel from where it
// was laid out), and its antialiased edge may leave a pixel past its
// outline covered by a few 255ths: no one sees that.
constexpr std::uint8_t kSeenAlpha = 8;

// A rectangle a view's drawing must keep inside, in the view's coordinates,
// and what it is.
struct DrawingLimit {
  Rect rect;
  std::string what;
};

// What shows the view's drawing, nearest first: its own bounds (not for a
// button's title), then the bounds of each container up the tree to the
// window. A scroll view shows what it scrolls to, so its content area (with
// its bounds) is the last limit. Empty when nothing of the view is shown: a
// container is hidden, or the containers that clip leave no area of it (a
// row collapsed to zero height that clips its content).
std::vector<DrawingLimit> drawingLimits(const View& view) {
  std::vector<DrawingLimit> limits = {{view.bounds(), "its frame"}};
  // A button's title is placed by the button at the size of its text: the
  // button is what shows it.
  const auto* button = dynamic_cast<const os::ui::Button*>(view.superview().get());
  if (button && button->titleLabel().get() == &view) limits.clear();
  bool judged = true;  // false above a scroll view: only hiding and clipping still count
  for (ViewPtr container = view.superview(); container; container = container->superview()) {
    if (container->isHidden()) return {};
    const os::ui::Size area = container->bounds().size;
    if (container->clipsToBounds() && (area.width <= 0 || area.height <= 0)) return {};
    if (!judged) continue;
    Rect shown = container->bounds();
    const auto* scroll = dynamic_cast<const os::ui::ScrollView*>(container.get());
    if (scroll) {
      const os::ui::EdgeInsets inset = scroll->adjustedContentInset();
      const os::ui::Size content = scroll->contentSize();
      shown = os::graphics::unionRect(
          shown, Rect(-inset.left, -inset.top, content.width + inset.left + inset.right,
                      content.height + inset.top + inset.bottom));
    }
    std::ostringstream what;
    what << (dynamic_cast<const os::ui::Window*>(container.get()) ? "its window "
                                                                  : "its container ")
         << container->className() << " (" << container->frame().origin.x << " "
         << container->frame().origin.y << "; " << container->frame().size.width << " "
         << container->frame().size.height << ")";
    limits.push_back({view.convertRectFromView(shown, container.get()), what.str()});
    if (scroll) judged = false;
  }
  return limits;
}

// The topmost view of the tree the view is in (its window, when it has one).
const View* treeRoot(const View& view) {
  const View* root = &view;
  while (auto up = root->superview()) root = up.get();
  return root;
}

// What a text view drew, kept to find the texts drawn over each other: its
// drawing alone (with the margin), the part of its frame that is shown (its
// bounds and every container that clips, in the root's coordinates) and
// where its bounds' origin lies in the root.
struct DrawnText {
  const View* view;
  const View* root;
  os::graphics::BitmapPtr bitmap;
  Rect shown;
  Point origin;
  std::string text;
};

// The part of the view's bounds that is shown through the containers that
// clip, in the coordinates of the tree's root.
Rect shownInRoot(const View& view, const View* root) {
  Rect shown = view.bounds();
  for (ViewPtr container = view.superview(); container; container = container->superview()) {
    if (!container->clipsToBounds()) continue;
    shown = os::graphics::intersection(
        shown, view.convertRectFromView(container->bounds(), container.get()));
  }
  return view.convertRectToView(shown, root);
}

// The nearest view that holds both (one of them when it holds the other).
const View* commonContainer(const View& a, const View& b) {
  std::vector<const View*> chain;
  for (const View* up = &a; up; up = up->superview().get()) chain.push_back(up);
  for (const View* up = &b; up; up = up->superview().get()) {
    if (std::find(chain.begin(), chain.end(), up) != chain.end()) return up;
  }
  return nullptr;
}

// Whether the drawing is not clear at the root's pixel (x, y): the bitmap
// pixel under the pixel's centre.
bool drawsAt(const DrawnText& d, double x, double y) {
  const double bx = std::floor(x + 0.5 - d.origin.x + kFrameMargin);
  const double by = std::floor(y + 0.5 - d.origin.y + kFrameMargin);
  if (bx < 0 || by < 0) return false;
  const auto ux = static_cast<std::size_t>(bx), uy = static_cast<std::size_t>(by);
  if (ux >= d.bitmap->width() || uy >= d.bitmap->height()) return false;
  std::uint8_t rgba[4];
  d.bitmap->pixelRGBA(ux, uy, rgba);
  return rgba[3] >= kSeenAlpha;
}

// Texts drawn over each other: two text views of one screen (held by a view
// below the window: a pop-up, a card, a cell), each placed in it without a
// turn or a scale, neither inside the other, that both draw on a pixel of
// the part of their frames that is shown (a text, or a label's background,
// over another text), where no opaque container of the one in front covers
// the other. One line for the one in front.
void checkDrawnOverEachOther(const std::vector<DrawnText>& drawn, std::vector<std::string>& out) {
  for (std::size_t front = 0; front < drawn.size(); ++front) {
    const DrawnText& a = drawn[front];
    for (std::size_t back = 0; back < front; ++back) {
      const DrawnText& b = drawn[back];
      // Texts of one screen only: a screen or pop-up put on the window over
      // another covers it.
      const View* both = commonContainer(*a.view, *b.view);
      if (!both || both == a.root || both == a.view || both == b.view) continue;
      const Rect shared = os::graphics::intersection(a.shown, b.shown);
      if (os::graphics::isNull(shared) || os::graphics::isEmpty(shared)) continue;
      // A container in front of the text behind, painted opaque (a form put
      // over another in one panel), covers it by design: what it covers is
      // not shown.
      std::vector<Rect> covers;
      for (ViewPtr up = a.view->superview(); up && up.get() != both; up = up->superview()) {
        const auto& colour = up->backgroundColor();
        if (colour && colour->alpha() >= 1 && !up->isHidden() && up->alpha() >= 1) {
          covers.push_back(up->convertRectToView(up->bounds(), a.root));
        }
      }
      const auto covered = [&](double x, double y) {
        for (const Rect& c : covers) {
          if (x >= os::graphics::minX(c) && x + 1 <= os::graphics::maxX(c) &&
              y >= os::graphics::minY(c) && y + 1 <= os::graphics::maxY(c)) {
            return true;
          }
        }
        return false;
      };
      // Only the pixels wholly inside both: frames that touch share none.
      std::size_t count = 0;
      const double right = std::floor(os::graphics::maxX(shared));
      const double bottom = std::floor(os::graphics::maxY(shared));
      for (double y = std::ceil(os::graphics::minY(shared)); y + 1 <= bottom; ++y) {
        for (double x = std::ceil(os::graphics::minX(shared)); x + 1 <= right; ++x) {
          if (drawsAt(a, x, y) && drawsAt(b, x, y) && !covered(x, y)) ++count;
        }
      }
      if (count == 0) continue;
      out.push_back(a.view->className() + " draws " + std::to_string(count) + " pixels over " +
                    b.view->className() + " '" + b.text + "': '" + a.text + "'");
    }
  }
}

void checkDrawnWithinFrames(const std::vector<ViewPtr>& views, std::vector<std::string>& out) {
  std::vector<DrawnText> drawn;
  for (const auto& v : views) {
    const bool showsText = dynamic_cast<const os::ui::Label*>(v.get()) ||
                           dynamic_cast<const os::ui::TextField*>(v.get()) ||
                           dynamic_cast<const os::ui::TextView*>(v.get());
    if (!showsText || v->isHidden()) continue;
    v->layoutIfNeeded();
    v->displayIfNeeded();
    // Taken after the layout, which may move the bounds (a text view's
    // content offset).
    const std::vector<DrawingLimit> limits = drawingLimits(*v);
    if (limits.empty()) continue;
    // An empty frame too: whatever it draws is outside.
    const Rect b = v->bounds();
    const double width = std::ceil(std::max(b.size.width, 0.0));
    const double height = std::ceil(std::max(b.size.height, 0.0));
    const os::ui::Size size{width + 2 * kFrameMargin, height + 2 * kFrameMargin};
    auto ctx = os::graphics::Context::createImageContext(size, false, 1);
    if (!ctx) continue;
    ctx->translateCTM(kFrameMargin - b.origin.x, kFrameMargin - b.origin.y);
    v->layer()->renderInContext(*ctx);
    auto bitmap = ctx->makeImage();
    if (!bitmap) continue;
    // A pixel is inside a limit when any part of it is: the edge pixels of a
    // text cut at a limit are partly covered.
    const auto inside = [&](const Rect& limit, std::size_t x, std::size_t y) {
      const double left = static_cast<double>(x) - kFrameMargin + b.origin.x;
      const double top = static_cast<double>(y) - kFrameMargin + b.origin.y;
      return left < os::graphics::maxX(limit) && left + 1 > os::graphics::minX(limit) &&
             top < os::graphics::maxY(limit) && top + 1 > os::graphics::minY(limit);
    };
    auto texts = shownTexts(*v);
    const std::string text = texts.empty() ? std::string() : texts.front().substr(0, 60);
    const View* root = treeRoot(*v);
    const Point origin = v->convertPointToView(b.origin, root);
    // Each pixel drawn counts against the nearest limit it passes.
    std::vector<std::size_t> outside(limits.size(), 0);
    for (std::size_t y = 0; y < bitmap->height(); ++y) {
      for (std::size_t x = 0; x < bitmap->width(); ++x) {
        std::uint8_t rgba[4];
        bitmap->pixelRGBA(x, y, rgba);
        if (rgba[3] < kSeenAlpha) continue;
        for (std::size_t i = 0; i < limits.size(); ++i) {
          if (inside(limits[i].rect, x, y)) continue;
          ++outside[i];
          break;
        }
      }
    }
    for (std::size_t i = 0; i < limits.size(); ++i) {
      if (outside[i] == 0) continue;
      out.push_back(v->className() + " draws " + std::to_string(outside[i]) + " pixels outside " +
                    limits[i].what + ": '" + text + "'");
    }
    // Drawn over others only where the view lies in the root as drawn alone,
    // moved but not turned or scaled (a turned wheel's sectors are not).
    const Point right = v->convertPointToView(Point{b.origin.x + 1, b.origin.y}, root);
    const Point down = v->convertPointToView(Point{b.origin.x, b.origin.y + 1}, root);
    const auto near = [](double a, double e) { return std::abs(a - e) < 1e-6; };
    if (near(right.x - origin.x, 1) && near(right.y - origin.y, 0) && near(down.x - origin.x, 0) &&
        near(down.y - origin.y, 1)) {
      drawn.push_back({v.get(), root, std::move(bitmap), shownInRoot(*v, root), origin, text});
    }
  }
  checkDrawnOverEachOther(drawn, out);
}

}  // namespace

// The tree is judged as the screen shows it: after a layout pass (which
// sizes a cell's content and puts a button's title in place).
std::vector<std::string> textsDrawnOutsideWhatShowsThem(const ViewPtr& root) {
  std::vector<std::string> out;
  if (root) root->layoutIfNeeded();
  checkDrawnWithinFrames(allViews(root), out);
  return out;
}

std::vector<std::string> textsDrawnOutsideWhatShowsThem() {
  std::vector<std::string> out;
  for (const auto& window : Application::sharedInstance().windows()) window->layoutIfNeeded();
  checkDrawnWithinFrames(allViews(), out);
  return out;
}

std::vector<std::string> unshowableTexts(const ViewPtr& root) {
  std::vector<std::string> out;
  checkShownTexts(allViews(root), out);
  return out;
}

std::vector<std::string> unshowableTexts() {
  std::vector<std::string> out;
  checkShownTexts(allViews(), out);
  return out;
}

ViewPtr findViewByText(const ViewPtr& root, std::string_view text) {
  return first(findViews(root, [&](const View& v) {
    auto t = viewText(v);
    return t && *t == text;
  }));
}
ViewPtr findViewByText(std::string_view text) {
  return first(findViews([&](const View& v) {
    auto t = viewText(v);
    return t && *t == text;
  }));
}
ViewPtr findViewByClassName(const ViewPtr& root, std::string_view name) {
  return first(findViewsByClassName(root, name));
}
ViewPtr findViewByClassName(std::string_view name) {
  return first(findViews([&](const View& v) { return classMatches(v, name); }));
}
std::vector<ViewPtr> findViewsByClassName(const ViewPtr& root, std::string_view name) {
  return findViews(root, [&](const View& v) { return classMatches(v, name); });
}
ViewPtr findViewByTag(const ViewPtr& root, long tag) {
  return first(findViews(root, [&](const View& v) { return v.tag() == tag; }));
}
ViewPtr findViewByTag(long tag) {
  return first(findViews([&](const View& v) { return v.tag() == tag; }));
}
ViewPtr findViewByAccessibilityIdentifier(const ViewPtr& root, std::string_view id) {
  return first(findViews(root, [&](const View& v) { return v.accessibilityIdentifier() == id; }));
}
ViewPtr findViewByAccessibilityIdentifier(std::string_view id) {
  return first(findViews([&](const View& v) { return v.accessibilityIdentifier() == id; }));
}

// --- touches -----------------------------------------------------------------------------

namespace {

void layoutAll() {
  for (auto& w : Application::sharedInstance().windows()) w->layoutIfNeeded();
}

struct Gesture {
  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<os::ui::Touch> touch;
  ViewPtr hit;
};

// Puts a finger down at a screen point; no window when nothing takes it.
Gesture down(Point screen) {
  Gesture g;
  auto& app = Application::sharedInstance();
  if (app.isIgnoringInteractionEvents()) return g;
  Point wp;
  g.window = app.windowForTouchAt(screen, &wp);
  if (!g.window) return g;
  g.hit = g.window->hitTest(wp, nullptr);
  g.touch = std::make_shared<os::ui::Touch>();
  g.touch->setInitialWindowLocation(wp);
  g.touch->setPhase(os::ui::TouchPhase::Began);
  g.touch->setTimestamp(os::dispatch::mediaTime());
  g.window->sendEvent(os::ui::Event({g.touch}, g.touch->timestamp()));
  return g;
}

void move(Gesture& g, Point screen) {
  if (!g.window) return;
  g.touch->setWindowLocation(g.window->convertPointFromScreen(screen));
  g.touch->setPhase(os::ui::TouchPhase::Moved);
  g.touch->setTimestamp(os::dispatch::mediaTime());
  g.window->sendEvent(os::ui::Event({g.touch}, g.touch->timestamp()));
}

void up(Gesture& g) {
  if (!g.window) return;
  g.touch->setPhase(os::ui::TouchPhase::Ended);
  g.touch->setTimestamp(os::dispatch::mediaTime());
  g.window->sendEvent(os::ui::Event({g.touch}, g.touch->timestamp()));
}

bool screenPoint(const ViewPtr& view, Point local, Point* out) {
  if (!view) return false;
  auto win = view->window();
  if (!win) return false;
  Point inWindow = view->convertPointToView(local, static_cast<const View*>(nullptr));
  *out = win->convertPointToScreen(inWindow);
  return true;
}

bool landedOn(const Gesture& g, const ViewPtr& view) {
  return g.hit && view && g.hit->isDescendantOfView(view.get());
}

Point centreOf(const ViewPtr& view) {
  Rect b = view->bounds();
  return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

}  // namespace

bool tapAt(const ViewPtr& view, Point point) {
  layoutAll();
  Point screen;
  if (!screenPoint(view, point, &screen)) return false;
  Gesture g = down(screen);
  up(g);
  return landedOn(g, view);
}

bool tap(const ViewPtr& view) {
  if (!view) return false;
  layoutAll();
  return tapAt(view, centreOf(view));
}

bool longPress(const ViewPtr& view, double seconds) {
  if (!view) return false;
  layoutAll();
  Point screen;
  if (!screenPoint(view, centreOf(view), &screen)) return false;
  Gesture g = down(screen);
  advance(seconds);
  up(g);
  return landedOn(g, view);
}

bool drag(const ViewPtr& view, const std::vector<Point>& points, double stepSeconds) {
  if (!view || points.empty()) return false;
  layoutAll();
  std::vector<Point> screen;
  for (auto& p : points) {
    Point s;
    if (!screenPoint(view, p, &s)) return false;
    screen.push_back(s);
  }
  Gesture g = down(screen.front());
  for (std::size_t i = 1; i < screen.size(); ++i) {
    if (stepSeconds > 0) advance(stepSeconds);
    move(g, screen[i]);
  }
  up(g);
  return landedOn(g, view);
}

bool dragOnScreen(const std::vector<Point>& points, double stepSeconds) {
  if (points.empty()) return false;
  layoutAll();
  Gesture g = down(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (stepSeconds > 0) advance(stepSeconds);
    move(g, points[i]);
  }
  up(g);
  return g.window != nullptr;
}

// --- held touches ----------------------------------------------------------------------

HeldTouch::HeldTouch(HeldTouch&& other) noexcept
    : view_(std::move(other.view_)),
      window_(std::move(other.window_)),
      touch_(std::move(other.touch_)),
      landed_(other.landed_) {
  other.landed_ = false;
}

HeldTouch& HeldTouch::operator=(HeldTouch&& other) noexcept {
  if (this != &other) {
    if (isDown()) finish(true);
    view_ = std::move(other.view_);
    window_ = std::move(other.window_);
    touch_ = std::move(other.touch_);
    landed_ = other.landed_;
    other.landed_ = false;
  }
  return *this;
}

HeldTouch::~HeldTouch() {
  if (isDown()) finish(true);
}

bool HeldTouch::isDown() const {
  return window_ && touch_ && touch_->phase() != os::ui::TouchPhase::Ended &&
         touch_->phase() != os::ui::TouchPhase::Cancelled;
}

bool HeldTouch::moveTo(Point pointInView) {
  if (!isDown()) return false;
  Point screen;
  if (!screenPoint(view_, pointInView, &screen)) return false;
  touch_->setWindowLocation(window_->convertPointFromScreen(screen));
  touch_->setPhase(os::ui::TouchPhase::Moved);
  touch_->setTimestamp(os::dispatch::mediaTime());
  window_->sendEvent(os::ui::Event({touch_}, touch_->timestamp()));
  return true;
}

void HeldTouch::finish(bool cancelled) {
  touch_->setPhase(cancelled ? os::ui::TouchPhase::Cancelled : os::ui::TouchPhase::Ended);
  touch_->setTimestamp(os::dispatch::mediaTime());
  window_->sendEvent(os::ui::Event({touch_}, touch_->timestamp()));
}

bool HeldTouch::lift() {
  if (!isDown()) return false;
  finish(false);
  return true;
}

bool HeldTouch::cancel() {
  if (!isDown()) return false;
  finish(true);
  return true;
}

HeldTouch touchDownAt(const ViewPtr& view, Point point) {
  HeldTouch held;
  if (!view) return held;
  layoutAll();
  Point screen;
  if (!screenPoint(view, point, &screen)) return held;
  Gesture g = down(screen);
  held.view_ = view;
  held.window_ = g.window;
  held.touch_ = g.touch;
  held.landed_ = landedOn(g, view);
  return held;
}

HeldTouch touchDown(const ViewPtr& view) {
  if (!view) return HeldTouch();
  layoutAll();
  return touchDownAt(view, centreOf(view));
}

// --- dump --------------------------------------------------------------------------------

namespace {
std::string num(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

void dump(const ViewPtr& v, int depth, std::ostringstream& out) {
  Rect f = v->frame();
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << v->className() << " ("
      << num(f.origin.x) << " " << num(f.origin.y) << "; " << num(f.size.width) << " "
      << num(f.size.height) << ")";
  if (auto t = viewText(*v); t && !t->empty()) out << " text='" << *t << "'";
  if (v->tag() != 0) out << " tag=" << v->tag();
  if (!v->accessibilityIdentifier().empty()) out << " id='" << v->accessibilityIdentifier() << "'";
  if (!v->accessibilityLabel().empty()) out << " label='" << v->accessibilityLabel() << "'";
  if (v->isHidden()) out << " hidden";
  if (v->alpha() < 1) out << " alpha=" << num(v->alpha());
  if (!v->isUserInteractionEnabled()) out << " no-interaction";
  if (auto c = std::dynamic_pointer_cast<os::ui::Control>(v)) {
    if (!c->isEnabled()) out << " disabled";
    if (c->isSelected()) out << " selected";
  }
  if (auto w = std::dynamic_pointer_cast<os::ui::Window>(v)) {
    out << " level=" << num(w->windowLevel());
    if (w->isKeyWindow()) out << " key";
  }
  if (auto bg = v->backgroundColor()) out << " bg=" << bg->description();
  out << "\n";
  for (auto& sub : v->subviews()) dump(sub, depth + 1, out);
}
}  // namespace

std::string dumpViewTree(const ViewPtr& root) {
  std::ostringstream out;
  if (root) dump(root, 0, out);
  return out.str();
}

std::string dumpWindows() {
  std::ostringstream out;
  for (auto& w : Application::sharedInstance().windows()) dump(w, 0, out);
  return out.str();
}

void resetUI() {
  if (auto r = os::ui::Responder::currentFirstResponder()) r->resignFirstResponder();
  for (auto& w : os::ui::Window::allWindows()) w->setHidden(true);
  Application::sharedInstance().resetForTesting();
  os::ui::View::setAnimationsEnabled(true);
}

}  // namespace os::testing

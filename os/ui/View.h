// View: a rectangle of the screen (UIView). It keeps every property the code
// sets, calls the hooks subclasses override (moving to a superview or window,
// layout, drawing, hit testing, touches), and runs layout once per main-loop
// turn for views marked as needing it.
//
// Views are made with std::make_shared (a view holds its superview weakly
// and its subviews strongly). Subclasses take the frame in their constructor
// and override the virtual hooks; a subclass that needs another kind of layer
// passes it to the protected constructor (the platform's layerClass).
//
// Animations: View::animateWithDuration and friends apply the final values at
// once (so layout code reads them), record one animation per changed layer
// property, and run the completion when the clock reaches the end (finished
// false when the animations were removed first).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/foundation/KeyedArchiver.h"
#include "os/graphics/Context.h"
#include "os/ui/Layer.h"
#include "os/ui/Responder.h"
#include "os/ui/Types.h"

namespace os::ui {

class Window;
class ViewController;
class GestureRecognizer;
class MotionEffect;
class View;
using ViewPtr = std::shared_ptr<View>;

class View : public Responder, public foundation::Coding {
 public:
  explicit View(const Rect& frame = Rect());
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // --- geometry ----------------------------------------------------------------
  Rect frame() const { return layer_->frame(); }
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return layer_->bounds(); }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return layer_->position(); }
  void setCenter(Point center);
  AffineTransform transform() const { return layer_->affineTransform(); }
  void setTransform(const AffineTransform& t);
  double contentScaleFactor() const { return contentScaleFactor_; }
  void setContentScaleFactor(double s) { contentScaleFactor_ = s; }

  // --- appearance --------------------------------------------------------------
  double alpha() const { return layer_->opacity(); }
  virtual void setAlpha(double a);
  bool isHidden() const { return layer_->isHidden(); }
  virtual void setHidden(bool hidden);
  bool isOpaque() const { return layer_->isOpaque(); }
  void setOpaque(bool o) { layer_->setOpaque(o); }
  const std::optional<Color>& backgroundColor() const { return layer_->backgroundColor(); }
  virtual void setBackgroundColor(std::optional<Color> color);
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool c) { layer_->setMasksToBounds(c); }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode m) { contentMode_ = m; }
  // The own tint colour, else the superview's, else the system blue.
  Color tintColor() const;
  void setTintColor(std::optional<Color> c);
  // Called on the view and the subviews that inherit when the tint changes.
  virtual void tintColorDidChange() {}
  const LayerPtr& layer() const { return layer_; }

  // --- identity and interaction ------------------------------------------------
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }
  // This view or the first descendant (depth first) with the tag.
  ViewPtr viewWithTag(long tag);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }

  // --- accessibility -----------------------------------------------------------
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string s) { accessibilityLabel_ = std::move(s); }
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string s) { accessibilityIdentifier_ = std::move(s); }
  const std::string& accessibilityHint() const { return accessibilityHint_; }
  void setAccessibilityHint(std::string s) { accessibilityHint_ = std::move(s); }
  AccessibilityTraits accessibilityTraits() const { return accessibilityTraits_; }
  void setAccessibilityTraits(AccessibilityTraits t) { accessibilityTraits_ = t; }
  // The view keeps its colours when the system inverts them (Smart Invert).
  bool accessibilityIgnoresInvertColors() const { return accessibilityIgnoresInvertColors_; }
  void setAccessibilityIgnoresInvertColors(bool b) { accessibilityIgnoresInvertColors_ = b; }
  bool isAccessibilityElement() const { return isAccessibilityElement_; }
  void setIsAccessibilityElement(bool b) { isAccessibilityElement_ = b; }

  // --- autoresizing and layout -------------------------------------------------
  AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(AutoresizingMask m) { autoresizingMask_ = m; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool b) { autoresizesSubviews_ = b; }
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool b) { translatesMask_ = b; }
  EdgeInsets layoutMargins() const { return layoutMargins_; }
  void setLayoutMargins(EdgeInsets m) { layoutMargins_ = m; }
  // The part of the view covered by the window's safe-area insets.
  virtual EdgeInsets safeAreaInsets() const;

  // Marks the view; a layout pass runs on the next main-loop turn.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays out this view now when marked, then its subviews that are marked.
  void layoutIfNeeded();
  // Override to place subviews (the default does nothing: autoresizing has
  // already been applied when the bounds changed).
  virtual void layoutSubviews() {}

  // --- drawing -----------------------------------------------------------------
  // Marks the view (and its layer) for the display step that follows the
  // next layout pass.
  void setNeedsDisplay() { layer_->setNeedsDisplay(); }
  void setNeedsDisplayInRect(const Rect&) { layer_->setNeedsDisplay(); }
  // Draws the view's own content into the current graphics context
  // (os::graphics::getCurrentContext()); called by snapshots, and by the
  // display step for a marked view that is shown (see displayIfNeeded).
  virtual void drawRect(const Rect& rect);
  // True for classes that draw in drawRect (their drawing is wanted).
  virtual bool drawsContent() const { return false; }
  // Called by the display step for the view's layer once it was marked as
  // needing display (the mark is cleared first); a view that sets its
  // layer's contents itself overrides it. The default does nothing.
  virtual void displayLayer(Layer& /*layer*/) {}
  // The display step for this tree: every layer marked as needing display
  // is cleared and handed to its view's displayLayer; then every view marked
  // by setNeedsDisplay that is shown (in a window that is not hidden, with
  // no hidden view from itself up to the window) gets drawRect, drawn into
  // a scratch context that is thrown away. A marked view that is not shown
  // keeps its mark until it is. Runs after the layout pass of every
  // main-loop turn that had work for it, and before a snapshot.
  void displayIfNeeded();
  // The view waits for drawRect (marked and not yet drawn while shown).
  bool needsDrawing() const { return needsDraw_; }

  // --- sizing ------------------------------------------------------------------
  // The default answers the current size.
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  // (-1, -1) means no intrinsic size (UIViewNoIntrinsicMetric).
  virtual Size intrinsicContentSize() const { return {-1, -1}; }
  void invalidateIntrinsicContentSize() {}

  // --- hierarchy ---------------------------------------------------------------
  const std::vector<ViewPtr>& subviews() const { return subviews_; }
  ViewPtr superview() const { return superview_.lock(); }
  // The window this view is in (itself for a window), or nullptr.
  std::shared_ptr<Window> window() const;
  void addSubview(const ViewPtr& view);
  void insertSubview(const ViewPtr& view, std::size_t index);
  void insertSubviewBelow(const ViewPtr& view, const View* sibling);
  void insertSubviewAbove(const ViewPtr& view, const View* sibling);
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void exchangeSubviewAtIndex(std::size_t a, std::size_t b);
  void removeFromSuperview();
  // Reflexive: a view is a descendant of itself.
  bool isDescendantOfView(const View* view) const;

  // Hooks around hierarchy changes.
  virtual void willMoveToSuperview(View* /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* /*newWindow*/) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* /*subview*/) {}
  virtual void willRemoveSubview(View* /*subview*/) {}

  // --- coordinates -------------------------------------------------------------
  // To and from another view's coordinates; nullptr means the window's.
  Point convertPointToView(Point p, const View* view) const;
  Point convertPointFromView(Point p, const View* view) const;
  Rect convertRectToView(const Rect& r, const View* view) const;
  Rect convertRectFromView(const Rect& r, const View* view) const;
  Point convertPointToView(Point p, const ViewPtr& v) const {
    return convertPointToView(p, v.get());
  }
  Point convertPointFromView(Point p, const ViewPtr& v) const {
    return convertPointFromView(p, v.get());
  }
  Rect convertRectToView(const Rect& r, const ViewPtr& v) const {
    return convertRectToView(r, v.get());
  }
  Rect convertRectFromView(const Rect& r, const ViewPtr& v) const {
    return convertRectFromView(r, v.get());
  }

  // --- hit testing and touches -------------------------------------------------
  // Whether the point (in this view's coordinates) is inside; the default
  // tests the bounds.
  virtual bool pointInside(Point p, const Event* event) const;
  // The deepest view under the point (this view's coordinates) that takes
  // touches: hidden views, views with alpha below 0.01, views without user
  // interaction and points outside pointInside are skipped; subviews are
  // tried front to back.
  virtual ViewPtr hitTest(Point p, const Event* event);
  std::shared_ptr<Responder> nextResponder() const override;
  // Only a view in a window can become the first responder.
  bool becomeFirstResponder() override;
  // Resigns the first responder if it is this view or inside it.
  bool endEditing(bool force);

  // --- gestures and motion effects ---------------------------------------------
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return gestureRecognizers_;
  }
  // Asked before a recogniser of this view or an ancestor begins (true).
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);
  void addMotionEffect(const std::shared_ptr<MotionEffect>& effect);
  void removeMotionEffect(const MotionEffect* effect);
  const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return motionEffects_; }

  // --- the controller whose view this is ----------------------------------------
  std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
  void setViewController(const std::shared_ptr<ViewController>& vc) { controller_ = vc; }

  // --- animations --------------------------------------------------------------
  using AnimationBlock = std::function<void()>;
  using CompletionBlock = std::function<void(bool finished)>;
  static void animateWithDuration(double duration, const AnimationBlock& animations,
                                  CompletionBlock completion = nullptr);
  static void animateWithDuration(double duration, double delay, ViewAnimationOptions options,
                                  const AnimationBlock& animations,
                                  CompletionBlock completion = nullptr);
  // Springs last their duration like any other animation (damping and
  // velocity are recorded on the animations).
  static void animateWithDuration(double duration, double delay, double dampingRatio,
                                  double initialVelocity, ViewAnimationOptions options,
                                  const AnimationBlock& animations,
                                  CompletionBlock completion = nullptr);
  static void animateKeyframesWithDuration(double duration, double delay,
                                           ViewAnimationOptions options,
                                           const AnimationBlock& animations,
                                           CompletionBlock completion = nullptr);
  // Inside a keyframe block: the block runs at once (final values).
  static void addKeyframeWithRelativeStartTime(double start, double relativeDuration,
                                               const AnimationBlock& animations);
  // Also adds a transition record ("fade" for cross-dissolve) to the view's layer.
  static void transitionWithView(const ViewPtr& view, double duration, ViewAnimationOptions options,
                                 const AnimationBlock& animations,
                                 CompletionBlock completion = nullptr);
  static void performWithoutAnimation(const AnimationBlock& actions);
  static void setAnimationsEnabled(bool enabled);
  static bool areAnimationsEnabled();
  static double inheritedAnimationDuration();
  // The older begin/commit form.
  static void beginAnimations(std::string animationID = "", Value context = Value());
  static void commitAnimations();
  static void setAnimationDuration(double duration);
  static void setAnimationDelay(double delay);
  static void setAnimationCurve(ViewAnimationCurve curve);
  static void setAnimationRepeatCount(float count);
  static void setAnimationRepeatAutoreverses(bool b);
  static void setAnimationBeginsFromCurrentState(bool b);
  // setAnimationDelegate: + setAnimationDidStopSelector: (animation id, finished).
  static void setAnimationDidStopHandler(std::function<void(const std::string&, bool)> handler);
  static void setAnimationWillStartHandler(std::function<void(const std::string&)> handler);

  std::string className() const override { return "UIView"; }

  // Keyed archiving (NSCoding): the frame, under "UIFrame". A subclass
  // writes and reads its own values after the base's. initWithCoder refuses
  // a frame that is no rectangle.
  void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool initWithCoder(foundation::KeyedUnarchiver& coder) override;
  std::string description() const override;

 protected:
  // A subclass with its own kind of layer (layerClass).
  View(const Rect& frame, LayerPtr layer);

 private:
  friend class Layer;
  friend class Window;
  void layerBoundsDidChange(const Rect& oldBounds);
  void resizeSubviews(Size oldSize);
  void runLayout();
  void attach(const ViewPtr& view, std::size_t index);
  void notifyWillMoveToWindow(Window* newWindow);
  void notifyDidMoveToWindow();
  void tintChanged();
  bool isShownInWindow() const;
  void drawInScratchContext();

  LayerPtr layer_;
  std::weak_ptr<View> superview_;
  std::vector<ViewPtr> subviews_;
  std::weak_ptr<ViewController> controller_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
  std::vector<std::shared_ptr<MotionEffect>> motionEffects_;

  double contentScaleFactor_ = 0;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  std::optional<Color> tintColor_;
  long tag_ = 0;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool exclusiveTouch_ = false;
  std::string accessibilityLabel_;
  std::string accessibilityIdentifier_;
  std::string accessibilityHint_;
  bool accessibilityIgnoresInvertColors_ = false;
  AccessibilityTraits accessibilityTraits_ = kAccessibilityTraitNone;
  bool isAccessibilityElement_ = false;
  AutoresizingMask autoresizingMask_ = kAutoresizingNone;
  bool autoresizesSubviews_ = true;
  bool translatesMask_ = true;
  EdgeInsets layoutMargins_{8, 8, 8, 8};
  bool needsLayout_ = false;
  bool inLayout_ = false;
  bool needsDraw_ = false;  // marked by setNeedsDisplay, waits for drawRect
};

}  // namespace os::ui

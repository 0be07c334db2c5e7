// BarButtonItem (UIBarButtonItem): a button of a navigation bar. It has a
// title or an image (or a custom view, which the bar shows as it is), a
// style, an action, a tint and title text attributes per control state
// (falling back to the appearance defaults of "UIBarButtonItem").
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "os/text/AttributedString.h"
#include "os/ui/Types.h"
#include "os/ui/View.h"

namespace os::ui {

// UIBarButtonItemStyle.
enum class BarButtonItemStyle : int { Plain = 0, Bordered = 1, Done = 2 };

// UIBarButtonSystemItem (the ones a phone application uses).
enum class BarButtonSystemItem : int {
  Done = 0,
  Cancel = 1,
  Edit = 2,
  Save = 3,
  Add = 4,
  FlexibleSpace = 5,
  FixedSpace = 6,
  Action = 9,
  Refresh = 13,
  Stop = 14,
};

class BarButtonItem : public os::Object {
 public:
  using Action = std::function<void(BarButtonItem& item)>;

  BarButtonItem() = default;
  // initWithTitle:style:target:action:
  BarButtonItem(std::string title, BarButtonItemStyle style, Action action = nullptr);
  // initWithImage:style:target:action:
  BarButtonItem(ImagePtr image, BarButtonItemStyle style, Action action = nullptr);
  // initWithBarButtonSystemItem:target:action: (its title is the item's word).
  BarButtonItem(BarButtonSystemItem systemItem, Action action = nullptr);
  // initWithCustomView:
  explicit BarButtonItem(ViewPtr customView);

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const ImagePtr& image() const { return image_; }
  void setImage(ImagePtr i) { image_ = std::move(i); }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle s) { style_ = s; }
  const ViewPtr& customView() const { return customView_; }
  void setCustomView(ViewPtr v) { customView_ = std::move(v); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> c) { tintColor_ = std::move(c); }

  // The action: a block, or a target object and the name of its registered
  // method (os/runtime), called with the item; the target is held weakly.
  void setAction(Action action) { action_ = std::move(action); }
  void setTarget(const std::shared_ptr<os::Object>& target, std::string selector);
  // Runs the action (what a tap on the item does); nothing when disabled.
  void performAction();

  // Title text attributes for a state: the item's own, else the appearance
  // default of "UIBarButtonItem" for that state, else empty.
  void setTitleTextAttributes(text::Attributes attributes, ControlState state);
  text::Attributes titleTextAttributesForState(ControlState state) const;
  // The appearance default for every item (UIBarButtonItem's appearance
  // proxy): stored under "titleTextAttributes.<state>" of "UIBarButtonItem".
  static void setAppearanceTitleTextAttributes(text::Attributes attributes, ControlState state);

  std::string className() const override { return "UIBarButtonItem"; }

 private:
  std::string title_;
  ImagePtr image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  ViewPtr customView_;
  bool enabled_ = true;
  long tag_ = 0;
  double width_ = 0;
  std::optional<Color> tintColor_;
  Action action_;
  std::weak_ptr<os::Object> target_;
  std::string selector_;
  std::map<ControlState, text::Attributes> titleAttributes_;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

}  // namespace os::ui

/*
 * Keeps the state of a navigation bar button and runs its tap. A tap calls the stored block and
 * then the target's registered method, so an item with both set runs both. Title attributes come
 * from the item first and then from the shared appearance table, where the setter and the lookup
 * must build the same key.
 */
#include "os/ui/BarButtonItem.h"

#include "os/runtime/KeyValueCoding.h"
#include "os/ui/Appearance.h"

namespace os::ui {

namespace {
// Items without a word of their own, such as the two spaces, get an empty title.
std::string systemItemTitle(BarButtonSystemItem item) {
  switch (item) {
    case BarButtonSystemItem::Done:
      return "Done";
    case BarButtonSystemItem::Cancel:
      return "Cancel";
    case BarButtonSystemItem::Edit:
      return "Edit";
    case BarButtonSystemItem::Save:
      return "Save";
    case BarButtonSystemItem::Add:
      return "+";
    case BarButtonSystemItem::Refresh:
      return "Refresh";
    case BarButtonSystemItem::Stop:
      return "Stop";
    case BarButtonSystemItem::Action:
      return "Share";
    default:
      return "";
  }
}
}  // namespace

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(ImagePtr image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action)
    : title_(systemItemTitle(systemItem)),
      style_(systemItem == BarButtonSystemItem::Done ? BarButtonItemStyle::Done
                                                     : BarButtonItemStyle::Plain),
      action_(std::move(action)) {}

BarButtonItem::BarButtonItem(ViewPtr customView) : customView_(std::move(customView)) {}

void BarButtonItem::setTarget(const std::shared_ptr<os::Object>& target, std::string selector) {
  target_ = target;
  selector_ = std::move(selector);
}

void BarButtonItem::performAction() {
  if (!enabled_) return;
  // Holds the item for the whole call, since an action may drop its last owner. For an item not
  // owned by a shared_ptr this is empty, and the target then receives an empty Value as sender.
  auto keep = weak_from_this().lock();
  if (action_) {
    // Runs a copy, because the action may call setAction on this item and would otherwise destroy
    // the function being executed.
    auto action = action_;
    action(*this);
  }
  if (!selector_.empty()) {
    // The target is held weakly, so a tap after it has gone does nothing here.
    if (auto target = target_.lock()) {
      Value sender = keep ? Value(std::static_pointer_cast<os::Object>(keep)) : Value();
      runtime::perform(*target, selector_, {sender});
    }
  }
}

void BarButtonItem::setTitleTextAttributes(text::Attributes attributes, ControlState state) {
  titleAttributes_[state] = std::move(attributes);
}

void BarButtonItem::setAppearanceTitleTextAttributes(text::Attributes attributes,
                                                     ControlState state) {
  Appearance::appearance("UIBarButtonItem")
      .set("titleTextAttributes." + std::to_string(state), std::move(attributes));
}

text::Attributes BarButtonItem::titleTextAttributesForState(ControlState state) const {
  // Only an exact state match counts; unlike a Button's lookups, nothing falls back to the normal
  // state. State 1, for instance, goes on to the appearance key "titleTextAttributes.1".
  auto it = titleAttributes_.find(state);
  if (it != titleAttributes_.end()) return it->second;
  auto key = "titleTextAttributes." + std::to_string(state);
  if (auto a = Appearance::lookup<text::Attributes>(Appearance::classChain(*this), nullptr, key)) {
    return *a;
  }
  return {};
}

}  // namespace os::ui

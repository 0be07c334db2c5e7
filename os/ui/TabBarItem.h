// TabBarItem (UITabBarItem): what a tab bar shows for one controller: a
// title, an image, a selected image, a badge and a tag.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "os/text/AttributedString.h"
#include "os/ui/Types.h"

namespace os::ui {

// Holds the values and reports changes through one handler slot. The setters for displayed values
// store first and then call changed(), so the handler reads the new state. It runs synchronously
// inside the setter.
class TabBarItem : public os::Object {
 public:
  TabBarItem() = default;
  // initWithTitle:image:selectedImage:
  TabBarItem(std::string title, ImagePtr image, ImagePtr selectedImage)
      : title_(std::move(title)),
        image_(std::move(image)),
        selectedImage_(std::move(selectedImage)) {}
  // initWithTitle:image:tag:
  TabBarItem(std::string title, ImagePtr image, long tag)
      : title_(std::move(title)), image_(std::move(image)), tag_(tag) {}

  const std::string& title() const { return title_; }
  void setTitle(std::string t) {
    title_ = std::move(t);
    changed();
  }
  const ImagePtr& image() const { return image_; }
  void setImage(ImagePtr i) {
    image_ = std::move(i);
    changed();
  }
  // The selected image, else the image.
  const ImagePtr& selectedImage() const { return selectedImage_ ? selectedImage_ : image_; }
  void setSelectedImage(ImagePtr i) {
    selectedImage_ = std::move(i);
    changed();
  }
  const std::string& badgeValue() const { return badgeValue_; }
  void setBadgeValue(std::string b) {
    badgeValue_ = std::move(b);
    changed();
  }
  long tag() const { return tag_; }
  // The tag is not displayed, so changing it does not call the handler.
  void setTag(long t) { tag_ = t; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) {
    enabled_ = e;
    changed();
  }
  // Replaces the whole attribute set for that state; nothing is merged with the earlier one.
  void setTitleTextAttributes(text::Attributes a, ControlState state) {
    titleAttributes_[state] = std::move(a);
    changed();
  }
  // Looks for an exact match on the state. An unset state gives empty attributes, with no fallback
  // to those of the normal state.
  text::Attributes titleTextAttributesForState(ControlState state) const {
    auto it = titleAttributes_.find(state);
    return it == titleAttributes_.end() ? text::Attributes{} : it->second;
  }

  // Called after every change (the tab bar showing the item listens).
  void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }
  std::string className() const override { return "UITabBarItem"; }

 private:
  // Without a handler this does nothing, so an item can be filled in before any bar shows it.
  void changed() {
    if (changed_) changed_();
  }
  std::string title_;
  ImagePtr image_;
  ImagePtr selectedImage_;
  std::string badgeValue_;
  long tag_ = 0;
  bool enabled_ = true;
  std::map<ControlState, text::Attributes> titleAttributes_;
  // There is room for one listener: setting a second handler replaces the first, which then hears
  // no more changes.
  std::function<void()> changed_;
};

using TabBarItemPtr = std::shared_ptr<TabBarItem>;

}  // namespace os::ui

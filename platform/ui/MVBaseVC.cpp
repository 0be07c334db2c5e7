/*
 * Supplies the navigation chrome and keyboard behaviour that derived controllers share. Loading
 * the view installs the back button, and each appearance prepares a fresh title label that stays
 * out of sight until setTitle hands it to the navigation item. The button ends in popAction, which
 * clears the chrome and then leaves the screen. Most steps look up the enclosing navigation
 * controller when they run, so it may be absent.
 */
#include "platform/ui/MVBaseVC.h"

#include "os/runtime/ClassBuilder.h"
#include "os/text/Font.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "platform/ui/UIImage+MVColor.h"

// The lambda calls the virtual popAction, so invoking it by name on a subclass object runs the
// subclass's version.
OS_RUNTIME_REGISTER(MVBaseVC) {
  os::runtime::ClassBuilder<MVBaseVC>("MVBaseVC", "UIViewController")
      .method("popAction", [](MVBaseVC& c) { c.popAction(); });
}

namespace {

std::shared_ptr<os::ui::Label> makeTitleLabel(const os::ui::Rect& frame) {
  auto label = std::make_shared<os::ui::Label>(frame);
  label->setTextAlignment(os::ui::TextAlignment::Center);
  label->setFont(os::text::Font::boldSystemFontOfSize(20));
  label->setTextColor(os::ui::Color::blackColor());
  return label;
}

}  // namespace

void MVBaseVC::viewDidLoad() {
  ViewController::viewDidLoad();
  createLeftItem();
}

void MVBaseVC::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // The new label is blank and not yet in the navigation item; a title set before this appearance
  // stays with the old label, so setTitle has to be called again to show the new one.
  titlelable = makeTitleLabel(os::ui::Rect(0, 0, 95, 30));
  if (auto v = viewIfLoaded()) v->setNeedsLayout();  // updateViewConstraints
  os::ui::extras(*this).automaticallyAdjustsScrollViewInsets = false;
}

void MVBaseVC::hiddenNavBar(bool hidden) {
  if (auto nav = os::ui::navigationController(*this)) nav->setNavigationBarHidden(hidden, false);
}

void MVBaseVC::SetBarTitleViewWithTitle(const std::string& title, const os::ui::ImagePtr& image) {
  auto nav = os::ui::navigationController(*this);
  const os::ui::Size bar = nav ? nav->navigationBar()->bounds().size : os::ui::Size{};
  auto titleView = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, 120, 30));
  // Without a navigation controller the bar size counts as zero and the centre becomes (0, 0).
  titleView->setCenter(os::ui::Point{bar.width / 2, bar.height / 2});
  titleView->setBackgroundColor(os::ui::Color::clearColor());
  titleView->setTag(kBarTitleViewTag);
  auto label = makeTitleLabel(os::ui::Rect(25, 0, 95, 30));
  label->setText(title);
  titleView->addSubview(label);
  auto imageView = std::make_shared<os::ui::ImageView>(os::ui::Rect(0, 0, 20, 20));
  imageView->setImage(image);
  // The label spans y 0 to 30, so its centre is 15 and the image covers (0, 5, 20, 20), ending 5
  // points before the text starts at x = 25.
  imageView->setCenter(os::ui::Point{10, label->center().y});
  titleView->addSubview(imageView);
  os::ui::navigationItem(*this)->setTitleView(titleView);
}

// Before the first appearance the text is dropped, not kept for later, and the item's title view
// is set to null.
void MVBaseVC::setTitle(std::string title) {
  if (titlelable) titlelable->setText(std::move(title));
  os::ui::navigationItem(*this)->setTitleView(titlelable);
}

void MVBaseVC::createLeftItem() {
  auto holder = std::make_shared<os::ui::View>(os::ui::Rect(15, 0, 70, 30));
  holder->setBackgroundColor(os::ui::Color::clearColor());
  auto back = std::make_shared<os::ui::Button>(os::ui::Rect(0, 2, 30, 25));
  back->setImage(UIImage_MVColor::sdkImageNamed("MV_nav_back"), os::ui::kControlStateNormal);
  back->setAccessibilityIdentifier("MV_nav_back");
  // The controller's navigation item holds the button, so a strong capture here would keep the
  // controller alive through its own button. shared_from_this needs the controller to be owned by
  // a shared_ptr by the time its view loads.
  std::weak_ptr<MVBaseVC> weak = std::static_pointer_cast<MVBaseVC>(shared_from_this());
  back->addTarget(
      this,
      [weak](os::ui::Control&, const os::ui::Event*) {
        if (auto self = weak.lock()) self->popAction();
      },
      os::ui::kControlEventTouchUpInside);
  holder->addSubview(back);
  os::ui::navigationItem(*this)->setLeftBarButtonItem(
      std::make_shared<os::ui::BarButtonItem>(holder));
}

// Replaces the item with one holding an empty view instead of removing it, so the left slot stays
// occupied.
void MVBaseVC::hiddenLeftBtn() {
  os::ui::navigationItem(*this)->setLeftBarButtonItem(
      std::make_shared<os::ui::BarButtonItem>(std::make_shared<os::ui::View>()));
}

void MVBaseVC::popAction() {
  // Taking the button away first leaves nothing to tap a second time while the animated transition
  // runs. Without a navigation controller this is the only effect.
  hiddenLeftBtn();
  auto nav = os::ui::navigationController(*this);
  if (!nav) return;
  if (auto titleView = nav->navigationBar()->viewWithTag(kBarTitleViewTag)) {
    titleView->removeFromSuperview();
  }
  // A single controller on the stack is the root and cannot be popped, so the presentation itself
  // has to end.
  if (nav->viewControllers().size() == 1) {
    os::ui::dismissViewControllerAnimated(*nav, true);
  } else {
    nav->popViewControllerAnimated(true);
  }
}

bool MVBaseVC::textField_shouldChangeCharactersInRange(os::ui::TextField& field, os::Range16,
                                                       const std::string& replacement) {
  // Only a replacement that is exactly one line break counts as the return key; returning false
  // keeps it out of the text.
  if (replacement == "\n") {
    field.resignFirstResponder();
    return false;
  }
  return true;
}

void MVBaseVC::touchesBegan(const os::ui::TouchSet&, const os::ui::Event*) {
  // Asks for the view only if it is loaded, so a touch never causes it to load.
  if (auto v = viewIfLoaded()) v->endEditing(true);
}

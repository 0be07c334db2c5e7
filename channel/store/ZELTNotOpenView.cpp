/*
 * Builds a full-screen notice once, for the orientation found at that moment, and presents it on
 * the key window. The frames of the picture, logo and button are worked out in build(), and show()
 * sets only the outer frame and the centre. The close button removes the pop-up through the base
 * class.
 */
#include "channel/store/ZELTNotOpenView.h"

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTStoreLayout.h"
#include "channel/store/ZELTStoreResources.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

ZELTNotOpenView::ZELTNotOpenView() = default;

std::shared_ptr<ZELTNotOpenView> ZELTNotOpenView::make() {
  auto pop = std::make_shared<ZELTNotOpenView>();
  pop->build();
  return pop;
}

void ZELTNotOpenView::build() {
  // Keeps a second call from adding another set of views.
  if (backImage_) return;
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  const double W = screen.width, H = screen.height;
  const double E = ZELTDataFormat::isBangsScreen() ? 32 : 0;
  const bool portrait = currentLayout() == ZELTStoreLayout::Portrait;

  backImage_ = std::make_shared<os::ui::ImageView>();
  backImage_->setUserInteractionEnabled(true);
  addSubview(backImage_);
  logo_ = std::make_shared<os::ui::ImageView>();
  // The logo and the button are children of the picture, so their frames count from its corner,
  // which a notch shifts by E.
  backImage_->addSubview(logo_);
  closeBtn_ = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  closeBtn_->setBackgroundImage(ZELTStoreResources::bundleImage("reclose"),
                                os::ui::kControlStateNormal);
  backImage_->addSubview(closeBtn_);
  closeBtn_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { closeClick(); },
      os::ui::kControlEventTouchUpInside);

  if (portrait) {
    backImage_->setImage(ZELTStoreResources::bundleImage("vernoopen"));
    // The height shrinks by the same E as the top moves down, so the picture still ends at the
    // screen's bottom.
    backImage_->setFrame(os::ui::Rect(0, E, W, H - E));
    logo_->setImage(ZELTStoreResources::bundleImage("verresourcelogo"));
    logo_->setFrame(os::ui::Rect(W / 2 - 175, E + 20, 350, 74));
    closeBtn_->setFrame(os::ui::Rect(W - 50, E + 25, 32, 32));
  } else {
    backImage_->setImage(ZELTStoreResources::bundleImage("noopen"));
    backImage_->setFrame(os::ui::Rect(E, 0, W - E, H));
    logo_->setImage(ZELTStoreResources::bundleImage("resourcelogo"));
    // Taking E off undoes the picture's own shift and keeps the logo in the middle of the screen:
    // with W = 812 and E = 32, x is 37 in the picture and 69 on the screen, so the logo's middle
    // lies at 406.5.
    logo_->setFrame(os::ui::Rect(W / 2 - 337 - E, 15, 675, 74));
    closeBtn_->setFrame(os::ui::Rect(W - 85 - E, 25, 32, 32));
  }
}

void ZELTNotOpenView::show() {
  OS_DCHECK_ON_MAIN();
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  if (!presentOnKeyWindow(os::ui::Rect(0, 0, screen.width, screen.height))) return;
  if (auto window = os::ui::Application::sharedInstance().keyWindow()) {
    setCenter(window->center());
  }
}

void ZELTNotOpenView::closeClick() { removeScreen(); }

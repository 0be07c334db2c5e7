/*
 * Puts a screen and its dimming cover on the key window and takes both away again. Both ways of
 * closing run the close block first and end in removeScreen, which asserts the main queue and
 * undoes what presenting added.
 */
#include "channel/store/ZELTStoreScreen.h"

#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"
#include "os/ui/VisualEffectView.h"
#include "os/ui/Window.h"

ZELTStoreScreen::ZELTStoreScreen() = default;

bool ZELTStoreScreen::presentOnKeyWindow(const os::ui::Rect& frame, KeyWindowUse use,
                                         double blurAlpha) {
  OS_DCHECK_ON_MAIN();
  auto cover = std::make_shared<os::ui::Button>();
  cover->setBackgroundColor(os::ui::Color::colorWithRed(0, 0, 0, 0.5));
  // Stored before the window check, so coverView() is set even when presenting returns false.
  coverView_ = cover;
  auto window = os::ui::Application::sharedInstance().keyWindow();
  if (!window) {
    os::log("%@ not shown: no key window", className());
    return false;
  }
  if (use == KeyWindowUse::MakeKeyAndVisible) window->makeKeyAndVisible();
  cover->setFrame(window->bounds());
  auto blur = std::make_shared<os::ui::VisualEffectView>(
      os::ui::BlurEffect::effectWithStyle(os::ui::BlurEffectStyle::Dark));
  blur->setAlpha(blurAlpha);
  cover->addSubview(blur);
  blur->setFrame(cover->frame());
  window->addSubview(cover);
  setFrame(frame);
  window->addSubview(std::static_pointer_cast<os::ui::View>(shared_from_this()));
  return true;
}

void ZELTStoreScreen::removeScreen() {
  OS_DCHECK_ON_MAIN();
  // Leaving the superview may drop the last outside hold; this one keeps the object alive to the
  // end of the method.
  auto keep = shared_from_this();
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  if (coverView_) coverView_->removeFromSuperview();
  removeFromSuperview();
}

void ZELTStoreScreen::closeImmediately() {
  auto keep = shared_from_this();  // the block may drop the creator's hold
  if (closeBlock_) closeBlock_();
  removeScreen();
}

void ZELTStoreScreen::closeDeferred() {
  if (closeBlock_) closeBlock_();
  auto self = std::static_pointer_cast<ZELTStoreScreen>(shared_from_this());
  // Queued even when the caller is already on the main queue, so the screen is still in its window
  // when this method returns.
  os::dispatch::mainQueue()->async([self] { self->removeScreen(); });
}

/*
 * Builds an alert or sheet as a dimmed view holding one box of labels, fields and buttons, and
 * answers a tap by dismissing it and then running the chosen action's handler. Texts, fields and
 * actions set before the view loads are only stored, and loadView creates the views from them;
 * later changes to them update the live views and end in layoutBox, which works out the frames
 * afresh. Button taps and direct calls meet in pickAction, which lets one pick through at a time.
 */
#include "os/ui/AlertController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "os/base/Log.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/ShownText.h"
#include "os/ui/TextField.h"

namespace os::ui {

namespace {
constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kFieldHeight = 30;
constexpr double kPadding = 16;
// The least room between the box and the screen's safe edges.
constexpr double kMargin = 16;
}  // namespace

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : message_(shownText(std::move(message))), style_(style) {
  ViewController::setTitle(shownText(std::move(title)));
  auto& ex = extras(*this);
  ex.modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
  ex.modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
}

AlertController::~AlertController() { forgetExtras(this); }

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(
    std::string title, std::string message, AlertControllerStyle style) {
  return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

void AlertController::setTitle(std::string title) {
  ViewController::setTitle(shownText(std::move(title)));
  // Null until loadView, which reads the stored title itself. A new text can wrap to another
  // height, so the whole box is laid out again.
  if (titleLabel_) {
    titleLabel_->setText(this->title());
    layoutBox();
  }
}

void AlertController::setMessage(std::string message) {
  message_ = shownText(std::move(message));
  if (messageLabel_) {
    messageLabel_->setText(message_);
    layoutBox();
  }
}

void AlertController::addAction(const AlertActionPtr& action) {
  if (!action) return;
  // shownActions keeps a single cancel pointer, so a second cancel action in the list would get no
  // button.
  if (action->style() == AlertActionStyle::Cancel) {
    for (auto& a : actions_) {
      if (a->style() == AlertActionStyle::Cancel) {
        // The platform allows one cancel action; a second is refused.
        os::log("Warning: an alert controller can only have one cancel action");
        return;
      }
    }
  }
  actions_.push_back(action);
  // A rebuild, not an append, because a new action can move cancel: "Cancel, OK" becomes "OK,
  // Other, Cancel" when a third arrives.
  if (isViewLoaded()) rebuildButtons();
}

void AlertController::addTextFieldWithConfigurationHandler(TextFieldConfiguration configure) {
  if (style_ != AlertControllerStyle::Alert) {
    os::log("Warning: text fields can only be added to an alert controller of style alert");
    return;
  }
  auto field = std::make_shared<TextField>();
  field->setFrame(Rect(0, 0, kAlertWidth - 2 * kPadding, kFieldHeight));
  textFields_.push_back(field);
  // The field is already in textFields_ here, so the handler can also find it through
  // textFields().
  if (configure) configure(*field);
  if (box_) {
    box_->addSubview(field);
    layoutBox();
  }
}

// Sets cancel aside, keeps the others in the order added, then puts cancel at one end. The count
// includes cancel: an alert with OK and Cancel gives "Cancel, OK", one with A, Cancel and B gives
// "A, B, Cancel".
std::vector<AlertActionPtr> AlertController::shownActions() const {
  std::vector<AlertActionPtr> out;
  AlertActionPtr cancel;
  for (auto& a : actions_) {
    if (a->style() == AlertActionStyle::Cancel) {
      cancel = a;
    } else {
      out.push_back(a);
    }
  }
  if (cancel) {
    // A sheet, and an alert with more than two actions, put cancel last; an
    // alert with two actions shows cancel first (on the left).
    if (style_ == AlertControllerStyle::Alert && actions_.size() == 2) {
      out.insert(out.begin(), cancel);
    } else {
      out.push_back(cancel);
    }
  }
  return out;
}

// True means the pick was accepted, not that the handler has run: for a presented alert it waits
// for the dismissal, otherwise it runs before this returns.
bool AlertController::pickAction(const AlertActionPtr& action) {
  if (!action || !action->isEnabled() || picked_) return false;
  if (std::find(actions_.begin(), actions_.end(), action) == actions_.end()) return false;
  // Set before the dismissal starts, so a second tap during the animation is refused.
  picked_ = true;
  auto self = std::static_pointer_cast<AlertController>(weak_from_this().lock());
  auto finish = [self, action] {
    // Cleared before the handler runs, so the handler may present this alert again and have it
    // answered.
    if (self) self->picked_ = false;
    if (action->handler()) {
      auto handler = action->handler();
      handler(*action);
    }
  };
  if (self && presentingViewController(*self)) {
    os::ui::dismissViewControllerAnimated(*self, true, finish);
  } else {
    finish();
  }
  return true;
}

std::shared_ptr<Button> AlertController::buttonForAction(const AlertAction* action) {
  loadViewIfNeeded();
  for (auto& [a, b] : buttons_) {
    if (a.get() == action) return b;
  }
  return nullptr;
}

std::shared_ptr<Label> AlertController::titleLabel() {
  loadViewIfNeeded();
  return titleLabel_;
}

std::shared_ptr<Label> AlertController::messageLabel() {
  loadViewIfNeeded();
  return messageLabel_;
}

void AlertController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen().bounds());
  v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  v->setBackgroundColor(Color::colorWithWhite(0, 0.4));
  box_ = std::make_shared<View>();
  box_->setBackgroundColor(Color::colorWithWhite(0.97, 1));
  box_->layer()->setCornerRadius(13);
  box_->setClipsToBounds(true);
  v->addSubview(box_);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(text::Font::boldSystemFontOfSize(17));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setText(title());
  box_->addSubview(titleLabel_);
  messageLabel_ = std::make_shared<Label>();
  messageLabel_->setFont(text::Font::systemFontOfSize(13));
  messageLabel_->setTextAlignment(TextAlignment::Center);
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setText(message_);
  box_->addSubview(messageLabel_);
  for (auto& f : textFields_) box_->addSubview(f);
  // Must precede rebuildButtons, whose layoutBox returns early until viewIfLoaded gives a view.
  setView(v);
  rebuildButtons();
}

void AlertController::rebuildButtons() {
  // The box also holds the buttons, so clearing buttons_ alone would leave the old ones on screen.
  for (auto& [a, b] : buttons_) b->removeFromSuperview();
  buttons_.clear();
  // Weak, because the controller owns the buttons and they own these closures; a strong pointer
  // would form a cycle.
  std::weak_ptr<AlertController> weak =
      std::static_pointer_cast<AlertController>(weak_from_this().lock());
  for (auto& action : shownActions()) {
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle(action->title(), kControlStateNormal);
    if (action->style() == AlertActionStyle::Destructive) {
      button->setTitleColor(Color::redColor(), kControlStateNormal);
    }
    if (action->style() == AlertActionStyle::Cancel || action == preferred_) {
      button->titleLabel()->setFont(text::Font::boldSystemFontOfSize(17));
    }
    button->setEnabled(action->isEnabled());
    std::weak_ptr<AlertAction> weakAction = action;
    button->addTarget(
        action.get(),
        [weak, weakAction](Control&, const Event*) {
          auto alert = weak.lock();
          auto a = weakAction.lock();
          if (alert && a) alert->pickAction(a);
        },
        kControlEventTouchUpInside);
    buttons_.emplace_back(action, button);
    box_->addSubview(button);
  }
  layoutBox();
}

void AlertController::layoutBox() {
  auto v = viewIfLoaded();
  if (!v || !box_) return;
  Rect b = v->bounds();
  const EdgeInsets safe = v->safeAreaInsets();
  // A sheet leaves 8 on each side: 390 wide gives 374, with x = 8 below.
  double width = style_ == AlertControllerStyle::Alert ? kAlertWidth : b.size.width - 16;
  double inner = width - 2 * kPadding;
  bool sideBySide = style_ == AlertControllerStyle::Alert && buttons_.size() == 2;
  const double buttonsHeight =
      sideBySide ? kButtonHeight : kButtonHeight * static_cast<double>(buttons_.size());
  const double fieldsHeight = (kFieldHeight + 8) * static_cast<double>(textFields_.size());
  // The box fits the screen: the title and the message share the room the
  // fields and buttons leave (a longer text is cut at the foot of its label),
  // so the buttons are always there to be tapped.
  const double screenRoom = b.size.height - safe.top - safe.bottom - 2 * kMargin;
  // The box's height without its texts is 2 * kPadding - 4 plus fields and buttons, and each
  // non-empty text adds a gap of 4. With room for 731, two side-by-side buttons and two texts, 731
  // - 32 + 4 - 44 - 8 = 651 is left.
  double textRoom = screenRoom - 2 * kPadding + 4 - fieldsHeight - buttonsHeight;
  for (auto& label : {titleLabel_, messageLabel_}) textRoom -= label->text().empty() ? 0 : 4;
  // Fields and buttons alone may use up the room; the labels are still measured against a positive
  // height.
  textRoom = std::max(textRoom, 1.0);
  auto heightOf = [&](const std::shared_ptr<Label>& label) {
    return label->text().empty() ? 0.0 : label->sizeThatFits({inner, textRoom}).height;
  };
  double titleHeight = heightOf(titleLabel_);
  double messageHeight = heightOf(messageLabel_);
  // A text that needs no more than half keeps its height and the other takes the rest: with 600 to
  // share, 40 and 900 become 40 and 560, while 900 and 900 become 300 each.
  if (titleHeight + messageHeight > textRoom) {
    const double half = std::floor(textRoom / 2);
    if (titleHeight <= half) {
      messageHeight = textRoom - titleHeight;
    } else if (messageHeight <= half) {
      titleHeight = textRoom - messageHeight;
    } else {
      titleHeight = messageHeight = half;
    }
  }
  double y = kPadding;
  for (auto [label, height] :
       {std::pair{titleLabel_, titleHeight}, {messageLabel_, messageHeight}}) {
    if (label->text().empty()) {
      label->setFrame(Rect(kPadding, y, inner, 0));
      continue;
    }
    label->setFrame(Rect(kPadding, y, inner, height));
    y += height + 4;
  }
  for (auto& f : textFields_) {
    f->setFrame(Rect(kPadding, y + 4, inner, kFieldHeight));
    y += kFieldHeight + 8;
  }
  // A text or field leaves y 4 below its bottom edge, so this makes the gap above the buttons
  // exactly kPadding.
  y += kPadding - 4;
  // Actions do not tell the controller when they are enabled or disabled, so each layout copies
  // the flag.
  for (auto& [a, b] : buttons_) b->setEnabled(a->isEnabled());
  if (sideBySide) {
    buttons_[0].second->setFrame(Rect(0, y, width / 2, kButtonHeight));
    buttons_[1].second->setFrame(Rect(width / 2, y, width / 2, kButtonHeight));
    y += kButtonHeight;
  } else {
    for (auto& [a, button] : buttons_) {
      button->setFrame(Rect(0, y, width, kButtonHeight));
      y += kButtonHeight;
    }
  }
  double x = (b.size.width - width) / 2;
  double top = style_ == AlertControllerStyle::Alert ? (b.size.height - y) / 2
                                                     : b.size.height - y - 8 - safe.bottom;
  // A box too tall for the view starts at its top edge instead of above it.
  box_->setFrame(Rect(x, std::max(0.0, top), width, y));
}

void AlertController::viewDidLayoutSubviews() { layoutBox(); }

}  // namespace os::ui

/*
 * Builds a title button whose option list unfolds above the rest of the key window. The button and
 * the list live together in one float view, which showDropDown moves from the menu onto a
 * window-wide cover and hideDropDown brings back when its animation ends. Views are made late,
 * through ensureViews, because wiring them up needs a shared owner of the menu. The list's rows,
 * heights and titles come from the data source, and the delegate is told of each phase. isOpened_
 * keeps layout passes off the views while they are away from the menu, and the button's selected
 * flag decides what a tap does.
 */
#include "platform/ui/MVDropdownMenu.h"

#include <numbers>

#include "os/base/Log.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "os/ui/Label.h"
#include "os/ui/PropertyTypes.h"

using os::ui::Color;
using os::ui::Rect;
using os::ui::View;
using os::ui::ViewPtr;

// The factory goes through make(), so a menu created by name has its views from the start. Title
// and arrow size properties use setters that reach the views, whereas animateTime and the option
// properties are plain fields, read at the next animation or when a row is made.
OS_RUNTIME_REGISTER(MVDropdownMenu) {
  os::runtime::ClassBuilder<MVDropdownMenu>("MVDropdownMenu", "UIView")
      .factory([] { return std::static_pointer_cast<os::Object>(MVDropdownMenu::make()); })
      .property("title", &MVDropdownMenu::title,
                [](MVDropdownMenu& m, std::string t) { m.setTitle(std::move(t)); })
      .property("titleColor", &MVDropdownMenu::titleColor, &MVDropdownMenu::setTitleColor)
      .property("titleBgColor", &MVDropdownMenu::titleBgColor, &MVDropdownMenu::setTitleBgColor)
      .property("titleAlignment", &MVDropdownMenu::titleAlignment,
                &MVDropdownMenu::setTitleAlignment)
      .property("rotateIconSize", &MVDropdownMenu::rotateIconSize,
                &MVDropdownMenu::setRotateIconSize)
      .property("rotateIconRight", &MVDropdownMenu::rotateIconRight,
                &MVDropdownMenu::setRotateIconRight)
      .property("animateTime", &MVDropdownMenu::animateTime)
      .property("optionBgColor", &MVDropdownMenu::optionBgColor)
      .property("optionTextColor", &MVDropdownMenu::optionTextColor)
      .property("optionLineColor", &MVDropdownMenu::optionLineColor)
      .property("optionNumberOfLines", &MVDropdownMenu::optionNumberOfLines)
      .property("optionIconSize", &MVDropdownMenu::optionIconSize)
      .method("awakeFromNib", [](MVDropdownMenu& m) { m.awakeFromNib(); });
}

MVDropdownMenu::MVDropdownMenu(const Rect& frame) : View(frame) {}

// The views cannot be made in the constructor: initViews calls self(), which needs the shared_ptr
// that exists only after make_shared returns.
std::shared_ptr<MVDropdownMenu> MVDropdownMenu::make(const Rect& frame) {
  auto menu = std::make_shared<MVDropdownMenu>(frame);
  menu->ensureViews();
  return menu;
}

MVDropdownMenu::~MVDropdownMenu() {
  // The window holds the cover as a subview too, so releasing coverView_ alone would leave it in
  // place.
  if (coverView_) coverView_->removeFromSuperview();
}

// Needs a menu owned by a shared_ptr; shared_from_this throws std::bad_weak_ptr otherwise.
std::shared_ptr<MVDropdownMenu> MVDropdownMenu::self() {
  return std::static_pointer_cast<MVDropdownMenu>(shared_from_this());
}

void MVDropdownMenu::ensureViews() {
  // floatView_ doubles as the mark that the tree exists, which makes repeated calls cheap and
  // harmless to the existing views.
  if (floatView_) return;
  initViews();
  initFrame(frame());
}

void MVDropdownMenu::initViews() {
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  auto me = self();
  // The menu owns the button and the button owns its handler, so a strong capture would form a
  // cycle and the menu would not be freed.
  std::weak_ptr<MVDropdownMenu> weak = me;
  setClipsToBounds(true);

  floatView_ = std::make_shared<View>(Rect(0, 0, w, h));
  // Clipping is what hides the list: it lies directly below the title button, and the float view
  // reveals it by growing and covers it by shrinking.
  floatView_->setClipsToBounds(true);
  addSubview(floatView_);

  mainBtn_ = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  mainBtn_->setFrame(Rect(0, 0, w, h));
  mainBtn_->setContentHorizontalAlignment(os::ui::ControlContentHorizontalAlignment::Left);
  mainBtn_->setTitleEdgeInsets({0, 15, 0, 0});
  mainBtn_->setSelected(false);
  mainBtn_->addTarget(
      this,
      [weak](os::ui::Control&, const os::ui::Event*) {
        if (auto menu = weak.lock()) menu->clickMainBtn();
      },
      os::ui::kControlEventTouchUpInside);
  floatView_->addSubview(mainBtn_);

  arrowMark_ = std::make_shared<os::ui::ImageView>();
  mainBtn_->addSubview(arrowMark_);

  optionsList_ = std::make_shared<os::ui::TableView>(Rect(0, h, w, 0));
  optionsList_->setDataSource(me);
  optionsList_->setDelegate(me);
  optionsList_->setSeparatorStyle(os::ui::TableViewCellSeparatorStyle::None);
  // Unfolding makes the list as tall as the sum of its rows, so there is nothing to scroll.
  optionsList_->setScrollEnabled(false);
  floatView_->addSubview(optionsList_);
}

// Reads only the size of the frame, because the float view sits at the origin of the menu's own
// coordinates. The list keeps its height and moves to just under the button.
void MVDropdownMenu::initFrame(const Rect& frame) {
  if (!floatView_) return;
  const double w = frame.size.width;
  const double h = frame.size.height;
  floatView_->setFrame(Rect(0, 0, w, h));
  mainBtn_->setFrame(Rect(0, 0, w, h));
  placeArrow();
  Rect list = optionsList_->frame();
  optionsList_->setFrame(Rect(0, h, w, list.size.height));
}

// Puts the arrow at the right edge, centred vertically. In a 200 x 40 button with the default 15 x
// 15 icon and gap, x is 200 - 7.5 - 15 = 177.5 and y is (40 - 15) / 2 = 12.5.
void MVDropdownMenu::placeArrow() {
  if (!mainBtn_) return;
  const double r = rotateIconRight_ == 0 ? kDefaultRotateIconRight : rotateIconRight_;
  const Rect b = mainBtn_->bounds();
  // The frame of a turned arrow is its turned box: place it unturned.
  const auto transform = arrowMark_->transform();
  arrowMark_->setTransform(os::graphics::identity());
  arrowMark_->setFrame(Rect(b.size.width - r - rotateIconSize_.width,
                            (b.size.height - rotateIconSize_.height) / 2, rotateIconSize_.width,
                            rotateIconSize_.height));
  // Puts the half turn back if the arrow had one, so placing it does not change which way it
  // points.
  arrowMark_->setTransform(transform);
}

// A frame set before the menu has a shared owner is not lost: ensureViews later lays the new views
// out from frame().
void MVDropdownMenu::setFrame(const Rect& frame) {
  View::setFrame(frame);
  // Not while the constructor runs (no shared owner yet).
  if (weak_from_this().expired()) return;
  ensureViews();
  initFrame(frame);
}

void MVDropdownMenu::layoutSubviews() {
  ensureViews();
  // While open, the float view is placed in the cover's coordinates and has its unfolded height;
  // the lines below would shrink it back to the menu's size.
  if (isOpened_) return;
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  const Rect f = floatView_->frame();
  floatView_->setFrame(Rect(f.origin.x, f.origin.y, w, h));
  mainBtn_->setFrame(Rect(0, 0, w, h));
  placeArrow();
  optionsList_->setFrame(Rect(0, h, w, optionsList_->frame().size.height));
}

void MVDropdownMenu::awakeFromNib() {
  ensureViews();
  initFrame(frame());
}

// --- views ------------------------------------------------------------------

std::shared_ptr<os::ui::Button> MVDropdownMenu::mainBtn() {
  ensureViews();
  return mainBtn_;
}

std::shared_ptr<os::ui::ImageView> MVDropdownMenu::arrowMark() {
  ensureViews();
  return arrowMark_;
}

std::shared_ptr<os::ui::TableView> MVDropdownMenu::optionsList() {
  ensureViews();
  return optionsList_;
}

ViewPtr MVDropdownMenu::floatView() {
  ensureViews();
  return floatView_;
}

// Reading this has an effect: the first call puts a cover on the key window. The same cover is
// returned until a fold clears coverView_.
ViewPtr MVDropdownMenu::coverView() {
  if (coverView_) return coverView_;
  auto window = getCurrentKeyWindow();
  if (!window) return nullptr;
  const Rect wb = window->bounds();
  coverView_ = std::make_shared<View>(Rect(0, 0, wb.size.width, wb.size.height));
  coverView_->setBackgroundColor(Color::clearColor());
  window->addSubview(coverView_);
  // Weak for the same reason as the button's handler: menu, cover, recognizer and handler would
  // otherwise own each other in a ring.
  std::weak_ptr<MVDropdownMenu> weak = self();
  auto tap = std::make_shared<os::ui::TapGestureRecognizer>([weak](os::ui::GestureRecognizer& g) {
    auto menu = weak.lock();
    if (menu && g.state() == os::ui::GestureRecognizerState::Ended) menu->hideDropDown();
  });
  // Makes the recognizer ask gestureRecognizer_shouldReceiveTouch, so that a touch on an option
  // row is left to the table.
  tap->setDelegate(self());
  coverView_->addGestureRecognizer(tap);
  return coverView_;
}

// --- title button -----------------------------------------------------------

void MVDropdownMenu::setTitle(std::string title) {
  title_ = std::move(title);
  mainBtn()->setTitle(title_, os::ui::kControlStateNormal);
}

void MVDropdownMenu::setTitleBgColor(Color color) {
  titleBgColor_ = color;
  mainBtn()->setBackgroundColor(color);
  // The arrow has a background of its own and must follow the button's. Direct use of arrowMark_
  // is fine here because mainBtn() has just made sure the views exist.
  arrowMark_->setBackgroundColor(color);
}

void MVDropdownMenu::setTitleFont(os::text::FontPtr font) {
  titleFont_ = font;
  mainBtn()->titleLabel()->setFont(std::move(font));
}

void MVDropdownMenu::setTitleColor(Color color) {
  titleColor_ = color;
  mainBtn()->setTitleColor(color, os::ui::kControlStateNormal);
}

void MVDropdownMenu::setTitleAlignment(long alignment) {
  titleAlignment_ = alignment;
  using A = os::ui::ControlContentHorizontalAlignment;
  switch (alignment) {
    case 0:
      mainBtn()->setContentHorizontalAlignment(A::Left);
      break;
    case 1:
      mainBtn()->setContentHorizontalAlignment(A::Center);
      break;
    case 2:
      mainBtn()->setContentHorizontalAlignment(A::Right);
      break;
    default:
      break;
  }
}

void MVDropdownMenu::setTitleEdgeInsets(os::ui::EdgeInsets insets) {
  titleEdgeInsets_ = insets;
  mainBtn()->setTitleEdgeInsets(insets);
}

void MVDropdownMenu::setRotateIcon(os::ui::ImagePtr image) {
  rotateIcon_ = image;
  arrowMark()->setImage(std::move(image));
}

void MVDropdownMenu::setRotateIconSize(os::ui::Size size) {
  rotateIconSize_ = size;
  // Needed first, since placeArrow does nothing without a button.
  ensureViews();
  placeArrow();
}

// --- unfold and fold ----------------------------------------------------------

std::shared_ptr<os::ui::Window> MVDropdownMenu::getCurrentKeyWindow() const {
  return os::ui::Application::sharedInstance().keyWindow();
}

// A frame's origin is in the superview's coordinates, so the conversion starts from the superview.
// A menu at (10, 50) in a superview whose origin is at (0, 100) in the window gives (10, 150).
// Without a superview or key window the origin comes back unconverted.
os::ui::Point MVDropdownMenu::getScreenPosition() {
  const os::ui::Point origin = frame().origin;
  auto window = getCurrentKeyWindow();
  auto super = superview();
  if (!super || !window) return origin;
  return super->convertPointToView(origin, window.get());
}

void MVDropdownMenu::showDropDown() {
  ensureViews();
  // Without a key window there is nothing to unfold over: the float view
  // would leave the screen until the next fold.
  if (!getCurrentKeyWindow()) {
    os::log("MVDropdownMenu: no key window to unfold over");
    return;
  }
  auto me = self();
  // Set before the float view moves, so that a layout pass from here on does not resize it.
  isOpened_ = true;
  // 2-4. Onto the cover at the menu's place in the key window, looking like
  // the menu.
  const os::ui::Point position = getScreenPosition();
  const Rect f = floatView_->frame();
  // Only the origin changes, to the menu's place in the window; the size is kept so the move
  // itself does not show.
  floatView_->setFrame(Rect(position.x, position.y, f.size.width, f.size.height));
  // Border and corners belong to the menu's own layer, which the float view leaves behind, so they
  // are copied at each opening and follow later changes.
  floatView_->layer()->setBorderColor(layer()->borderColor());
  floatView_->layer()->setBorderWidth(layer()->borderWidth());
  floatView_->layer()->setCornerRadius(layer()->cornerRadius());
  coverView()->addSubview(floatView_);
  // 5-7.
  if (auto d = delegate()) d->dropdownMenuWillShow(*this);
  // Comes after the will-show call, so options the delegate changes there are part of this reload
  // and of the count below.
  optionsList_->reloadData();
  auto source = dataSource();
  const unsigned long n = source ? source->numberOfOptionsInDropdownMenu(*this) : 0;
  cellHeights_.clear();
  cellHeights_.reserve(n);
  listHeight_ = 0;
  // Heights of 40, 40 and 50 give a listHeight_ of 130; under a 44 high button the float view then
  // grows to 174. Without a data source n is 0 and the list stays without height.
  for (unsigned long i = 0; i < n; ++i) {
    const double h = source->dropdownMenu_heightForOptionAtIndex(*this, i);
    cellHeights_.push_back(h);
    listHeight_ += h;
  }
  // 8-9.
  View::animateWithDuration(
      animateTime,
      [me] {
        const double buttonHeight = me->mainBtn_->frame().size.height;
        Rect fv = me->floatView_->frame();
        me->floatView_->setFrame(
            Rect(fv.origin.x, fv.origin.y, fv.size.width, buttonHeight + me->listHeight_));
        me->arrowMark_->setTransform(os::graphics::makeRotation(std::numbers::pi));
        Rect list = me->optionsList_->frame();
        me->optionsList_->setFrame(
            Rect(list.origin.x, list.origin.y, list.size.width, me->listHeight_));
      },
      [me](bool) {
        if (auto d = me->delegate()) d->dropdownMenuDidShow(*me);
      });
  // clickMainBtn goes by this flag and not by isOpened_, so the next tap folds even if the
  // animation has not ended yet.
  mainBtn_->setSelected(true);
}

void MVDropdownMenu::hideDropDown() {
  ensureViews();
  // The animation blocks hold this pointer, which keeps the menu alive until the completion has
  // put the views back.
  auto me = self();
  if (auto d = delegate()) d->dropdownMenuWillHidden(*this);
  View::animateWithDuration(
      animateTime,
      [me] {
        me->arrowMark_->setTransform(os::graphics::identity());
        // Only the float view shrinks here. The list keeps its full height and is clipped away,
        // and the completion sets it to 0 once it is out of sight.
        Rect fv = me->floatView_->frame();
        me->floatView_->setFrame(
            Rect(fv.origin.x, fv.origin.y, fv.size.width, me->mainBtn_->frame().size.height));
      },
      [me](bool) {
        Rect list = me->optionsList_->frame();
        me->optionsList_->setFrame(Rect(list.origin.x, list.origin.y, me->frame().size.width, 0));
        // The bounds have the same size with a zero origin, which turns the place on the cover
        // into a place in the menu.
        me->floatView_->setFrame(me->floatView_->bounds());
        me->addSubview(me->floatView_);
        if (me->coverView_) {
          me->coverView_->removeFromSuperview();
          // Cleared so that the next opening makes a new cover on whichever window is key then, at
          // that window's size.
          me->coverView_ = nullptr;
        }
        // Reset after the float view is back in the menu, so layout passes resume with the views
        // in their closed places, and the did-hide callback already sees a closed menu.
        me->isOpened_ = false;
        if (auto d = me->delegate()) d->dropdownMenuDidHidden(*me);
      });
  mainBtn_->setSelected(false);
}

void MVDropdownMenu::reloadOptionsData() { optionsList()->reloadData(); }

void MVDropdownMenu::clickMainBtn() {
  if (mainBtn()->isSelected()) {
    hideDropDown();
  } else {
    showDropDown();
  }
}

// --- option list ----------------------------------------------------------------

double MVDropdownMenu::heightForRow(unsigned long row) {
  if (row < cellHeights_.size()) return cellHeights_[row];
  auto source = dataSource();
  return source ? source->dropdownMenu_heightForOptionAtIndex(*this, row) : 0;
}

long MVDropdownMenu::tableView_numberOfRowsInSection(os::ui::TableView&, long) {
  auto source = dataSource();
  return source ? static_cast<long>(source->numberOfOptionsInDropdownMenu(*this)) : 0;
}

std::optional<double> MVDropdownMenu::tableView_heightForRowAtIndexPath(
    os::ui::TableView&, const os::ui::IndexPath& path) {
  // Goes to the data source and not to cellHeights_, which showDropDown refills only after it has
  // called reloadData.
  auto source = dataSource();
  if (!source) return 0.0;
  return source->dropdownMenu_heightForOptionAtIndex(*this, static_cast<unsigned long>(path.row()));
}

os::ui::TableViewCellPtr MVDropdownMenu::tableView_cellForRowAtIndexPath(
    os::ui::TableView& table, const os::ui::IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    // 1. A new row takes the option look of this moment.
    cell = std::make_shared<os::ui::TableViewCell>(os::ui::TableViewCellStyle::Default,
                                                   kCellIdentifier);
    cell->setSelectionStyle(os::ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(optionBgColor);
    auto label = std::make_shared<os::ui::Label>();
    // The tags are how the label and icon are found again below, and in a reused cell no other
    // reference to them is kept.
    label->setTag(kOptionLabelTag);
    label->setFont(optionFont);
    label->setTextColor(optionTextColor);
    label->setNumberOfLines(optionNumberOfLines);
    label->setTextAlignment(optionTextAlignment);
    cell->addSubview(label);
    auto icon = std::make_shared<os::ui::ImageView>();
    icon->setTag(kOptionIconTag);
    cell->addSubview(icon);
    auto line = std::make_shared<View>(Rect(0, 0, cell->frame().size.width, kOptionLineHeight));
    line->setBackgroundColor(optionLineColor);
    cell->addSubview(line);
  }
  // 2. Every row shown.
  const auto row = static_cast<unsigned long>(path.row());
  // The float cast drops precision, so a height of 44.1 lays out as roughly 44.0999985.
  const double h = static_cast<float>(heightForRow(row));
  const double w = frame().size.width;
  const os::ui::Size iconSize = optionIconSize;
  auto source = dataSource();
  if (auto label = std::dynamic_pointer_cast<os::ui::Label>(cell->viewWithTag(kOptionLabelTag))) {
    label->setText(source ? source->dropdownMenu_titleForOptionAtIndex(*this, row) : "");
    // With a menu 200 wide and a 20 wide icon, the text runs from 15 to 165 (200 - 15 - 20 - 15 =
    // 150 wide) and the icon starts at 200 - 7.5 - 20 = 172.5, so the two do not overlap.
    label->setFrame(Rect(15, 0, w - 15 - iconSize.width - 15, h));
  }
  if (auto icon = std::dynamic_pointer_cast<os::ui::ImageView>(cell->viewWithTag(kOptionIconTag))) {
    if (source) {
      if (auto image = source->dropdownMenu_iconForOptionAtIndex(*this, row)) {
        icon->setImage(*image);
      }
    }
    icon->setFrame(
        Rect(w - 7.5 - iconSize.width, (h - iconSize.height) / 2, iconSize.width, iconSize.height));
  }
  return cell;
}

// Takes the title from the row's label as displayed, not from the data source. If the table gives
// no cell for the path, the text stays empty, and so does the menu's title.
void MVDropdownMenu::tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                                       const os::ui::IndexPath& path) {
  std::string text;
  if (auto cell = table.cellForRowAtIndexPath(path)) {
    if (auto label = std::dynamic_pointer_cast<os::ui::Label>(cell->viewWithTag(kOptionLabelTag))) {
      text = label->text();
    }
  }
  // Holds the menu through the delegate call, which might release its last other owner before
  // hideDropDown runs.
  auto me = self();
  // Set before the delegate is told, so the delegate reads the new title and can still replace it.
  setTitle(text);
  if (auto d = delegate()) {
    d->dropdownMenu_didSelectOptionAtIndex(*this, static_cast<unsigned long>(path.row()), text);
  }
  hideDropDown();
}

// A row's touch has to reach the table's selection, which sets the title and then folds; the
// cover's tap would fold without a choice. A touch without a view is accepted.
bool MVDropdownMenu::gestureRecognizer_shouldReceiveTouch(os::ui::GestureRecognizer&,
                                                          os::ui::Touch& touch) {
  auto view = touch.view();
  return !(view && view->className() == "UITableViewCellContentView");
}

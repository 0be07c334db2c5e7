// The registration unit of os/ui: registers the classes of os/ui with
// os/runtime under the platform's names (UIView, UILabel, UIButton,
// UIViewController, UINavigationController ...) with the properties scenes
// set by name. Colours, rectangles, fonts and images are read from scene
// values (os/ui/SceneValues.h); an unreadable value is logged and leaves the
// property as it was.
//
// Nothing refers to these registrations, and a static library's member that
// nothing refers to is left out of every program; this unit is kept instead:
// os_ui's consumers link with --undefined=gh_os_ui_classes (CMakeLists.txt),
// which pulls it in. Written once here rather than in a header, so the many
// builder instantiations are compiled once. A system class registers itself
// with one of these as its superclass:
//   os::runtime::ClassBuilder<MVSuWebVC>("MVSuWebVC", "UIViewController")...

#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "os/base/Log.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/AlertController.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/SceneValues.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

// The body is empty because only the symbol matters. C linkage keeps the name unmangled, so it
// matches the one given to the linker; rename it in both places or the registrations drop out of
// the program.
extern "C" void gh_os_ui_classes() {}

namespace os::ui::uiclasses {

namespace {

// Returns void so that a setter can write "return unreadable(...)": the log entry and the early
// exit are one statement, and the object has not been touched yet.
void unreadable(const char* what, const std::string& property, const Value& v) {
  os::log("Scene value for %@ is not a %@: %@", property, std::string(what), v);
}

// A property holding a colour (read back as [r, g, b, a]).
template <typename T, typename Get, typename Set>
void colorProperty(runtime::ClassBuilder<T>& b, std::string name, Get get, Set set) {
  // The accessors outlive this call, so they capture get, set and the name by value. A reference
  // to these parameters would dangle as soon as the function returned.
  b.property(
      name,
      [get](T& t) -> Value {
        // An empty optional reads back as nil, the same value the setter takes to mean no colour.
        std::optional<Color> c = get(t);
        return c ? os::ui::toValue(*c) : Value();
      },
      [set, name](T& t, Value v) {
        // There are three outcomes: nil passes an empty optional to set, a readable colour passes
        // that colour, and anything else is logged and returns before set is reached.
        std::optional<Color> c;  // nil or null: no colour
        if (!v.isNilOrNull()) {
          c = scene::colorFrom(v);
          if (!c) return unreadable("colour", name, v);
        }
        set(t, std::move(c));
      });
}

// Registers a property holding an image. Nil clears it by passing an empty ImagePtr, while a value
// that yields no image is logged and keeps the old one. The getter casts constness away to hand
// Value a pointer to a plain Image.
template <typename T, typename Get, typename Set>
void imageProperty(runtime::ClassBuilder<T>& b, std::string name, Get get, Set set) {
  b.property(
      name,
      [get](T& t) -> Value { return Value(std::const_pointer_cast<Image>(ImagePtr(get(t)))); },
      [set, name](T& t, Value v) {
        // Tested before imageFrom, because an empty result from imageFrom means unreadable and
        // would turn clearing the image into a logged error.
        if (v.isNilOrNull()) return set(t, ImagePtr());
        auto image = scene::imageFrom(v);
        if (!image) return unreadable("image", name, v);
        set(t, image);
      });
}

// Registers a property holding a font. Unlike colours and images it has no nil branch: nil goes
// through fontFrom like any other value, and set is never called with an empty font.
template <typename T, typename Get, typename Set>
void fontProperty(runtime::ClassBuilder<T>& b, std::string name, Get get, Set set) {
  b.property(
      name, [get](T& t) -> Value { return scene::toValue(get(t)); },
      [set, name](T& t, Value v) {
        auto font = scene::fontFrom(v);
        if (!font) return unreadable("font", name, v);
        set(t, font);
      });
}

// Registers a property holding edge insets, which the setter dereferences only after insetsFrom
// has produced a result.
template <typename T, typename Get, typename Set>
void insetsProperty(runtime::ClassBuilder<T>& b, std::string name, Get get, Set set) {
  b.property(
      name,
      [get](T& t) -> Value {
        EdgeInsets e = get(t);
        // The order is top, left, bottom, right: insets of 1 at the top, 2 on the left, 3 at the
        // bottom and 4 on the right read back as [1, 2, 3, 4].
        return Value::array({e.top, e.left, e.bottom, e.right});
      },
      [set, name](T& t, Value v) {
        auto e = scene::insetsFrom(v);
        if (!e) return unreadable("list of insets", name, v);
        set(t, *e);
      });
}

// An object property set from an object that must also be a D (delegates).
template <typename T, typename D, typename Set>
void delegateProperty(runtime::ClassBuilder<T>& b, std::string name, Set set) {
  // The getter gives nil whatever has been set, so scenes can write a delegate but cannot read it
  // back.
  b.property(
      name, [](T&) -> Value { return Value(); },
      [set, name](T& t, Value v) {
        // The cast finds the interface at run time and gives null both for no object and for an
        // object that does not implement D.
        auto d = std::dynamic_pointer_cast<D>(v.object());
        // Tells the two null cases apart: nil goes on to set and clears the delegate, whereas an
        // object of the wrong kind is logged and the current delegate stays.
        if (!d && !v.isNilOrNull()) return unreadable("delegate of the right kind", name, v);
        set(t, d);
      });
}

}  // namespace

// --- views ---------------------------------------------------------------------------

OS_RUNTIME_REGISTER(UIView) {
  // The builder has a name here because colorProperty and its siblings take it by reference and
  // return nothing, so they cannot be part of a call chain. Classes without such properties below
  // use a temporary builder instead.
  runtime::ClassBuilder<View> b("UIView", "NSObject");
  // Frame and bounds are read with rectFrom instead of rectFromValue, since the latter returns a
  // rectangle for any input and could not report an unreadable one.
  b.property(
      "frame", [](View& v) -> Value { return os::ui::toValue(v.frame()); },
      [](View& v, Value x) {
        auto r = scene::rectFrom(x);
        if (!r) return unreadable("rectangle", "frame", x);
        v.setFrame(*r);
      });
  // Goes through setBounds and stays separate from frame; a scene that sets both makes two
  // independent calls in its own order.
  b.property(
      "bounds", [](View& v) -> Value { return os::ui::toValue(v.bounds()); },
      [](View& v, Value x) {
        auto r = scene::rectFrom(x);
        if (!r) return unreadable("rectangle", "bounds", x);
        v.setBounds(*r);
      });
  // Both accessors deal in an optional colour, so a view without a background reads back as nil
  // and setting nil removes the background.
  colorProperty(
      b, "backgroundColor", [](View& v) { return v.backgroundColor(); },
      [](View& v, std::optional<Color> c) { v.setBackgroundColor(c); });
  // The getter wraps a plain colour, so reading never gives nil, even after nil was set; the
  // setter still passes nil on to the view.
  colorProperty(
      b, "tintColor", [](View& v) { return std::optional<Color>(v.tintColor()); },
      [](View& v, std::optional<Color> c) { v.setTintColor(c); });
  // The border colour belongs to the view's layer. It is offered on the view as a shortcut, as are
  // cornerRadius and borderWidth below.
  colorProperty(
      b, "borderColor", [](View& v) { return v.layer()->borderColor(); },
      [](View& v, std::optional<Color> c) { v.layer()->setBorderColor(c); });
  // These need no conversion code of their own: the builder is given the getter and setter as
  // member pointers. Enumerations such as contentMode are registered the same way as numbers and
  // strings.
  b.property("alpha", &View::alpha, &View::setAlpha)
      .property("hidden", &View::isHidden, &View::setHidden)
      .property("tag", &View::tag, &View::setTag)
      .property("userInteractionEnabled", &View::isUserInteractionEnabled,
                &View::setUserInteractionEnabled)
      .property("clipsToBounds", &View::clipsToBounds, &View::setClipsToBounds)
      .property("opaque", &View::isOpaque, &View::setOpaque)
      .property("multipleTouchEnabled", &View::isMultipleTouchEnabled,
                &View::setMultipleTouchEnabled)
      .property("exclusiveTouch", &View::isExclusiveTouch, &View::setExclusiveTouch)
      .property("contentMode", &View::contentMode, &View::setContentMode)
      .property("autoresizingMask", &View::autoresizingMask, &View::setAutoresizingMask)
      .property("translatesAutoresizingMaskIntoConstraints",
                &View::translatesAutoresizingMaskIntoConstraints,
                &View::setTranslatesAutoresizingMaskIntoConstraints)
      .property("accessibilityIdentifier", &View::accessibilityIdentifier,
                &View::setAccessibilityIdentifier)
      .property("accessibilityLabel", &View::accessibilityLabel, &View::setAccessibilityLabel)
      .property(
          "cornerRadius", [](View& v) { return v.layer()->cornerRadius(); },
          [](View& v, double r) { v.layer()->setCornerRadius(r); })
      .property(
          "borderWidth", [](View& v) { return v.layer()->borderWidth(); },
          [](View& v, double w) { v.layer()->setBorderWidth(w); })
      // Read only; scenes reach the layer's own properties through key paths
      // ("layer.shadowOpacity").
      .property("layer", [](View& v) { return v.layer(); });
}

// Adds no properties; it ties the name to the Window type and places it under UIView.
OS_RUNTIME_REGISTER(UIWindow) { runtime::ClassBuilder<Window>("UIWindow", "UIView"); }

// State and alignment shared by controls are registered once here; UIButton and UITextField name
// this class as their superclass and do not repeat them.
OS_RUNTIME_REGISTER(UIControl) {
  runtime::ClassBuilder<Control>("UIControl", "UIView")
      .property("enabled", &Control::isEnabled, &Control::setEnabled)
      .property("selected", &Control::isSelected, &Control::setSelected)
      .property("highlighted", &Control::isHighlighted, &Control::setHighlighted)
      .property("contentHorizontalAlignment", &Control::contentHorizontalAlignment,
                &Control::setContentHorizontalAlignment)
      .property("contentVerticalAlignment", &Control::contentVerticalAlignment,
                &Control::setContentVerticalAlignment);
}

OS_RUNTIME_REGISTER(UILabel) {
  runtime::ClassBuilder<Label> b("UILabel", "UIView");
  // The simple properties chain on the named builder; colour and font follow as separate calls
  // because their helpers need conversion and error logging.
  b.property("text", &Label::text, &Label::setText)
      .property("textAlignment", &Label::textAlignment, &Label::setTextAlignment)
      .property("numberOfLines", &Label::numberOfLines, &Label::setNumberOfLines)
      .property("lineBreakMode", &Label::lineBreakMode, &Label::setLineBreakMode)
      .property("adjustsFontSizeToFitWidth", &Label::adjustsFontSizeToFitWidth,
                &Label::setAdjustsFontSizeToFitWidth)
      .property("minimumScaleFactor", &Label::minimumScaleFactor, &Label::setMinimumScaleFactor);
  // The label takes a plain colour and has no empty state, so nil becomes black instead of
  // clearing anything.
  colorProperty(
      b, "textColor", [](Label& l) { return std::optional<Color>(l.textColor()); },
      [](Label& l, std::optional<Color> c) { l.setTextColor(c.value_or(Color::blackColor())); });
  fontProperty(
      b, "font", [](Label& l) { return l.font(); },
      [](Label& l, text::FontPtr f) { l.setFont(std::move(f)); });
}

OS_RUNTIME_REGISTER(UIButton) {
  // Registers the per-state properties in a loop, four for each of four states and so sixteen in
  // all, then the ones that do not depend on state.
  runtime::ClassBuilder<Button> b("UIButton", "UIControl");
  // Pairs a property-name prefix with the control state it selects; the normal state has an empty
  // prefix.
  struct State {
    const char* prefix;
    ControlState state;
  };
  // "title", "selectedTitle", "highlightedTitle", "disabledTitle", and the
  // same for titleColor, image and backgroundImage.
  for (State s :
       {State{"", kControlStateNormal}, State{"selected", kControlStateSelected},
        State{"highlighted", kControlStateHighlighted}, State{"disabled", kControlStateDisabled}}) {
    // Builds the name for this state: "title" stays as it is for normal, "selected" gives
    // "selectedTitle", and "disabled" with "backgroundImage" gives "disabledBackgroundImage". It
    // may capture s by reference because it is used only within this pass of the loop.
    auto key = [&s](std::string base) {
      // Returns before the first letter is raised, otherwise the normal state would be registered
      // as "Title".
      if (*s.prefix == 0) return base;
      base[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[0])));
      return std::string(s.prefix) + base;
    };
    // A copy for the accessors to capture by value: s ends with each pass, but the accessors are
    // called long after the loop.
    ControlState st = s.state;
    b.property(
        key("title"),
        [st](Button& x) -> Value {
          auto t = x.titleForState(st);
          // A state without a title reads back as nil, not as an empty string.
          return t ? Value(*t) : Value();
        },
        [st](Button& x, Value v) {
          // Nil reaches the button as nullopt, which keeps "no title for this state" distinct from
          // an empty title.
          x.setTitle(v.isString() ? std::optional<std::string>(v.str()) : std::nullopt, st);
        });
    // Nil passes through as an empty optional for this state only; there is no black fallback as
    // there is for a label's text colour.
    colorProperty(
        b, key("titleColor"), [st](Button& x) { return x.titleColorForState(st); },
        [st](Button& x, std::optional<Color> c) { x.setTitleColor(c, st); });
    // Setting nil hands the button an empty ImagePtr for this state and leaves the other three
    // states alone.
    imageProperty(
        b, key("image"), [st](Button& x) { return x.imageForState(st); },
        [st](Button& x, ImagePtr i) { x.setImage(std::move(i), st); });
    imageProperty(
        b, key("backgroundImage"), [st](Button& x) { return x.backgroundImageForState(st); },
        [st](Button& x, ImagePtr i) { x.setBackgroundImage(std::move(i), st); });
  }
  // The font belongs to the button's title label and is the same for all states, so it is
  // registered once, outside the loop.
  fontProperty(
      b, "font", [](Button& x) { return x.titleLabel()->font(); },
      [](Button& x, text::FontPtr f) { x.titleLabel()->setFont(std::move(f)); });
  // The three insets are independent properties; each takes the whole set of four numbers, so one
  // side cannot be changed alone through them.
  insetsProperty(
      b, "contentEdgeInsets", [](Button& x) { return x.contentEdgeInsets(); },
      [](Button& x, EdgeInsets e) { x.setContentEdgeInsets(e); });
  insetsProperty(
      b, "titleEdgeInsets", [](Button& x) { return x.titleEdgeInsets(); },
      [](Button& x, EdgeInsets e) { x.setTitleEdgeInsets(e); });
  insetsProperty(
      b, "imageEdgeInsets", [](Button& x) { return x.imageEdgeInsets(); },
      [](Button& x, EdgeInsets e) { x.setImageEdgeInsets(e); });
  b.property("adjustsImageWhenHighlighted", &Button::adjustsImageWhenHighlighted,
             &Button::setAdjustsImageWhenHighlighted);
}

OS_RUNTIME_REGISTER(UIImageView) {
  runtime::ClassBuilder<ImageView> b("UIImageView", "UIView");
  // Both images accept nil, which clears that one and leaves the other in place.
  imageProperty(
      b, "image", [](ImageView& v) { return v.image(); },
      [](ImageView& v, ImagePtr i) { v.setImage(std::move(i)); });
  imageProperty(
      b, "highlightedImage", [](ImageView& v) { return v.highlightedImage(); },
      [](ImageView& v, ImagePtr i) { v.setHighlightedImage(std::move(i)); });
}

OS_RUNTIME_REGISTER(UIScrollView) {
  runtime::ClassBuilder<ScrollView> b("UIScrollView", "UIView");
  // Read with sizeFrom so that a malformed size is logged and the old content size stays, where
  // sizeFromValue would have returned a size regardless.
  b.property(
      "contentSize", [](ScrollView& s) -> Value { return os::ui::toValue(s.contentSize()); },
      [](ScrollView& s, Value v) {
        auto size = scene::sizeFrom(v);
        if (!size) return unreadable("size", "contentSize", v);
        s.setContentSize(*size);
      });
  b.property("pagingEnabled", &ScrollView::isPagingEnabled, &ScrollView::setPagingEnabled)
      .property("bounces", &ScrollView::bounces, &ScrollView::setBounces)
      .property("scrollEnabled", &ScrollView::isScrollEnabled, &ScrollView::setScrollEnabled)
      .property("showsVerticalScrollIndicator", &ScrollView::showsVerticalScrollIndicator,
                &ScrollView::setShowsVerticalScrollIndicator)
      .property("showsHorizontalScrollIndicator", &ScrollView::showsHorizontalScrollIndicator,
                &ScrollView::setShowsHorizontalScrollIndicator);
  // The template arguments are spelled out because the delegate type cannot be deduced from the
  // lambda.
  delegateProperty<ScrollView, ScrollViewDelegate>(
      b, "delegate",
      [](ScrollView& s, std::shared_ptr<ScrollViewDelegate> d) { s.setDelegate(d); });
}

OS_RUNTIME_REGISTER(UITableView) {
  runtime::ClassBuilder<TableView> b("UITableView", "UIScrollView");
  b.property("rowHeight", &TableView::rowHeight, &TableView::setRowHeight);
  // Data source and delegate are checked against separate interfaces, so one object can fill both
  // roles only if it implements both.
  delegateProperty<TableView, TableViewDataSource>(
      b, "dataSource",
      [](TableView& t, std::shared_ptr<TableViewDataSource> d) { t.setDataSource(d); });
  // Uses the same name as the scroll view's property but asks for a TableViewDelegate: an object
  // that is only a ScrollViewDelegate is logged and refused by this setter.
  delegateProperty<TableView, TableViewDelegate>(
      b, "delegate", [](TableView& t, std::shared_ptr<TableViewDelegate> d) { t.setDelegate(d); });
}

OS_RUNTIME_REGISTER(UITableViewCell) {
  // Both properties go straight to the cell's own accessors, so a temporary builder is enough.
  runtime::ClassBuilder<TableViewCell>("UITableViewCell", "UIView")
      .property("reuseIdentifier", &TableViewCell::reuseIdentifier,
                &TableViewCell::setReuseIdentifier)
      .property("selectionStyle", &TableViewCell::selectionStyle,
                &TableViewCell::setSelectionStyle);
}

OS_RUNTIME_REGISTER(UITextField) {
  // Derives from UIControl, so enabled, selected and the content alignments are registered there
  // and not here.
  runtime::ClassBuilder<TextField> b("UITextField", "UIControl");
  b.property("text", &TextField::text, &TextField::setText)
      .property("placeholder", &TextField::placeholder, &TextField::setPlaceholder)
      .property("textAlignment", &TextField::textAlignment, &TextField::setTextAlignment)
      .property("secureTextEntry", &TextField::isSecureTextEntry, &TextField::setSecureTextEntry);
  // As with a label, nil sets black, because the field always holds a colour.
  colorProperty(
      b, "textColor", [](TextField& f) { return std::optional<Color>(f.textColor()); },
      [](TextField& f, std::optional<Color> c) {
        f.setTextColor(c.value_or(Color::blackColor()));
      });
  fontProperty(
      b, "font", [](TextField& f) { return f.font(); },
      [](TextField& f, text::FontPtr font) { f.setFont(std::move(font)); });
  // Accepts only objects that implement TextFieldDelegate; nil removes the current one.
  delegateProperty<TextField, TextFieldDelegate>(
      b, "delegate", [](TextField& f, std::shared_ptr<TextFieldDelegate> d) { f.setDelegate(d); });
}

OS_RUNTIME_REGISTER(UITextView) {
  // Derives from UIScrollView and not from UIControl, so unlike a text field it has no enabled or
  // selected property from the control class.
  runtime::ClassBuilder<TextView> b("UITextView", "UIScrollView");
  b.property("text", &TextView::text, &TextView::setText)
      .property("editable", &TextView::isEditable, &TextView::setEditable)
      .property("selectable", &TextView::isSelectable, &TextView::setSelectable);
  // Nil again means black, matching the label and the text field.
  colorProperty(
      b, "textColor", [](TextView& f) { return std::optional<Color>(f.textColor()); },
      [](TextView& f, std::optional<Color> c) { f.setTextColor(c.value_or(Color::blackColor())); });
  fontProperty(
      b, "font", [](TextView& f) { return f.font(); },
      [](TextView& f, text::FontPtr font) { f.setFont(std::move(font)); });
  // Registers "delegate" again with a narrower type than the scroll view's, in the same way as the
  // table view does.
  delegateProperty<TextView, TextViewDelegate>(
      b, "delegate", [](TextView& f, std::shared_ptr<TextViewDelegate> d) { f.setDelegate(d); });
}

OS_RUNTIME_REGISTER(UINavigationBar) {
  runtime::ClassBuilder<NavigationBar> b("UINavigationBar", "UIView");
  // The bar keeps an optional colour, so nil is stored as no tint and reads back as nil, without a
  // black fallback.
  colorProperty(
      b, "barTintColor", [](NavigationBar& n) { return n.barTintColor(); },
      [](NavigationBar& n, std::optional<Color> c) { n.setBarTintColor(c); });
  b.property("translucent", &NavigationBar::isTranslucent, &NavigationBar::setTranslucent);
}

OS_RUNTIME_REGISTER(UITabBar) {
  runtime::ClassBuilder<TabBar> b("UITabBar", "UIView");
  // Treats nil as the navigation bar does: it means no tint colour, not black.
  colorProperty(
      b, "barTintColor", [](TabBar& t) { return t.barTintColor(); },
      [](TabBar& t, std::optional<Color> c) { t.setBarTintColor(c); });
}

OS_RUNTIME_REGISTER(NSLayoutConstraint) {
  // The multiplier is registered with a getter only, so scenes can read it but not set it; the
  // other four can be changed on an existing constraint.
  runtime::ClassBuilder<LayoutConstraint>("NSLayoutConstraint", "NSObject")
      .property("constant", &LayoutConstraint::constant, &LayoutConstraint::setConstant)
      .property("identifier", &LayoutConstraint::identifier, &LayoutConstraint::setIdentifier)
      .property("active", &LayoutConstraint::isActive, &LayoutConstraint::setActive)
      .property("multiplier", &LayoutConstraint::multiplier)
      .property("priority", &LayoutConstraint::priority, &LayoutConstraint::setPriority);
}

// --- items -----------------------------------------------------------------------------

OS_RUNTIME_REGISTER(UIBarButtonItem) {
  // Items are not views: their superclass is NSObject, so tag and enabled are registered here and
  // do not come from UIView or UIControl.
  runtime::ClassBuilder<BarButtonItem>("UIBarButtonItem", "NSObject")
      .property("title", &BarButtonItem::title, &BarButtonItem::setTitle)
      .property("enabled", &BarButtonItem::isEnabled, &BarButtonItem::setEnabled)
      .property("tag", &BarButtonItem::tag, &BarButtonItem::setTag);
}

OS_RUNTIME_REGISTER(UINavigationItem) {
  // The lambda gives the setter a one-argument form, as a property needs. A member pointer carries
  // the full parameter list and cannot fill in default arguments.
  runtime::ClassBuilder<NavigationItem>("UINavigationItem", "NSObject")
      .property("title", &NavigationItem::title, &NavigationItem::setTitle)
      .property("hidesBackButton", &NavigationItem::hidesBackButton,
                [](NavigationItem& n, bool h) { n.setHidesBackButton(h); });
}

OS_RUNTIME_REGISTER(UITabBarItem) {
  runtime::ClassBuilder<TabBarItem> b("UITabBarItem", "NSObject");
  // The badge is passed through in whatever type the item uses, with no conversion here.
  b.property("title", &TabBarItem::title, &TabBarItem::setTitle)
      .property("tag", &TabBarItem::tag, &TabBarItem::setTag)
      .property("badgeValue", &TabBarItem::badgeValue, &TabBarItem::setBadgeValue);
  // The two images are set separately; clearing the selected image with nil does not touch the
  // normal one.
  imageProperty(
      b, "image", [](TabBarItem& t) { return t.image(); },
      [](TabBarItem& t, ImagePtr i) { t.setImage(std::move(i)); });
  imageProperty(
      b, "selectedImage", [](TabBarItem& t) { return t.selectedImage(); },
      [](TabBarItem& t, ImagePtr i) { t.setSelectedImage(std::move(i)); });
}

OS_RUNTIME_REGISTER(UIAlertAction) {
  // The title has no setter here: it is given when the action is created through the class hook,
  // while enabled can change later.
  runtime::ClassBuilder<AlertAction>("UIAlertAction", "NSObject")
      .property("title", &AlertAction::title)
      .property("enabled", &AlertAction::isEnabled, &AlertAction::setEnabled)
      .classHook("actionWithTitle:style:handler:", [](const runtime::Arguments& args) -> Value {
        // Arguments are checked by count before they are indexed, so a call without a style gets
        // style 0 and a call without a title gets an empty string.
        auto style = static_cast<AlertActionStyle>(args.size() > 1 ? args[1].intValue() : 0);
        return Value(AlertAction::actionWithTitle(args.empty() ? "" : args[0].str(), style));
      });
}

// --- controllers -----------------------------------------------------------------------

OS_RUNTIME_REGISTER(UIViewController) {
  // Lambdas fix the exact types the builder sees: a string taken by value and moved on, and the
  // view as a ViewPtr.
  runtime::ClassBuilder<ViewController>("UIViewController", "NSObject")
      .property(
          "title", [](ViewController& c) { return c.title(); },
          [](ViewController& c, std::string t) { c.setTitle(std::move(t)); })
      .property(
          "view", [](ViewController& c) { return c.view(); },
          [](ViewController& c, ViewPtr v) { c.setView(v); });
}

OS_RUNTIME_REGISTER(UINavigationController) {
  // The transition state is read only, since it has no setter. Hiding the bar goes through a
  // one-argument lambda, for the same reason as hidesBackButton.
  runtime::ClassBuilder<NavigationController>("UINavigationController", "UIViewController")
      .property("_isTransitioning", &NavigationController::isTransitioning)
      .property("navigationBarHidden", &NavigationController::isNavigationBarHidden,
                [](NavigationController& n, bool h) { n.setNavigationBarHidden(h); });
}

OS_RUNTIME_REGISTER(UITabBarController) {
  // Adds no properties of its own; the registration makes the class known by name under
  // UIViewController.
  runtime::ClassBuilder<TabBarController>("UITabBarController", "UIViewController");
}

OS_RUNTIME_REGISTER(UIAlertController) {
  runtime::ClassBuilder<AlertController>("UIAlertController", "UIViewController")
      .factory([] {
        // Creating the class by name uses the same creation function as the hook below, with empty
        // texts and the alert style. The cast up to os::Object gives the lambda the common base as
        // its return type.
        return std::static_pointer_cast<os::Object>(
            AlertController::alertControllerWithTitle("", "", AlertControllerStyle::Alert));
      })
      .property("message", &AlertController::message, &AlertController::setMessage)
      .classHook(
          "alertControllerWithTitle:message:preferredStyle:",
          [](const runtime::Arguments& args) -> Value {
            // The style is the third argument and falls back to 1 when fewer than three are given,
            // unlike the action's style, which falls back to 0.
            auto style =
                static_cast<AlertControllerStyle>(args.size() > 2 ? args[2].intValue() : 1);
            // Title and message are checked separately: a call with one argument keeps its title
            // and gets an empty message.
            return Value(AlertController::alertControllerWithTitle(
                args.size() > 0 ? args[0].str() : "", args.size() > 1 ? args[1].str() : "", style));
          });
}

}  // namespace os::ui::uiclasses

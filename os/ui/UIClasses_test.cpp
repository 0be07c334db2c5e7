// The classes scenes name are registered in every program that links os_ui,
// under the platform's names, with their superclasses and the properties
// scenes set (in declaration order). This test program refers to none of
// them, so it also checks that the registration unit is kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/runtime/Class.h"
#include "os/runtime/Property.h"

namespace os::ui {
namespace {

// One row of the table: a class name, the direct superclass it must report, and the properties it
// must declare itself. Inherited properties are left out, so an empty list says that the class
// adds none of its own, as for UIWindow.
struct Expected {
  const char* name;
  const char* superclass;
  std::vector<std::string> properties;
};

// A class lists a property again only where it declares it again: UITableView and UITextView both
// name "delegate" although their superclass UIScrollView has it, while UITextField does not repeat
// "enabled" from UIControl. The table is built on the first call and then shared.
const std::vector<Expected>& expectedClasses() {
  static const std::vector<Expected> classes = {
      {"UIView",
       "NSObject",
       {"frame",
        "bounds",
        "backgroundColor",
        "tintColor",
        "borderColor",
        "alpha",
        "hidden",
        "tag",
        "userInteractionEnabled",
        "clipsToBounds",
        "opaque",
        "multipleTouchEnabled",
        "exclusiveTouch",
        "contentMode",
        "autoresizingMask",
        "translatesAutoresizingMaskIntoConstraints",
        "accessibilityIdentifier",
        "accessibilityLabel",
        "cornerRadius",
        "borderWidth",
        "layer"}},
      {"UIWindow", "UIView", {}},
      {"UIControl",
       "UIView",
       {"enabled", "selected", "highlighted", "contentHorizontalAlignment",
        "contentVerticalAlignment"}},
      {"UILabel",
       "UIView",
       {"text", "textAlignment", "numberOfLines", "lineBreakMode", "adjustsFontSizeToFitWidth",
        "minimumScaleFactor", "textColor", "font"}},
      {"UIButton",
       "UIControl",
       {"title",
        "titleColor",
        "image",
        "backgroundImage",
        "selectedTitle",
        "selectedTitleColor",
        "selectedImage",
        "selectedBackgroundImage",
        "highlightedTitle",
        "highlightedTitleColor",
        "highlightedImage",
        "highlightedBackgroundImage",
        "disabledTitle",
        "disabledTitleColor",
        "disabledImage",
        "disabledBackgroundImage",
        "font",
        "contentEdgeInsets",
        "titleEdgeInsets",
        "imageEdgeInsets",
        "adjustsImageWhenHighlighted"}},
      {"UIImageView", "UIView", {"image", "highlightedImage"}},
      {"UIScrollView",
       "UIView",
       {"contentSize", "pagingEnabled", "bounces", "scrollEnabled", "showsVerticalScrollIndicator",
        "showsHorizontalScrollIndicator", "delegate"}},
      {"UITableView", "UIScrollView", {"rowHeight", "dataSource", "delegate"}},
      {"UITableViewCell", "UIView", {"reuseIdentifier", "selectionStyle"}},
      {"UITextField",
       "UIControl",
       {"text", "placeholder", "textAlignment", "secureTextEntry", "textColor", "font",
        "delegate"}},
      {"UITextView",
       "UIScrollView",
       {"text", "editable", "selectable", "textColor", "font", "delegate"}},
      {"UINavigationBar", "UIView", {"barTintColor", "translucent"}},
      {"UITabBar", "UIView", {"barTintColor"}},
      {"NSLayoutConstraint",
       "NSObject",
       {"constant", "identifier", "active", "multiplier", "priority"}},
      {"UIBarButtonItem", "NSObject", {"title", "enabled", "tag"}},
      {"UINavigationItem", "NSObject", {"title", "hidesBackButton"}},
      {"UITabBarItem", "NSObject", {"title", "tag", "badgeValue", "image", "selectedImage"}},
      {"UIAlertAction", "NSObject", {"title", "enabled"}},
      {"UIViewController", "NSObject", {"title", "view"}},
      {"UINavigationController", "UIViewController", {"_isTransitioning", "navigationBarHidden"}},
      {"UITabBarController", "UIViewController", {}},
      {"UIAlertController", "UIViewController", {"message"}},
  };
  return classes;
}

// The lists are compared whole and in order. A property added to a class, dropped or moved to
// another place fails here until its row is changed to match.
TEST(UIClassesTest, SceneClassesAreRegisteredWithTheirSuperclassesAndProperties) {
  for (const Expected& e : expectedClasses()) {
    // Names the class in the message of a failure, since the checks below run on the same lines
    // for every row.
    SCOPED_TRACE(e.name);
    const runtime::Class* c = runtime::Class::named(e.name);
    // A fatal check, because the next lines use the pointer. A class that is not registered
    // therefore ends the test, and the rows after it are not looked at; the EXPECT checks below
    // let the loop go on.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->superclassName(), e.superclass);
    std::vector<std::string> names;
    // Reduces the registered properties to their names, so that a mismatch prints two readable
    // lists.
    for (const runtime::Property* p : c->declaredProperties()) names.push_back(p->name());
    EXPECT_EQ(names, e.properties);
  }
}

// Asks only whether the hooks exist and calls neither. The names are whole selectors with a colon
// for each argument, so a changed label or a missing colon counts as another hook.
TEST(UIClassesTest, ClassOperationsAreRegistered) {
  EXPECT_TRUE(runtime::Class::named("UIAlertAction")
                  ->respondsToClassHook("actionWithTitle:style:handler:"));
  EXPECT_TRUE(runtime::Class::named("UIAlertController")
                  ->respondsToClassHook("alertControllerWithTitle:message:preferredStyle:"));
}

}  // namespace
}  // namespace os::ui

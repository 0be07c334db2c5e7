/*
 * Checks that registered classes can be created from their names and that their properties convert
 * loosely typed values on the way in. The single test first creates an instance of thirteen
 * classes, then sets properties on a switch, a layer and a progress bar and reads the results
 * through the C++ accessors.
 */
#include "os/ui/Registration.h"

#include <gtest/gtest.h>

#include "os/runtime/Class.h"
#include "os/runtime/KeyValueCoding.h"
#include "os/ui/Layer.h"
#include "os/ui/ProgressView.h"
#include "os/ui/Switch.h"

namespace os::ui {
namespace {

TEST(RegistrationTest, ClassesAreMadeByNameAndSetByPropertyName) {
  registerClasses();
  for (const char* name :
       {"UIActivityIndicatorView", "UIProgressView", "UIPageControl", "UISegmentedControl",
        "UISwitch", "UIVisualEffectView", "CALayer", "CAShapeLayer", "CAGradientLayer",
        "CAReplicatorLayer", "UITapGestureRecognizer", "UIPanGestureRecognizer",
        "UILongPressGestureRecognizer"}) {
    const runtime::Class* c = runtime::Class::named(name);
    // Stops the test here on an unknown name, before the next line would dereference null.
    ASSERT_TRUE(c) << name;
    EXPECT_TRUE(c->createInstance()) << name;
  }
  auto sw = std::dynamic_pointer_cast<Switch>(runtime::Class::named("UISwitch")->createInstance());
  ASSERT_TRUE(sw);
  EXPECT_TRUE(runtime::setValueForKey(*sw, "on", Value(true)));
  EXPECT_TRUE(runtime::setValueForKey(*sw, "onTintColor", Value("#00FF00")));
  EXPECT_TRUE(sw->isOn());
  EXPECT_EQ(*sw->onTintColor(), Color::colorWithRed(0, 1, 0));

  auto layer = std::dynamic_pointer_cast<Layer>(runtime::Class::named("CALayer")->createInstance());
  ASSERT_TRUE(layer);
  EXPECT_TRUE(runtime::setValueForKey(*layer, "frame", Value("{{1, 2}, {30, 40}}")));
  EXPECT_TRUE(runtime::setValueForKey(*layer, "cornerRadius", Value(6)));
  EXPECT_TRUE(runtime::setValueForKey(*layer, "borderColor", Value::array({1.0, 0.0, 0.0, 1.0})));
  EXPECT_TRUE(runtime::setValueForKey(*layer, "shadowOffset",
                                      Value::dict({{"width", 0.0}, {"height", 3.0}})));
  EXPECT_EQ(layer->frame(), Rect(1, 2, 30, 40));
  EXPECT_EQ(layer->cornerRadius(), 6);
  EXPECT_EQ(*layer->borderColor(), Color::redColor());
  EXPECT_EQ(layer->shadowOffset(), (Size{0, 3}));
  // The frame was written as a string but reads back as a flat array of x, y, width and height.
  EXPECT_EQ(runtime::valueForKey(*layer, "frame"), Value::array({1.0, 2.0, 30.0, 40.0}));
  // Values of the wrong shape are refused and change nothing.
  EXPECT_FALSE(runtime::setValueForKey(*layer, "frame", Value("nonsense")));
  // Two numbers cannot fill a rectangle's four, and the frame checked below is still the one set
  // earlier.
  EXPECT_FALSE(runtime::setValueForKey(*layer, "frame", Value::array({1.0, 2.0})));
  EXPECT_FALSE(runtime::setValueForKey(*layer, "masksToBounds", Value("yes")));
  EXPECT_EQ(layer->frame(), Rect(1, 2, 30, 40));

  auto bar = std::dynamic_pointer_cast<ProgressView>(
      runtime::Class::named("UIProgressView")->createInstance());
  ASSERT_TRUE(bar);
  // Out of range is not a refusal: the write succeeds and 2.0 is clamped to 1.0.
  EXPECT_TRUE(runtime::setValueForKey(*bar, "progress", Value(2.0)));
  EXPECT_EQ(bar->progress(), 1.0);
}

}  // namespace
}  // namespace os::ui

/*
 * Checks the border colour property at three depths: the plain functions on a bare layer, the
 * registered category reached by key path from a view, and a nib loaded from a bundle. The later
 * tests rely on the registration that including the category's header brings in, so none of them
 * registers anything itself.
 */
#include <gtest/gtest.h>

#include "os/foundation/TestSupport.h"
#include "os/runtime/KeyValueCoding.h"
#include "os/ui/Nib.h"
#include "os/ui/SceneKeyPath.h"
#include "os/ui/View.h"
#include "platform/ui/CALayer+MVColor.h"
#include "platform/ui/MVDropdownMenu.h"

using os::ui::Color;

namespace {

TEST(CALayerMVColorTest, BorderUIColorIsTheLayersBorderColour) {
  os::ui::Layer layer;
  setBorderUIColor(layer, Color::redColor());
  EXPECT_EQ(layer.borderColor(), Color::redColor());
  EXPECT_EQ(borderUIColor(layer), Color::redColor());
  // An empty optional removes the colour again, and the getter then reports none instead of a
  // default colour.
  setBorderUIColor(layer, std::nullopt);
  EXPECT_FALSE(borderUIColor(layer));
}

TEST(CALayerMVColorTest, ACategoryPropertyOfTheLayer) {
  const auto* category = os::runtime::Class::named("CALayer(MVColor)");
  ASSERT_TRUE(category);
  // The category only carries a property; it has no factory, so it cannot be used to make objects.
  EXPECT_FALSE(category->hasFactory());
  ASSERT_TRUE(os::ui::categoryProperty(*os::runtime::Class::named("CALayer"), "borderUIColor"));
  // The layer's class stays CALayer: plain key-value coding does not see
  // the category, key paths do.
  auto view = std::make_shared<os::ui::View>();
  EXPECT_EQ(os::runtime::Class::of(*view->layer())->name(), "CALayer");
  // The path first steps from the view to its layer, then finds the category property there. The
  // text is converted to a colour on the way: 00, FF, 00 gives green 255/255 = 1 with alpha 1.
  EXPECT_TRUE(os::ui::setValueForKeyPath(*view, "layer.borderUIColor", os::Value("#00FF00")));
  EXPECT_EQ(view->layer()->borderColor(), Color::colorWithRed(0, 1, 0, 1));
  EXPECT_EQ(os::ui::valueForKeyPath(*view, "layer.borderUIColor"),
            os::ui::toValue(Color::colorWithRed(0, 1, 0, 1)));
}

TEST(CALayerMVColorTest, ASceneGivesALayersBorderAColour) {
  // A nib of the platform bundle, the way a designer writes a card with a
  // coloured border (and a dropdown menu placed in it).
  os::foundation::testsupport::ScopedEnvironment env;
  env.write("Bundle/MVCardView.nib.json", R"({"objects": [
      {"class": "UIView", "properties": {
         "frame": [0, 0, 300, 80],
         "layer.borderWidth": 1,
         "layer.borderUIColor": "#FF8800",
         "layer.cornerRadius": 6},
       "subviews": [
         {"class": "MVDropdownMenu", "id": "sort", "properties": {
            "frame": [10, 10, 120, 30], "title": "排序",
            "layer.borderUIColor": [0, 0, 1, 1]}}]}]})");
  // The nib is looked up by name, so the file has to be written into the environment's bundle
  // before this call.
  os::ErrorPtr error;
  auto objects = os::ui::Nib::loadNibNamed("MVCardView", nullptr, nullptr, &error);
  ASSERT_EQ(objects.size(), 1u) << (error ? error->localizedDescription() : "");
  auto card = std::dynamic_pointer_cast<os::ui::View>(objects[0]);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->layer()->borderWidth(), 1);
  // FF8800 has the green part 0x88 = 136, hence 136/255.
  EXPECT_EQ(card->layer()->borderColor(), Color::colorWithRed(1, 136 / 255.0, 0, 1));
  EXPECT_EQ(card->layer()->cornerRadius(), 6);
  ASSERT_EQ(card->subviews().size(), 1u);
  auto menu = std::dynamic_pointer_cast<MVDropdownMenu>(card->subviews()[0]);
  ASSERT_TRUE(menu);
  // The array form lists red, green, blue and alpha, so [0, 0, 1, 1] is opaque blue.
  EXPECT_EQ(menu->layer()->borderColor(), Color::blueColor());
  EXPECT_EQ(menu->mainBtn()->titleForState(os::ui::kControlStateNormal), "排序");
  // The button is placed in the menu's own coordinates: the menu's offset of (10, 10) drops out
  // and its size of 120 x 30 remains.
  EXPECT_EQ(menu->mainBtn()->frame(), os::ui::Rect(0, 0, 120, 30));
}

}  // namespace

/*
 * Tests dotted key paths directly and through a nib, with a category registered on CALayer for the
 * purpose. The category stores nothing: its one property, borderWhite, is computed from the
 * layer's border colour, so a write through it shows up in borderColor. The tests check in turn
 * how categories are found, paths that work, paths that fail without changing the object, and
 * paths used as property names in a scene description.
 */
#include "os/ui/SceneKeyPath.h"

#include <gtest/gtest.h>

#include <cstring>

#include "os/foundation/JSONSerialization.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Label.h"
#include "os/ui/Nib.h"
#include "os/ui/PropertyTypes.h"
#include "os/ui/Registration.h"
#include "os/ui/SceneLoader.h"
#include "os/ui/ShapeLayer.h"

namespace os::ui {
namespace {

// A category of CALayer declaring one computed property: the border colour
// as a grey level.
double borderWhite(Layer& layer) {
  // Red stands for the grey level, since a grey has equal components; -1, outside the 0 to 1
  // range, marks a layer with no border colour.
  auto c = layer.borderColor();
  return c ? c->red() : -1;
}
void setBorderWhite(Layer& layer, double white) {
  layer.setBorderColor(Color::colorWithWhite(white, 1));
}

OS_RUNTIME_REGISTER(CALayer_SceneTestGrey) {
  registerClasses();
  // The empty superclass name and the empty factory are what categoryProperty looks for; with
  // either one set, the class would be skipped.
  runtime::ClassBuilder<Layer>(categoryClassName("CALayer", "SceneTestGrey"), "")
      .factory({})
      .property("borderWhite", &borderWhite, &setBorderWhite);
}

// A C++ layer class nobody registered.
class PlainTestLayer : public Layer {};

Value parse(const char* json) {
  ErrorPtr error;
  Value v = foundation::JSONSerialization::JSONObjectWithData(Data(json, json + std::strlen(json)),
                                                              0, &error);
  // A non-fatal check: on bad JSON the caller still goes on with whatever value came back.
  EXPECT_TRUE(v.isDict()) << json;
  return v;
}

TEST(SceneKeyPathTest, CategoryClassesStayOutOfTheWay) {
  EXPECT_EQ(categoryClassName("CALayer", "MVColor"), "CALayer(MVColor)");
  const auto* category = runtime::Class::named("CALayer(SceneTestGrey)");
  ASSERT_TRUE(category);
  EXPECT_FALSE(category->superclass());
  EXPECT_FALSE(category->hasFactory());
  // Layers keep their own classes, registered or not.
  Layer plain;
  EXPECT_EQ(runtime::Class::of(plain)->name(), "CALayer");
  ShapeLayer shape;
  EXPECT_EQ(runtime::Class::of(shape)->name(), "CAShapeLayer");
  PlainTestLayer unregistered;
  // An unregistered type is reported as its nearest registered base, and the category class,
  // though also built over Layer, is not picked.
  EXPECT_EQ(runtime::Class::of(unregistered)->name(), "CALayer");

  // Found for the class and its subclasses, not for others.
  const auto* layerClass = runtime::Class::named("CALayer");
  ASSERT_TRUE(categoryProperty(*layerClass, "borderWhite"));
  EXPECT_TRUE(categoryProperty(*runtime::Class::named("CAShapeLayer"), "borderWhite"));
  // borderWidth is CALayer's own property, and categoryProperty looks at categories alone.
  EXPECT_FALSE(categoryProperty(*layerClass, "borderWidth"));
  EXPECT_FALSE(categoryProperty(*runtime::Class::named("UIView"), "borderWhite"));
}

TEST(SceneKeyPathTest, ReadsAndWritesAlongPaths) {
  auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
  struct Case {
    const char* path;
    Value value;
  };
  const Case cases[] = {
      {"tag", Value(7)},
      {"layer.borderWidth", Value(2.5)},
      {"layer.cornerRadius", Value(4)},
      {"layer.borderWhite", Value(0.25)},
  };
  for (const auto& c : cases) {
    ErrorPtr error;
    EXPECT_TRUE(setValueForKeyPath(*view, c.path, c.value, &error))
        << c.path << ": " << (error ? error->localizedDescription() : "");
    // Compared as doubles because the cases mix integers and fractions; the integer tag 7 reads
    // back equal to 7.0.
    EXPECT_EQ(valueForKeyPath(*view, c.path).doubleValue(), c.value.doubleValue()) << c.path;
  }
  EXPECT_EQ(view->tag(), 7);
  EXPECT_EQ(view->layer()->borderWidth(), 2.5);
  EXPECT_EQ(view->layer()->cornerRadius(), 4);
  EXPECT_EQ(view->layer()->borderColor(), Color::colorWithWhite(0.25, 1));
  // A category property straight on the layer.
  EXPECT_TRUE(setValueForKeyPath(*view->layer(), "borderWhite", Value(1)));
  EXPECT_EQ(view->layer()->borderColor(), Color::colorWithWhite(1, 1));
}

TEST(SceneKeyPathTest, PathsThatLeadNowhereChangeNothing) {
  auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
  const auto borderColor = view->layer()->borderColor();
  struct Case {
    const char* path;
    std::int64_t code;
    const char* domain;
  };
  const Case cases[] = {
      {"nothing", runtime::kUnknownKey, runtime::kRuntimeErrorDomain},
      {"nothing.borderWidth", runtime::kUnknownKey, runtime::kRuntimeErrorDomain},
      {"layer.nothing", runtime::kUnknownKey, runtime::kRuntimeErrorDomain},
      {"tag.borderWidth", kSceneBadProperty, kSceneErrorDomain},
      {"layer.borderWhite.x", kSceneBadProperty, kSceneErrorDomain},
      {"layer.", runtime::kUnknownKey, runtime::kRuntimeErrorDomain},
      {"layer", runtime::kReadOnly, runtime::kRuntimeErrorDomain},
  };
  // The codes show where each path stops. tag and borderWhite read as numbers, so a further step
  // meets no object; "layer." leaves an empty last key, which is unknown; layer itself exists but
  // takes no writes.
  for (const auto& c : cases) {
    ErrorPtr error;
    EXPECT_FALSE(setValueForKeyPath(*view, c.path, Value(3), &error)) << c.path;
    ASSERT_TRUE(error) << c.path;
    EXPECT_EQ(error->domain(), c.domain) << c.path;
    EXPECT_EQ(error->code(), c.code) << c.path << ": " << error->localizedDescription();
  }
  EXPECT_EQ(view->layer()->borderWidth(), 0);
  EXPECT_EQ(view->layer()->borderColor(), borderColor);
  ErrorPtr error;
  // Reading fails the same way as writing: tag is a number, so nothing can be read beyond it.
  EXPECT_TRUE(valueForKeyPath(*view, "tag.x", &error).isNil());
  EXPECT_TRUE(error);
}

TEST(SceneKeyPathTest, ScenesSetKeyPaths) {
  auto nib = Nib::nibWithDescription(parse(R"({"objects": [
      {"class": "UILabel", "properties": {
         "frame": [0, 0, 100, 20],
         "layer.borderWidth": 1,
         "layer.borderColor": "#FF0000",
         "layer.borderWhite": 0.5,
         "layer.masksToBounds": true}}]})"),
                                     "KeyPaths");
  ASSERT_TRUE(nib);
  ErrorPtr error;
  auto objects = nib->instantiateWithOwner(nullptr, &error);
  ASSERT_EQ(objects.size(), 1u) << (error ? error->localizedDescription() : "");
  auto label = std::dynamic_pointer_cast<Label>(objects[0]);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->layer()->borderWidth(), 1);
  // In the order written: the category's colour replaced the red one.
  EXPECT_EQ(label->layer()->borderColor(), Color::colorWithWhite(0.5, 1));
  // The view's clipsToBounds reflects the layer's masksToBounds set in the description.
  EXPECT_TRUE(label->clipsToBounds());

  auto broken = Nib::nibWithDescription(
      parse(R"({"objects": [{"class": "UIView", "properties": {"layer.nothing": 1}}]})"), "Broken");
  ASSERT_TRUE(broken);
  // One bad property fails the whole instantiation: no objects come back, rather than a view
  // without it.
  EXPECT_TRUE(broken->instantiateWithOwner(nullptr, &error).empty());
  ASSERT_TRUE(error);
  // The loader reports its own code here, where a direct setValueForKeyPath call gives kUnknownKey
  // for the same path.
  EXPECT_EQ(error->code(), kSceneBadProperty);
  EXPECT_NE(error->localizedDescription().find("layer.nothing"), std::string::npos)
      << error->localizedDescription();
}

}  // namespace
}  // namespace os::ui

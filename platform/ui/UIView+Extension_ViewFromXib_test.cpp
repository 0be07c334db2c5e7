// ViewFromXib: the nib named after the class, from the bundle at
// getBundlePath (ZURAR.bundle when the main bundle has one).
#include <gtest/gtest.h>

#include "os/foundation/TestSupport.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Label.h"
#include "platform/ui/UIView+Extension.h"

namespace {

class MVXibTestView : public os::ui::View {
 public:
  std::weak_ptr<os::ui::Label> nameL;
  std::string className() const override { return "MVXibTestView"; }
};

OS_RUNTIME_REGISTER(MVXibTestView) {
  os::runtime::ClassBuilder<MVXibTestView>("MVXibTestView", "UIView")
      .property("nameL", &MVXibTestView::nameL);
}

// Two top-level objects; the view is the last one.
std::string nib(const std::string& text) {
  return R"({"objects": [
      {"class": "UILabel", "id": "spare", "properties": {"text": "spare"}},
      {"class": "MVXibTestView", "properties": {"frame": [0, 0, 200, 50]},
       "subviews": [{"class": "UILabel", "id": "name", "properties": {"text": ")" +
         text + R"("}}],
       "outlets": {"nameL": "name"}}]})";
}

std::string nameOf(const std::shared_ptr<MVXibTestView>& view) {
  auto label = view ? view->nameL.lock() : nullptr;
  return label ? label->text() : "(none)";
}

TEST(UIViewExtensionViewFromXibTest, LoadsTheLastObjectOfTheClassNib) {
  os::foundation::testsupport::ScopedEnvironment env;
  // No nib at all: nothing, logged.
  EXPECT_FALSE(UIView_Extension::ViewFromXib("MVXibTestView"));

  // Without ZURAR.bundle: the main bundle's nib.
  env.write("Bundle/MVXibTestView.nib.json", nib("main"));
  auto view = UIView_Extension::ViewFromXib<MVXibTestView>("MVXibTestView");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->frame(), os::ui::Rect(0, 0, 200, 50));
  EXPECT_EQ(nameOf(view), "main");
  // Each call makes new objects.
  EXPECT_NE(UIView_Extension::ViewFromXib("MVXibTestView"), view);

  // With ZURAR.bundle: only its own nib counts.
  env.write("Bundle/ZURAR.bundle/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict/></plist>)");
  EXPECT_FALSE(UIView_Extension::ViewFromXib("MVXibTestView"));
  env.write("Bundle/ZURAR.bundle/MVXibTestView.nib.json", nib("platform"));
  view = UIView_Extension::ViewFromXib<MVXibTestView>("MVXibTestView");
  EXPECT_EQ(nameOf(view), "platform");
  // The typed form answers nothing for a view of another class.
  EXPECT_FALSE(UIView_Extension::ViewFromXib<os::ui::Label>("MVXibTestView"));
}

TEST(UIViewExtensionViewFromXibTest, BrokenNibsGiveNothing) {
  os::foundation::testsupport::ScopedEnvironment env;
  const struct {
    const char* name;
    const char* contents;
  } cases[] = {
      {"last object not a view", R"({"objects": [{"class": "UIView"}, {"class": "NSObject"}]})"},
      {"no objects", R"({"objects": []})"},
      {"unknown class", R"({"objects": [{"class": "MVNoSuchView"}]})"},
      {"not JSON", "<xib/>"},
  };
  for (const auto& c : cases) {
    env.write("Bundle/MVXibTestView.nib.json", c.contents);
    EXPECT_FALSE(UIView_Extension::ViewFromXib("MVXibTestView")) << c.name;
  }
}

}  // namespace

// The scenes of the platform's ZURAR.bundle as the application builds them,
// with every library of the program linked: each class a scene or an
// interface file names is registered and made by name, and each storyboard
// scene laid out on a 667 pt screen and on an 812 pt screen with safe-area
// insets keeps its full-screen covers and masks over the whole window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/JSONSerialization.h"
#include "os/runtime/Class.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/SceneLoader.h"
#include "os/ui/Screen.h"
#include "os/ui/Storyboard.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

namespace {

namespace fs = std::filesystem;

std::string zurarBundlePath() {
  const char* binary = std::getenv("GH_BINARY_DIR");
  return (fs::path(binary ? binary : ".") / "platform/ui/refresh/bundle/ZURAR.bundle").string();
}

// The scene files of the bundle whose names end in suffix, as the names the
// loaders take ("MVUserShow" for "MVUserShow.storyboard.json").
std::vector<std::string> sceneNames(const std::string& suffix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(zurarBundlePath())) {
    const std::string file = entry.path().filename().string();
    if (file.size() > suffix.size() && file.ends_with(suffix))
      names.push_back(file.substr(0, file.size() - suffix.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

os::Value readScene(const std::string& name, const std::string& kind) {
  os::ErrorPtr error;
  os::Value d = os::ui::SceneLoader::readSceneFile(
      name, kind, os::foundation::Bundle::bundleWithPath(zurarBundlePath()), &error);
  EXPECT_FALSE(d.isNil()) << name << ": " << (error ? error->localizedDescription() : "");
  return d;
}

void collectClassNames(const os::Value& v, std::set<std::string>& names) {
  if (v.isDict()) {
    if (v["class"].isString()) names.insert(v["class"].str());
    for (auto& [key, value] : v.entries()) collectClassNames(value, names);
  } else if (v.isArray()) {
    for (auto& item : v.items()) collectClassNames(item, names);
  }
}

os::ui::Rect frameOf(const os::Value& view) {
  const os::Value f = view["properties"]["frame"];
  if (f.isArray() && f.items().size() == 4) {
    return os::ui::Rect(f[0].doubleValue(), f[1].doubleValue(), f[2].doubleValue(),
                        f[3].doubleValue());
  }
  return os::ui::Rect();
}

bool covers(const os::ui::Rect& r, const os::ui::Rect& area) {
  constexpr double kSlack = 0.5;
  return r.origin.x <= area.origin.x + kSlack && r.origin.y <= area.origin.y + kSlack &&
         r.origin.x + r.size.width >= area.origin.x + area.size.width - kSlack &&
         r.origin.y + r.size.height >= area.origin.y + area.size.height - kSlack;
}

// The views of a scene's view tree that cover its whole canvas (the root's
// frame as written), as paths of subview indices from the root.
void findCovers(const os::Value& view, os::ui::Point origin, const os::ui::Rect& canvas,
                std::vector<std::size_t>& path, std::vector<std::vector<std::size_t>>& found) {
  const os::ui::Rect f = frameOf(view);
  const os::ui::Rect inCanvas(origin.x + f.origin.x, origin.y + f.origin.y, f.size.width,
                              f.size.height);
  if (covers(inCanvas, canvas)) found.push_back(path);
  const auto subviews = view["subviews"].items();
  for (std::size_t i = 0; i < subviews.size(); ++i) {
    path.push_back(i);
    findCovers(subviews[i], inCanvas.origin, canvas, path, found);
    path.pop_back();
  }
}

TEST(ZURARScenesTest, EveryClassTheScenesAndInterfaceFilesNameIsMadeByName) {
  std::set<std::string> names = {
      // Named only by interface files: nothing in the code refers to them.
      "ROZImageTitleBtn",
      "ZELTGIFAnimatedImageView",
  };
  for (const auto& name : sceneNames(".storyboard.json"))
    collectClassNames(readScene(name, "storyboard"), names);
  for (const auto& name : sceneNames(".nib.json")) collectClassNames(readScene(name, "nib"), names);
  ASSERT_GT(names.size(), 10u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const os::runtime::Class* cls = os::runtime::Class::named(name);
    EXPECT_NE(cls, nullptr) << "not registered in this program";
    if (cls) {
      EXPECT_NE(cls->createInstance(), nullptr);
    }
  }
  // And every registered view or controller class can be made by name.
  for (const os::runtime::Class* cls : os::runtime::Class::all()) {
    if (!cls->hasFactory()) continue;
    if (!cls->isSubclassOf("UIView") && !cls->isSubclassOf("UIViewController")) continue;
    SCOPED_TRACE(cls->name());
    EXPECT_NE(cls->createInstance(), nullptr);
  }
}

struct ScreenCase {
  const char* name;
  double height;
  os::device::EdgeInsets insets;
};

class ZURARSceneLayoutTest : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    os::device::DeviceProfile profile = os::device::DeviceProfile::current();
    profile.screenWidth = 375;
    profile.screenHeight = GetParam().height;
    profile.safeAreaInsets = GetParam().insets;
    os::device::DeviceProfile::setCurrent(profile);
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
    os::ui::Application::sharedInstance().resetForTesting();
    os::device::DeviceProfile::reset();
  }
};

TEST_P(ZURARSceneLayoutTest, FullScreenCoversAndMasksCoverTheWindow) {
  const auto bundle = os::foundation::Bundle::bundleWithPath(zurarBundlePath());
  int checked = 0;
  for (const std::string& file : sceneNames(".storyboard.json")) {
    const os::Value description = readScene(file, "storyboard");
    auto storyboard = os::ui::Storyboard::storyboardWithName(file, bundle);
    ASSERT_NE(storyboard, nullptr) << file;
    for (const std::string& id : storyboard->identifiers()) {
      SCOPED_TRACE(file + "/" + id);
      const os::Value root = description["scenes"][id]["view"];
      if (root.isNil()) continue;
      std::vector<std::vector<std::size_t>> coverPaths;
      std::vector<std::size_t> path;
      findCovers(root, os::ui::Point{0, 0}, frameOf(root), path, coverPaths);
      ASSERT_FALSE(coverPaths.empty()) << "the root covers its own canvas";

      // Shown as the login window shows its notice: the scene's view put in
      // a window-sized controller's view.
      auto window = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
      auto host = std::make_shared<os::ui::ViewController>();
      window->setRootViewController(host);
      window->makeKeyAndVisible();
      auto scene = storyboard->instantiateViewControllerWithIdentifier(id);
      ASSERT_NE(scene, nullptr);
      host->view()->addSubview(scene->view());
      host->addChildViewController(scene);
      os::testing::runUntilIdle();
      window->layoutIfNeeded();

      for (const auto& p : coverPaths) {
        os::ui::ViewPtr view = scene->view();
        for (std::size_t index : p) {
          ASSERT_LT(index, view->subviews().size());
          view = view->subviews()[index];
        }
        const os::ui::Rect onWindow = view->convertRectToView(view->bounds(), window.get());
        EXPECT_TRUE(covers(onWindow, window->bounds()))
            << "a full-screen view at depth " << p.size() << " lies at (" << onWindow.origin.x
            << ", " << onWindow.origin.y << ", " << onWindow.size.width << ", "
            << onWindow.size.height << ") on a window of height " << window->bounds().size.height;
        ++checked;
      }
      window->setHidden(true);
    }
  }
  EXPECT_GE(checked, 6);
  // No nib holds a full-screen view: its panels are placed by the code.
  for (const std::string& file : sceneNames(".nib.json")) {
    SCOPED_TRACE(file);
    for (const auto& top : readScene(file, "nib")["objects"].items()) {
      const os::ui::Rect f = frameOf(top);
      EXPECT_FALSE(f.size.width >= 375 && f.size.height >= 667);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ZURARSceneLayoutTest,
                         ::testing::Values(ScreenCase{"h667", 667, {0, 0, 0, 0}},
                                           ScreenCase{"h812Insets", 812, {44, 0, 34, 0}}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

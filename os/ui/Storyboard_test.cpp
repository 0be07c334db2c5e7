/*
 * Tests scenes and nibs from JSON text to live controllers, views and cells. Two classes
 * registered with the runtime stand in for an app's own, and count their loads, wake-ups and taps
 * so the tests can tell what happened and when. Each test writes its files into its own temporary
 * bundle folder, loads them by name and reads the result back through the outlets. The failing
 * scenes are checked by error code and by the words of the message.
 */
#include "os/ui/Storyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "os/device/DeviceProfile.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/runtime/ClassBuilder.h"
#include "os/testing/UI.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Nib.h"
#include "os/ui/SceneLoader.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

// A controller the way the system's classes are written: outlets are weak
// properties, actions are registered methods.
class SceneLoginController : public ViewController {
 public:
  // The outlets are weak, so they do not keep a view alive: something else, such as the view tree
  // or a test's own pointer, has to hold it while it is used.
  std::weak_ptr<Button> okButton;
  std::weak_ptr<Label> titleL;
  std::weak_ptr<View> rowView;
  std::weak_ptr<LayoutConstraint> rowHeight;
  std::string name;
  // A copy of name taken in viewDidLoad. It shows whether a value set between making the
  // controller and loading its view arrived in time.
  std::string nameAtLoad;
  int taps = 0;
  int loads = 0;
  // Counts awakeFromNib calls, which come through the registered method below and not through a
  // virtual function.
  int awakes = 0;
  bool outletsAtLoad = false;
  // Records what is there at this moment, since looking at the outlets later could not show
  // whether they were connected before the load. Only the two outlets that the scenes and nibs
  // loading this view all connect are looked at.
  void viewDidLoad() override {
    ++loads;
    outletsAtLoad = okButton.lock() && titleL.lock();
    nameAtLoad = name;
  }
};

// The cell for the table's prototype. Its label is weak like the controller's outlets, and is kept
// alive by the cell's view tree.
class SceneCell : public TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::weak_ptr<Label> nameL;
  int awakes = 0;
};

// Scene files reach the class by these strings: "outlets" and "properties" name a property, and an
// action's selector names a method, its colon included. A field left out here cannot be connected,
// whatever the C++ class declares.
OS_RUNTIME_REGISTER(SceneLoginController) {
  os::runtime::ClassBuilder<SceneLoginController>("SceneLoginController", "UIViewController")
      .property("okButton", &SceneLoginController::okButton)
      .property("titleL", &SceneLoginController::titleL)
      .property("rowView", &SceneLoginController::rowView)
      .property("rowHeight", &SceneLoginController::rowHeight)
      .property("name", &SceneLoginController::name)
      .method("doLogin:", [](SceneLoginController& c) { ++c.taps; })
      .method("awakeFromNib", [](SceneLoginController& c) { ++c.awakes; });
}

// The parent name given here is the system's class name, as scene files write it, not the C++ one.
OS_RUNTIME_REGISTER(SceneCell) {
  os::runtime::ClassBuilder<SceneCell>("SceneCell", "UITableViewCell")
      .property("nameL", &SceneCell::nameL)
      .method("awakeFromNib", [](SceneCell& c) { ++c.awakes; });
}

// Login covers properties, outlets, an action and a constraint; Nav holds Login by reference;
// Table has a prototype cell. Colours of eight digits put alpha last, so "#FF000080" is red at
// 128/255. The row's constraint has the id "rowH" for outlets within the scene and the identifier
// "rowHeight" for lookup from code.
const char* kStoryboard = R"({
  "initialScene": "Nav",
  "scenes": {
    "Login": {
      "class": "SceneLoginController",
      "properties": {"title": "Sign in", "name": "login"},
      "navigationItem": {"title": "Welcome"},
      "outlets": {"okButton": "ok", "titleL": "title", "rowView": "row", "rowHeight": "rowH"},
      "view": {
        "class": "UIView", "id": "root",
        "properties": {"frame": [0, 0, 375, 667], "backgroundColor": "#FFFFFF"},
        "subviews": [
          {"class": "UILabel", "id": "title",
           "properties": {"frame": [20, 80, 335, 30], "text": "Hello", "textColor": "#FF000080",
                          "font": {"size": 20, "weight": "bold"}, "tag": 7}},
          {"class": "UIButton", "id": "ok",
           "properties": {"frame": [20, 200, 335, 44], "title": "OK", "titleColor": "blue",
                          "selectedTitle": "Done", "cornerRadius": 5},
           "actions": [{"event": "touchUpInside", "selector": "doLogin:"}]},
          {"class": "UIView", "id": "row",
           "properties": {"frame": [0, 300, 375, 50], "hidden": false},
           "constraints": [{"id": "rowH", "attribute": "height", "constant": 50,
                            "identifier": "rowHeight"}]}
        ]
      }
    },
    "Nav": {
      "class": "UINavigationController",
      "rootViewController": {"scene": "Login"}
    },
    "Table": {
      "class": "UIViewController",
      "view": {
        "class": "UITableView", "id": "table",
        "properties": {"frame": [0, 0, 375, 667], "rowHeight": 60},
        "prototypes": [{
          "class": "SceneCell", "reuseIdentifier": "Cell",
          "outlets": {"nameL": "name"},
          "subviews": [{"class": "UILabel", "id": "name", "properties": {"text": "cell"}}]
        }]
      }
    }
  }
})";

class StoryboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folder apart from those of other tests, also
    // when several test processes run at once.
    dir = std::filesystem::temp_directory_path() /
          ("uictl-scenes-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    write("Main.storyboard.json", kStoryboard);
    bundle = foundation::Bundle::bundleWithPath(dir.string());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the bundle
    // without checking it.
    ASSERT_NE(bundle, nullptr);
  }
  void TearDown() override {
    // The UI state is reset before the folder goes, so windows a test made do not stay for the
    // next one.
    os::testing::resetUI();
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& file, const std::string& text) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the next line reads it.
    std::ofstream(dir / file) << text;
  }

  std::filesystem::path dir;
  std::shared_ptr<foundation::Bundle> bundle;
};

TEST_F(StoryboardTest, SceneIsBuiltWithPropertiesOutletsActionsAndConstraints) {
  ErrorPtr error;
  auto sb = Storyboard::storyboardWithName("Main", bundle, &error);
  ASSERT_NE(sb, nullptr) << (error ? error->description() : "");
  // The cast gives nullptr for another class, so the check below also proves that the scene's
  // "class" was honoured.
  auto vc = std::dynamic_pointer_cast<SceneLoginController>(
      sb->instantiateViewControllerWithIdentifier("Login", &error));
  ASSERT_NE(vc, nullptr) << (error ? error->description() : "");
  EXPECT_EQ(vc->title(), "Sign in");
  EXPECT_EQ(vc->name, "login");
  EXPECT_EQ(navigationItem(*vc)->title(), "Welcome");
  // No view has been asked for yet, so awakeFromNib has run by the time the controller is handed
  // out.
  EXPECT_EQ(vc->awakes, 1);

  auto window = std::make_shared<Window>();
  window->setRootViewController(vc);
  window->makeKeyAndVisible();
  // Installing the controller in a window and showing it loads the view once, not once for each
  // step.
  EXPECT_EQ(vc->loads, 1);
  EXPECT_TRUE(vc->outletsAtLoad) << "outlets are connected before viewDidLoad";

  auto title = vc->titleL.lock();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Hello");
  EXPECT_EQ(title->tag(), 7);
  EXPECT_EQ(title->frame(), Rect(20, 80, 335, 30));
  // The scene's "80" is hexadecimal for 128, hence an alpha of 128/255, about 0.502.
  EXPECT_EQ(title->textColor(), Color::colorWithRed(1, 0, 0, 128 / 255.0));
  EXPECT_DOUBLE_EQ(title->font()->pointSize(), 20);
  EXPECT_EQ(vc->view()->backgroundColor(), Color::whiteColor());
  EXPECT_EQ(title->superview(), vc->view());

  auto ok = vc->okButton.lock();
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->titleForState(kControlStateSelected), "Done");
  EXPECT_EQ(ok->currentTitleColor(), Color::blueColor());
  EXPECT_DOUBLE_EQ(ok->layer()->cornerRadius(), 5);
  // The scene gives the action no target, only an event and a selector, so the tap has to find
  // doLogin: on the scene's owner.
  EXPECT_TRUE(os::testing::tap(ok));
  EXPECT_EQ(vc->taps, 1) << "the action reaches the owner's method";

  // The code changes the named constraint's constant: the row collapses.
  auto rowHeight = vc->rowHeight.lock();
  ASSERT_NE(rowHeight, nullptr);
  // The outlet, found by id, and the lookup by identifier must give the same object; otherwise
  // changing one would not move the row.
  EXPECT_EQ(rowHeight,
            LayoutConstraint::constraintWithIdentifier(*vc->rowView.lock(), "rowHeight"));
  rowHeight->setConstant(0);
  // The frame is read straight after the constant changes, with no layout call in the test, and
  // must already be 0 instead of 50.
  EXPECT_DOUBLE_EQ(vc->rowView.lock()->frame().size.height, 0);

  // Each instantiation makes new objects.
  auto again = std::dynamic_pointer_cast<SceneLoginController>(
      sb->instantiateViewControllerWithIdentifier("Login"));
  ASSERT_NE(again, nullptr);
  again->loadViewIfNeeded();
  EXPECT_NE(again->okButton.lock(), ok);
}

// As on a phone, the scene's view is installed when it is first asked for:
// what the caller sets after making the controller is there in viewDidLoad,
// and the view is laid out on this screen from the scene's canvas as the
// views' autoresizing masks say.
TEST_F(StoryboardTest, TheViewLoadsOnFirstUseAndTakesTheScreenAsItsMasksSay) {
  // The canvas is 375 by 667. Mask 18 is flexible width and height (2 + 16), and 45 is all four
  // flexible margins (1 + 4 + 8 + 32). The label and the button have no mask.
  write("Cover.storyboard.json", R"({"scenes": {"Cover": {
    "class": "SceneLoginController",
    "outlets": {"okButton": "ok", "titleL": "title", "rowView": "box"},
    "view": {"class": "UIView", "id": "root",
      "properties": {"frame": [0, 0, 375, 667], "autoresizingMask": 18},
      "subviews": [
        {"class": "UIView", "id": "cover",
         "properties": {"frame": [0, 0, 375, 667], "autoresizingMask": 18}},
        {"class": "UIView", "id": "box",
         "properties": {"frame": [37.5, 183.5, 300, 300], "autoresizingMask": 45}},
        {"class": "UILabel", "id": "title", "properties": {"frame": [20, 20, 100, 30]}},
        {"class": "UIButton", "id": "ok", "properties": {"frame": [20, 600, 100, 40]}}
      ]}}}})");
  auto profile = device::DeviceProfile::current();
  // The screen is as wide as the canvas but 145 points taller, so only vertical places and heights
  // can change.
  profile.screenWidth = 375;
  profile.screenHeight = 812;
  device::DeviceProfile::setCurrent(profile);
  auto sb = Storyboard::storyboardWithName("Cover", bundle);
  ASSERT_NE(sb, nullptr);
  auto vc = std::dynamic_pointer_cast<SceneLoginController>(
      sb->instantiateViewControllerWithIdentifier("Cover"));
  ASSERT_NE(vc, nullptr);
  // Making the controller must not load its view; the name set next has to come before
  // viewDidLoad.
  EXPECT_FALSE(vc->isViewLoaded());
  EXPECT_EQ(vc->loads, 0);
  vc->name = "set after making it";

  // This first request loads the view and lays it out for the screen, so the profile has to be in
  // place until it returns. The frames checked below are read after the reset and still show the
  // taller screen.
  auto root = vc->view();
  device::DeviceProfile::reset();
  EXPECT_EQ(vc->loads, 1);
  EXPECT_EQ(vc->nameAtLoad, "set after making it");
  EXPECT_TRUE(vc->outletsAtLoad);
  ASSERT_EQ(root->subviews().size(), 4u);
  EXPECT_EQ(root->frame(), Rect(0, 0, 375, 812));
  EXPECT_EQ(root->subviews()[0]->frame(), Rect(0, 0, 375, 812)) << "the cover stretches";
  // The extra 145 points are shared by the top and bottom margins: 183.5 + 72.5 = 256, which is
  // also (812 - 300) / 2.
  EXPECT_EQ(vc->rowView.lock()->frame(), Rect(37.5, 256, 300, 300)) << "the box stays centred";
  EXPECT_EQ(vc->titleL.lock()->frame(), Rect(20, 20, 100, 30)) << "no mask: as written";
  // Without a mask the button keeps its distance from the top, so the space below it grows.
  EXPECT_EQ(vc->okButton.lock()->frame(), Rect(20, 600, 100, 40));
}

TEST_F(StoryboardTest, InitialSceneWithContainedScene) {
  auto sb = Storyboard::storyboardWithName("Main", bundle);
  ASSERT_NE(sb, nullptr);
  // The initial scene is Nav, whose root controller is only a reference; Login is built by a
  // nested instantiate on the same storyboard.
  auto nav =
      std::dynamic_pointer_cast<NavigationController>(sb->instantiateInitialViewController());
  ASSERT_NE(nav, nullptr);
  auto top = std::dynamic_pointer_cast<SceneLoginController>(nav->topViewController());
  ASSERT_NE(top, nullptr);
  // Being on the stack is not enough: the contained controller must also know the navigation
  // controller as its parent.
  EXPECT_EQ(top->parentViewController(), nav);
}

TEST_F(StoryboardTest, PrototypeCellsRegisterWithTheTable) {
  auto sb = Storyboard::storyboardWithName("Main", bundle);
  ASSERT_NE(sb, nullptr);
  auto vc = sb->instantiateViewControllerWithIdentifier("Table");
  ASSERT_NE(vc, nullptr);
  // The table is the scene's root view, so the controller's view itself is the table.
  auto table = std::dynamic_pointer_cast<TableView>(vc->view());
  ASSERT_NE(table, nullptr);
  EXPECT_DOUBLE_EQ(table->rowHeight(), 60);
  // The test registers no cell class, so the identifier can only be known from the scene's
  // prototype.
  auto cell =
      std::dynamic_pointer_cast<SceneCell>(table->dequeueReusableCellWithIdentifier("Cell"));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->reuseIdentifier(), "Cell");
  ASSERT_NE(cell->nameL.lock(), nullptr);
  EXPECT_EQ(cell->nameL.lock()->text(), "cell");
  EXPECT_EQ(cell->awakes, 1);
  // The first cell was never given back for reuse and is still held here, so the table has to
  // build a second one.
  auto other = table->dequeueReusableCellWithIdentifier("Cell");
  EXPECT_NE(other, cell) << "each cell is a new instance of the prototype";
}

// Scenes that name something that is not there are refused with a clear error.
TEST_F(StoryboardTest, MissingPiecesAreReported) {
  // Each case breaks one thing in a scene and gives the code and a part of the message to expect.
  // In the last one the outlet and the object both exist, but a Button property is given a
  // UILabel; it has the same code as an outlet the class lacks, and only the message tells them
  // apart.
  struct Case {
    const char* scene;
    std::int64_t code;
    const char* mention;
  } cases[] = {
      {R"({"class": "SceneLoginController", "outlets": {"nope": "v"},
           "view": {"class": "UIView", "id": "v"}})",
       kSceneMissingOutlet, "outlet \"nope\": class SceneLoginController has no property"},
      {R"({"class": "SceneLoginController", "outlets": {"okButton": "ghost"}})",
       kSceneUnknownObject, "no object with id \"ghost\""},
      {R"({"class": "SceneLoginController",
           "view": {"class": "UIButton", "actions": [{"selector": "doNothing:"}]}})",
       kSceneMissingAction, "action \"doNothing:\": class SceneLoginController has no method"},
      {R"({"class": "SceneLoginController", "view": {"class": "NoSuchView"}})", kSceneMissingClass,
       "class \"NoSuchView\" is not registered"},
      {R"({"class": "SceneLoginController", "properties": {"colour": 1}})", kSceneBadProperty,
       "property \"colour\""},
      {R"({"class": "SceneLoginController", "outlets": {"okButton": "t"},
           "view": {"class": "UILabel", "id": "t"}})",
       kSceneMissingOutlet, "cannot hold"},
  };
  for (const auto& c : cases) {
    ErrorPtr parseError;
    // The data runs from the first character to strlen, so the terminating zero is not part of the
    // JSON.
    Value scene = foundation::JSONSerialization::JSONObjectWithData(
        Data(c.scene, c.scene + std::strlen(c.scene)), 0, &parseError);
    // The scene must parse, so that what is refused below is its content and not its syntax.
    ASSERT_TRUE(scene.isDict()) << c.scene;
    // Wraps the scene as the only one, "S", of a storyboard named "Broken". The storyboard is made
    // without complaint, as scenes are examined only when instantiated.
    auto sb = Storyboard::storyboardWithDescription(
        Value::dict({{"scenes", Value::dict({{"S", scene}})}}), "Broken", bundle);
    ASSERT_NE(sb, nullptr);
    ErrorPtr error;
    EXPECT_EQ(sb->instantiateViewControllerWithIdentifier("S", &error), nullptr) << c.scene;
    ASSERT_NE(error, nullptr) << c.scene;
    EXPECT_EQ(error->domain(), kSceneErrorDomain);
    EXPECT_EQ(error->code(), c.code) << error->localizedDescription();
    EXPECT_NE(error->localizedDescription().find(c.mention), std::string::npos)
        << error->localizedDescription();
    // The message has to say which scene failed, as storyboard name, slash and identifier.
    EXPECT_NE(error->localizedDescription().find("Broken/S"), std::string::npos);
  }
  ErrorPtr error;
  auto sb = Storyboard::storyboardWithName("Main", bundle);
  // An unknown identifier is refused before any object is built.
  EXPECT_EQ(sb->instantiateViewControllerWithIdentifier("Nope", &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), kSceneNotFound);
  EXPECT_EQ(Storyboard::storyboardWithName("Missing", bundle, &error), nullptr);
  EXPECT_EQ(error->code(), kSceneNotFound);
  // This file exists but is not JSON, so it must give the unreadable code and not the one for a
  // missing file.
  write("Bad.storyboard.json", "{not json");
  EXPECT_EQ(Storyboard::storyboardWithName("Bad", bundle, &error), nullptr);
  EXPECT_EQ(error->code(), kSceneUnreadable);
}

TEST_F(StoryboardTest, NibGivesTopLevelViewsAndOwnerOutlets) {
  // The owner's outlets reach by id into the whole nib: "ok" is a button nested in the header,
  // "extra" a top-level label. The action names no event.
  write("Header.nib.json", R"({
    "objects": [
      {"class": "UIView", "id": "header", "properties": {"frame": [0, 0, 320, 60]},
       "subviews": [{"class": "UIButton", "id": "ok", "properties": {"title": "Go"},
                     "actions": [{"selector": "doLogin:"}]}]},
      {"class": "UILabel", "id": "extra", "properties": {"text": "second"}}
    ],
    "owner": {"outlets": {"okButton": "ok", "titleL": "extra"}}
  })");
  auto owner = std::make_shared<SceneLoginController>();
  ErrorPtr error;
  auto objects = Nib::loadNibNamed("Header", owner, bundle, &error);
  // Only top-level objects are returned, so the nested button is not counted.
  ASSERT_EQ(objects.size(), 2u) << (error ? error->description() : "");
  auto header = std::dynamic_pointer_cast<View>(objects[0]);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->frame(), Rect(0, 0, 320, 60));
  // The owner's outlets are weak; the views stay alive through the returned objects.
  EXPECT_EQ(owner->okButton.lock(), header->subviews().front());
  EXPECT_EQ(owner->titleL.lock(), objects[1]);
  // The action was written without an event, and touchUpInside must fire it.
  owner->okButton.lock()->sendActionsForControlEvents(kControlEventTouchUpInside);
  EXPECT_EQ(owner->taps, 1);
  // Without an owner, the owner's connections are skipped.
  auto nib = Nib::nibWithNibName("Header", bundle);
  ASSERT_NE(nib, nullptr);
  // The owner section still names outlets here, but there is nobody to connect them to, and that
  // must not make the load fail.
  auto plain = nib->instantiateFirstView();
  ASSERT_NE(plain, nullptr);
  // The first header is still held, so a different pointer means the nib built its views anew.
  EXPECT_NE(plain, header);
}

TEST_F(StoryboardTest, ControllerTakesItsViewFromANibNamedAfterItsClass) {
  // The file carries the controller's class name. Its "view" outlet is what gives the controller
  // its view; the other two are ordinary outlets.
  write("SceneLoginController.nib.json", R"({
    "objects": [{"class": "UIView", "id": "main", "properties": {"frame": [0, 0, 320, 480]},
                 "subviews": [{"class": "UILabel", "id": "t", "properties": {"text": "From nib"}},
                              {"class": "UIButton", "id": "b"}]}],
    "owner": {"outlets": {"view": "main", "titleL": "t", "okButton": "b"}}
  })");
  auto vc = std::make_shared<SceneLoginController>();
  ErrorPtr error;
  ASSERT_TRUE(Nib::loadControllerView(*vc, "", bundle, &error))
      << (error ? error->description() : "");
  EXPECT_EQ(vc->view()->frame(), Rect(0, 0, 320, 480));
  // Taking the view from a nib still runs viewDidLoad once, with the outlets already connected, as
  // for a storyboard scene.
  EXPECT_EQ(vc->loads, 1);
  EXPECT_TRUE(vc->outletsAtLoad);
  EXPECT_EQ(vc->titleL.lock()->text(), "From nib");
  // A nib that does not connect the owner's view is refused.
  write("NoView.nib.json", R"({"objects": [{"class": "UIView"}]})");
  auto other = std::make_shared<SceneLoginController>();
  // The nib does hold a view, but it has no owner section, and a lone top-level view is not taken
  // as the controller's by default.
  EXPECT_FALSE(Nib::loadControllerView(*other, "NoView", bundle, &error));
  EXPECT_EQ(error->code(), kSceneMissingOutlet);
}

}  // namespace
}  // namespace os::ui

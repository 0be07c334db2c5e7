// Image views that subclasses reshape: overridable image, highlighting,
// animation and alpha; the display step that hands marked layers to their
// view's displayLayer; the invert-colours flag.
#include "os/ui/ImageView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/graphics/Image.h"
#include "os/ui/Snapshot.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

ImagePtr solid(double r, double g, double b) {
  return graphics::Image::imageWithColor(graphics::Color::colorWithRed(r, g, b), Size{4, 4}, 1);
}

// A view that plays frames of its own, as an animated-image view does.
class FrameView : public ImageView {
 public:
  using ImageView::ImageView;
  ImagePtr frame;
  bool playing = false;
  std::vector<std::string> calls;
  int displays = 0;

  // Both branches are const lvalues of the same type, so the returned reference names a stored
  // pointer and not a temporary.
  const ImagePtr& image() const override { return frame ? frame : ImageView::image(); }
  void setHighlighted(bool h) override {
    calls.push_back(h ? "highlight" : "unhighlight");
    // With a frame of its own the view only logs the request, and the base flag stays as it was.
    if (!frame) ImageView::setHighlighted(h);
  }
  // The base is not called, so its own animating flag stays false and displayedImage() falls
  // through to image().
  void startAnimating() override {
    calls.push_back("start");
    playing = true;
  }
  void stopAnimating() override {
    calls.push_back("stop");
    playing = false;
  }
  bool isAnimating() const override { return playing; }
  void setAlpha(double a) override {
    ImageView::setAlpha(a);
    calls.push_back(a > 0 ? "visible" : "invisible");
  }
  // Puts the image straight into the layer as its contents, so no drawRect is needed.
  void displayLayer(Layer& layer) override {
    ++displays;
    EXPECT_FALSE(layer.needsDisplay());  // cleared before the hook
    if (auto img = image()) layer.setContents(img->CGImage());
  }
};

TEST(ImageViewOverrides, CallsThroughTheBaseReachTheSubclass) {
  auto view = std::make_shared<FrameView>(Rect(0, 0, 4, 4));
  // Calls go through base references on purpose: they reach FrameView only if the methods are
  // virtual.
  ImageView& base = *view;
  auto still = solid(1, 0, 0);
  base.setImage(still);
  EXPECT_EQ(base.image(), still);
  view->frame = solid(0, 1, 0);
  EXPECT_EQ(base.image(), view->frame);
  // displayedImage() is not virtual itself; it finds the frame through the virtual image().
  EXPECT_EQ(base.displayedImage(), view->frame);

  base.setHighlighted(true);
  EXPECT_FALSE(base.isHighlighted());  // the subclass ignored it
  base.startAnimating();
  EXPECT_TRUE(base.isAnimating());
  base.stopAnimating();
  EXPECT_FALSE(base.isAnimating());
  View& plain = *view;
  plain.setAlpha(0);
  EXPECT_EQ(view->alpha(), 0);
  // Exactly one entry per call, in order. The alpha change arrives through a View reference and is
  // logged after the base has stored it.
  EXPECT_EQ(view->calls, (std::vector<std::string>{"highlight", "start", "stop", "invisible"}));
}

TEST(ImageViewOverrides, TheDisplayStepHandsMarkedLayersToTheirViewOncePerTurn) {
  auto window = std::make_shared<Window>(Rect(0, 0, 40, 40));
  window->makeKeyAndVisible();
  auto view = std::make_shared<FrameView>(Rect(0, 0, 4, 4));
  window->addSubview(view);
  // Lets the display caused by adding the view happen first; the counts below are relative to it.
  os::testing::runUntilIdle();
  const int before = view->displays;

  view->frame = solid(0, 0, 1);
  view->setNeedsDisplay();
  view->setNeedsDisplay();  // two marks, one display
  // Marking alone displays nothing; the work waits for the queue to run.
  EXPECT_EQ(view->displays, before);
  os::testing::runUntilIdle();
  EXPECT_EQ(view->displays, before + 1);
  EXPECT_TRUE(view->layer()->contents());
  os::testing::runUntilIdle();
  EXPECT_EQ(view->displays, before + 1);  // nothing marked: nothing called

  // A view outside every window is displayed before its snapshot.
  auto loose = std::make_shared<FrameView>(Rect(0, 0, 4, 4));
  loose->frame = solid(1, 1, 0);
  loose->setNeedsDisplay();
  // No queue is run here: the snapshot itself carries out the pending display.
  EXPECT_TRUE(snapshotImage(*loose, 1));
  EXPECT_EQ(loose->displays, 1);
  // This test has no fixture to reset the UI, so it takes its visible window off screen itself.
  window->setHidden(true);
}

TEST(ImageViewOverrides, AccessibilityIgnoresInvertColorsIsKept) {
  ImageView view;
  EXPECT_FALSE(view.accessibilityIgnoresInvertColors());
  view.setAccessibilityIgnoresInvertColors(true);
  EXPECT_TRUE(view.accessibilityIgnoresInvertColors());
}

// --- archiving -------------------------------------------------------------------

template <typename T>
std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& view) {
  // Null comes back when archiving fails or the decoded object is of another type, so callers
  // assert the result before using it.
  auto data = foundation::KeyedArchiver::archivedDataWithRootObject(Value(view));
  if (!data) return nullptr;
  return std::dynamic_pointer_cast<T>(
      foundation::KeyedUnarchiver::unarchiveObjectWithData(*data).object());
}

TEST(ImageViewArchiving, FrameAndImagesComeBack) {
  auto view = std::make_shared<ImageView>(Rect(5, 6, 40, 30));
  auto image =
      graphics::Image::imageWithColor(graphics::Color::colorWithRed(1, 0, 0), Size{3, 2}, 2);
  view->setImage(image);
  view->setHighlightedImage(solid(0, 0, 1));
  view->setHighlighted(true);  // state, not archived
  auto back = roundTrip(view);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->className(), "UIImageView");
  EXPECT_EQ(back->frame(), Rect(5, 6, 40, 30));
  ASSERT_TRUE(back->image());
  EXPECT_NE(back->image(), image);  // a copy
  EXPECT_EQ(back->image()->size(), (Size{3, 2}));
  EXPECT_EQ(back->image()->scale(), 2);
  // Size is in points and the bitmap in pixels: 3 points at scale 2 make 6 pixels, so the scale
  // must survive along with the size.
  EXPECT_EQ(back->image()->CGImage()->width(), 6u);
  ASSERT_TRUE(back->highlightedImage());
  EXPECT_EQ(back->highlightedImage()->size(), (Size{4, 4}));
  // The highlighted image is archived but the flag is not, so the copy starts out unhighlighted.
  EXPECT_FALSE(back->isHighlighted());

  // Nil images stay nil; a plain view keeps its frame.
  auto empty = roundTrip(std::make_shared<ImageView>(Rect(1, 2, 3, 4)));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->image(), nullptr);
  EXPECT_EQ(empty->highlightedImage(), nullptr);
  // Negative and fractional coordinates must come back exactly.
  auto plain = roundTrip(std::make_shared<View>(Rect(-7, 8.5, 9, 10)));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->className(), "UIView");
  EXPECT_EQ(plain->frame(), Rect(-7, 8.5, 9, 10));
}

TEST(ImageViewArchiving, ValuesOfTheWrongKindAreRefused) {
  // Builds the archive's property list by hand, because the encoder would not write such
  // mismatched values. The class name picks the type to decode and the values are what its
  // initWithCoder reads.
  auto archive = [](const char* cls, const Value& values) {
    Value item = Value::dict({{"$class", Value(cls)}, {"$values", values}});
    return *foundation::PropertyListSerialization::dataWithPropertyList(
        Value::dict({{"$archiver", Value("OSKeyedArchive")},
                     {"$version", Value(1)},
                     {"$top", Value::dict({{"root", item}})}}),
        foundation::PropertyListFormat::Binary);
  };
  // Each row spoils one value: a frame must be an array of four numbers, and an image key, when
  // present, must hold an image.
  struct Case {
    const char* name;
    const char* cls;
    Value values;
  } cases[] = {
      {"frame no array", "UIView", Value::dict({{"UIFrame", Value("wide")}})},
      {"frame of three", "UIView", Value::dict({{"UIFrame", Value::array({1, 2, 3})}})},
      {"frame of texts", "UIImageView",
       Value::dict({{"UIFrame", Value::array({Value("a"), 2, 3, 4})}})},
      {"image no image", "UIImageView", Value::dict({{"UIImage", Value(1)}})},
      {"highlighted image no image", "UIImageView",
       Value::dict({{"UIHighlightedImage", Value("x")}})},
  };
  for (const auto& c : cases) {
    // Adds the row's name to any failure inside the loop.
    SCOPED_TRACE(c.name);
    ErrorPtr error;
    // One bad value refuses the whole object: the result is nil and the error is filled in.
    EXPECT_TRUE(
        foundation::KeyedUnarchiver::unarchiveObjectWithData(archive(c.cls, c.values), &error)
            .isNil());
    EXPECT_TRUE(error);
  }
  // Nothing archived: a view of the default frame.
  auto bare =
      foundation::KeyedUnarchiver::unarchiveObjectWithData(archive("UIImageView", Value::dict()))
          .objectAs<ImageView>();
  // The same hand-made envelope decodes once its values are empty, so the refusals above come from
  // the values and not from the wrapping.
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->frame(), Rect());
}

}  // namespace
}  // namespace os::ui

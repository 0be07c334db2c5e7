/*
 * Checks images from creation to drawing, encoding and archiving by building tiny bitmaps with
 * known pixels and comparing sizes, scales and single pixels of the results. Most tests take a
 * bitmap from solid(), change a few bytes where a second colour or transparency is needed, wrap it
 * in an Image and draw it into a context whose pixels are read back through px(). Sizes are chosen
 * so that points, pixels and turned sides give different numbers. The bundle test also depends on
 * shared state: the bundle path, the main screen scale and the cache of named images, which it
 * sets up before its lookups.
 */
#include "os/graphics/Image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "os/foundation/Environment.h"
#include "os/graphics/GraphicsTestSupport_test.h"
#include "os/graphics/ImageContext.h"
#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageSource.h"
#include "os/testing/TemporaryHome.h"

namespace os::graphics {
namespace {

using testsupport::Pixel;
using testsupport::px;

// A picture whose pixels are all one colour.
std::shared_ptr<Bitmap> solid(std::size_t w, std::size_t h, Pixel c) {
  // Straight RGBA keeps colour and alpha independent, so tests can later change single bytes
  // without rescaling the others.
  auto b = Bitmap::create(w, h, PixelFormat::straightRGBA());
  for (std::size_t i = 0; i < w * h; ++i) {
    // Treats the bitmap as one run of w * h * 4 bytes, which holds only while rows have no
    // padding.
    for (int k = 0; k < 4; ++k) b->mutableData()[i * 4 + k] = static_cast<std::uint8_t>(c[k]);
  }
  return b;
}

// A failed ASSERT leaves only this helper, not the calling test, which then goes on without the
// file.
void writePNG(const std::string& path, const BitmapPtr& b) {
  auto d = ImageDestination::createWithFile(path, kUTTypePNG, 1);
  d->addImage(b);
  ASSERT_TRUE(d->finalize());
}

TEST(Image, SizeInPointsFollowsScaleAndOrientation) {
  BitmapPtr b = solid(40, 20, {0, 0, 0, 255});
  EXPECT_FALSE(Image::imageWithCGImage(nullptr));
  ImagePtr img = Image::imageWithCGImage(b, 2, ImageOrientation::Up);
  // 40 × 20 pixels at scale 2 are 20 × 10 points; the left and right orientations swap the sides,
  // giving 10 × 20 below.
  EXPECT_EQ(img->size(), (Size{20, 10}));
  img = Image::imageWithCGImage(b, 2, ImageOrientation::LeftMirrored);
  EXPECT_EQ(img->size(), (Size{10, 20}));
  EXPECT_EQ(img->scale(), 2);
  // A scale of 0 falls back to 1, so the size in points stays finite.
  EXPECT_EQ(Image::imageWithCGImage(b, 0)->scale(), 1);
  // Images travel in values, as objects.
  os::Value v(img);
  EXPECT_EQ(v.objectAs<Image>(), img);
  EXPECT_EQ(img->className(), "UIImage");
  EXPECT_NE(img->description().find(", {10, 20}"), std::string::npos) << img->description();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(img->description().rfind("<UIImage: 0x", 0), 0u);
}

TEST(Image, OneColourImageAtAScale) {
  ImagePtr img = Image::imageWithColor(Color::redColor(), {3, 2}, 3);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->size(), (Size{3, 2}));
  // 3 × 2 points at scale 3 make 9 × 6 pixels, so (8, 5) below is the last pixel.
  EXPECT_EQ(img->CGImage()->width(), 9u);
  EXPECT_EQ(px(img->CGImage(), 8, 5), (Pixel{255, 0, 0, 255}));
  EXPECT_FALSE(Image::imageWithColor(Color::redColor(), {0, 2}));
}

TEST(Image, TemplateImagesDrawInTheirTint) {
  // Opaque white square with a transparent left half.
  auto b = solid(4, 4, {255, 255, 255, 255});
  for (std::size_t y = 0; y < 4; ++y) {
    // Only alpha is cleared; the colour bytes stay white, so the template's shape comes from alpha
    // alone.
    for (std::size_t x = 0; x < 2; ++x) b->mutableRow(y)[x * 4 + 3] = 0;
  }
  ImagePtr img = Image::imageWithCGImage(b)->imageWithTintColor(Color::greenColor());
  EXPECT_EQ(img->renderingMode(), ImageRenderingMode::AlwaysTemplate);
  auto ctx = Context::createImageContext({4, 4}, false, 1);
  img->drawInRect(*ctx, Rect(0, 0, 4, 4));
  BitmapPtr out = ctx->makeImage();
  EXPECT_EQ(px(out, 3, 0), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(px(out, 0, 0)[3], 0);
  // The original rendering draws the picture itself.
  auto ctx2 = Context::createImageContext({4, 4}, false, 1);
  img->imageWithRenderingMode(ImageRenderingMode::AlwaysOriginal)
      ->drawInRect(*ctx2, Rect(0, 0, 4, 4));
  EXPECT_EQ(px(ctx2->makeImage(), 3, 0), (Pixel{255, 255, 255, 255}));
}

TEST(Image, ResizableImagesKeepTheirCaps) {
  // 3 × 3: red border pixels, blue centre; caps of one pixel.
  auto b = solid(3, 3, {255, 0, 0, 255});
  // Row 1 plus 4 bytes is pixel (1, 1). Its green is already 0, so changing red and blue is
  // enough.
  std::uint8_t* centre = b->mutableRow(1) + 4;
  centre[0] = 0;
  centre[2] = 255;
  ImagePtr img = Image::imageWithCGImage(b)->resizableImageWithCapInsets(
      {1, 1, 1, 1}, ImageResizingMode::Stretch);
  EXPECT_TRUE(img->isResizable());
  auto ctx = Context::createImageContext({10, 6}, false, 1);
  // One-pixel caps in a 10 × 6 target leave columns 1 to 8 and rows 1 to 4 for the stretched
  // centre; (1, 3) checks the first column beside the left cap.
  img->drawInRect(*ctx, Rect(0, 0, 10, 6));
  BitmapPtr out = ctx->makeImage();
  EXPECT_EQ(px(out, 0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(px(out, 9, 5), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(px(out, 5, 0), (Pixel{255, 0, 0, 255}));  // top edge stays one pixel
  EXPECT_EQ(px(out, 5, 3), (Pixel{0, 0, 255, 255}));  // centre stretched
  EXPECT_EQ(px(out, 1, 3), (Pixel{0, 0, 255, 255}));
}

TEST(Image, DrawingAppliesTheOrientation) {
  // 2 × 1 stored: red, blue. Orientation Right shows it turned clockwise:
  // 1 × 2 with red on top.
  auto b = solid(2, 1, {255, 0, 0, 255});
  // Bytes 4 and 6 are the red and blue of the second pixel.
  b->mutableData()[4] = 0;
  b->mutableData()[6] = 255;
  ImagePtr img = Image::imageWithCGImage(b, 1, ImageOrientation::Right);
  EXPECT_EQ(img->size(), (Size{1, 2}));
  beginImageContextWithOptions(img->size(), false, 1);
  img->drawAtPoint(Point{0, 0});
  // The picture has to be taken before endImageContext() closes the current context.
  ImagePtr out = getImageFromCurrentImageContext();
  endImageContext();
  EXPECT_EQ(px(out->CGImage(), 0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(px(out->CGImage(), 0, 1), (Pixel{0, 0, 255, 255}));
  // PNG data holds the upright picture.
  ImagePtr back = Image::imageWithData(PNGRepresentation(*img));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), (Size{1, 2}));
  // The turn is now in the pixels themselves, so the orientation must read Up; otherwise it would
  // be applied twice.
  EXPECT_EQ(back->imageOrientation(), ImageOrientation::Up);
  EXPECT_FALSE(JPEGRepresentation(*img, 0.8).empty());
}

TEST(Image, AnimatedImages) {
  ImagePtr a = Image::imageWithColor(Color::redColor(), {2, 2}, 1);
  ImagePtr b = Image::imageWithColor(Color::blueColor(), {2, 2}, 1);
  // The null entry is skipped, leaving two frames; the first one supplies the still picture.
  ImagePtr anim = Image::animatedImageWithImages({a, nullptr, b}, 0.5);
  ASSERT_TRUE(anim);
  EXPECT_EQ(anim->images().size(), 2u);
  EXPECT_EQ(anim->duration(), 0.5);
  EXPECT_EQ(anim->size(), (Size{2, 2}));
  EXPECT_EQ(anim->CGImage(), a->CGImage());
  EXPECT_FALSE(Image::animatedImageWithImages({}, 1));
}

TEST(Image, NamedImagesComeFromTheBundleAtTheScreenScale) {
  const std::string d = os::testing::TemporaryHome::makeFolder("gh_bundle_");
  writePNG(d + "/icon.png", solid(4, 4, {255, 0, 0, 255}));
  writePNG(d + "/icon@2x.png", solid(8, 8, {0, 255, 0, 255}));
  writePNG(d + "/icon@3x.png", solid(12, 12, {0, 0, 255, 255}));
  writePNG(d + "/only.png", solid(5, 5, {0, 0, 0, 255}));
  os::foundation::Environment::setBundlePath(d);
  // The screen scale outlives this test, so the old value is kept and put back at the end.
  double oldScale = mainScreenScale();
  setMainScreenScale(2);
  Image::clearNamedCache();
  ImagePtr icon = Image::imageNamed("icon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->scale(), 2);
  // At screen scale 2 the 8 × 8 file is chosen, which is 4 × 4 points; each variant has its own
  // colour, so green confirms the choice.
  EXPECT_EQ(icon->size(), (Size{4, 4}));
  EXPECT_EQ(px(icon->CGImage(), 0, 0), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(Image::imageNamed("icon"), icon);  // kept
  ImagePtr only = Image::imageNamed("only.png");
  ASSERT_TRUE(only);
  // A name may carry its extension, and with no @2x variant present the plain file is used at
  // scale 1.
  EXPECT_EQ(only->scale(), 1);
  EXPECT_FALSE(Image::imageNamed("missing"));
  setMainScreenScale(3);
  // Drops the icon kept at scale 2, so the next lookup chooses a file for the new scale.
  Image::clearNamedCache();
  EXPECT_EQ(Image::imageNamed("icon")->scale(), 3);
  setMainScreenScale(oldScale);
  Image::clearNamedCache();
  // The files go first because rmdir() removes only empty folders.
  for (const char* f : {"/icon.png", "/icon@2x.png", "/icon@3x.png", "/only.png"}) {
    std::remove((d + f).c_str());
  }
  rmdir(d.c_str());
  os::foundation::Environment::setBundlePath("");
}

}  // namespace
}  // namespace os::graphics

namespace os::graphics {
namespace {

// An image kind of the system's own, made through the protected initialiser.
class CustomImage : public Image {
 public:
  static std::shared_ptr<CustomImage> make(BitmapPtr b) {
    auto img = std::make_shared<CustomImage>();
    // The initialiser is protected, so a member has to call it on the finished object;
    // std::make_shared could not reach it.
    img->initWithCGImage(std::move(b), 3, ImageOrientation::Left);
    return img;
  }
  std::string className() const override { return "CustomImage"; }
};

TEST(Image, SubclassesGoWhereImagesGo) {
  auto custom = CustomImage::make(Bitmap::create(6, 3, PixelFormat::premultipliedBGRA()));
  ImagePtr asImage = custom;
  // 6 × 3 pixels at scale 3 are 2 × 1 points, turned to 1 × 2 by Left; the upright bitmap is
  // therefore 3 pixels wide, the stored height.
  EXPECT_EQ(asImage->size(), (Size{1, 2}));
  EXPECT_EQ(asImage->uprightBitmap()->width(), 3u);
  EXPECT_EQ(os::Value(asImage).objectAs<CustomImage>(), custom);
}

TEST(Image, ArchivesItsPictureScaleAndOrientation) {
  auto b = Bitmap::create(3, 2, PixelFormat::straightRGBA());
  b->mutableData()[0] = 200;
  b->mutableData()[3] = 255;
  ImagePtr img = Image::imageWithCGImage(b, 2, ImageOrientation::RightMirrored);
  auto archive = foundation::KeyedArchiver::archivedDataWithRootObject(os::Value(img));
  ASSERT_TRUE(archive);
  auto back = foundation::KeyedUnarchiver::unarchiveObjectWithData(*archive).objectAs<Image>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->scale(), 2);
  EXPECT_EQ(back->imageOrientation(), ImageOrientation::RightMirrored);
  // A width of 3 shows that the stored pixels were archived unturned, with the orientation kept
  // beside them; an upright copy would be 2 wide.
  ASSERT_EQ(back->CGImage()->width(), 3u);
  // This array hides the px() helper for the rest of the test.
  std::uint8_t px[4];
  back->CGImage()->pixelRGBA(0, 0, px);
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[3], 255);
}

}  // namespace
}  // namespace os::graphics

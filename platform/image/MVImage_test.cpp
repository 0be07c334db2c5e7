/*
 * Tests the image classes and the coder functions against files built in memory, whose pixels,
 * delays and scales are known beforehand. Most cases encode a small solid-colour picture, decode
 * it through the class under test and compare sizes, frame counts, durations and single pixels.
 * Red and blue tell apart which file or frame was read. Cases that need files write them to a
 * temporary folder that goes away with its scope, and the name lookup case also swaps the
 * process-wide bundle path and screen scale, putting the old values back at its end.
 */
#include "platform/image/MVImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "os/device/PhotoAlbum.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/testing/TemporaryHome.h"
#include "platform/image/MVFrameImage.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVScaleFromFileName.h"
#include "platform/image/MVSpriteSheetImage.h"
#include "platform/image/UIImage+MVImageCoder.h"

using namespace mvfixtures;
using namespace os::graphics;
using os::foundation::FileManager;

namespace {

// Alpha 128 keeps a picture made of it from being opaque, which is what sends it to PNG rather
// than JPEG below.
constexpr Pixel kHalf{0, 0, 255, 128};

// Both frames cover the whole 4 × 4 canvas, so each composed picture is one plain colour. Frame 0
// keeps the default delay of 1/10 s, frame 1 gets 0/10, and the file asks for 2 plays.
os::Data twoFrameAPNG() {
  Frame a, b;
  a.w = b.w = 4;
  a.h = b.h = 4;
  a.pixels = solid(4, 4, kRed);
  b.pixels = solid(4, 4, kBlue);
  b.delayNum = 0;
  return apng(4, 4, {a, b}, 2);
}

// A temporary folder removed at the end.
struct TempDir {
  // The folder lives exactly as long as the object, so paths returned by write() must not be used
  // after it goes out of scope.
  std::string path;
  TempDir() : path(os::testing::TemporaryHome::makeFolder("mvimage")) {}
  ~TempDir() { FileManager::defaultManager().removeItemAtPath(path); }
  // Returns the full path, so that a call can stand directly as the argument of a loader.
  std::string write(const std::string& name, const os::Data& data) const {
    std::string p = path + "/" + name;
    FileManager::writeData(data, p);
    return p;
  }
};

TEST(MVImage, StillAndAnimatedImages) {
  // 4 × 2 pixels at scale 2 make 2 × 1 points.
  auto still = MVImage::imageWithData(png(4, 2, solid(4, 2, kRed)), 2);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->size(), (Size{2, 1}));
  EXPECT_EQ(still->animatedImageType(), MVImageFormatPNG);
  // A still reports 0 frames, not 1, and keeps neither file data nor frame memory; callers can
  // tell an animation by the count alone.
  EXPECT_EQ(still->animatedImageFrameCount(), 0u);
  EXPECT_TRUE(still->animatedImageData().empty());
  EXPECT_EQ(still->animatedImageMemorySize(), 0u);
  EXPECT_TRUE(MV_isDecodedForDisplay(*still));
  EXPECT_EQ(still->className(), "MVImage");
  // A one-frame GIF is still.
  auto gif1 = MVImage::imageWithData(encoded(kUTTypeGIF, {bitmap(2, 2, solid(2, 2, kRed))}));
  ASSERT_TRUE(gif1);
  EXPECT_EQ(gif1->animatedImageFrameCount(), 0u);
  EXPECT_TRUE(gif1->animatedImageData().empty());

  os::Data file = twoFrameAPNG();
  auto anim = MVImage::imageWithData(file, 3);
  ASSERT_TRUE(anim);
  EXPECT_EQ(anim->scale(), 3);
  EXPECT_EQ(anim->animatedImageFrameCount(), 2u);
  EXPECT_EQ(anim->animatedImageLoopCount(), 2u);
  EXPECT_EQ(anim->animatedImageData(), file);
  // 4 pixels × 4 bytes make a row of 16 bytes, and 4 rows make 64. Two such frames give the 128
  // bytes expected next.
  EXPECT_EQ(anim->animatedImageBytesPerFrame(), 4u * 4 * 4);
  EXPECT_EQ(anim->animatedImageMemorySize(), 2u * 4 * 4 * 4);
  EXPECT_EQ(pixelsOf(anim->animatedImageFrameAtIndex(1)->CGImage())[0], kBlue);
  // The valid indexes are 0 and 1; one past the end gives no frame.
  EXPECT_FALSE(anim->animatedImageFrameAtIndex(2));
  // Durations: delay 0 plays 0.1 s (single-precision constants widened).
  EXPECT_EQ(anim->animatedImageDurationAtIndex(1), 0.10000000149011612);
  // Frame 0 stores 1/10, which has to come back as the double 0.1. The widened float differs from
  // it in the ninth decimal, too much for this comparison.
  EXPECT_DOUBLE_EQ(anim->animatedImageDurationAtIndex(0), 0.1);
  EXPECT_FALSE(MVImage::imageWithData({}));
  // Forty equal bytes match no image signature.
  EXPECT_FALSE(MVImage::imageWithData(os::Data(40, 7)));
  // WebP gives no image at all.
  os::Data webp = {'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 0, 0};
  EXPECT_FALSE(MVImage::imageWithData(webp));
}

TEST(MVImage, GIFDurationFloor) {
  auto a = bitmap(2, 2, solid(2, 2, kRed));
  // The three delays lie around the floor: 0 and 0.01 are raised to 0.1 s, while 0.02 is kept. GIF
  // stores hundredths of a second, so these are the counts 0, 2 and 1.
  auto image = MVImage::imageWithData(encoded(kUTTypeGIF, {a, a, a}, {0, 0.02, 0.01}, 0));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->animatedImageDurationAtIndex(0), static_cast<double>(0.1f));
  EXPECT_NEAR(image->animatedImageDurationAtIndex(1), 0.02, 1e-9);
  EXPECT_EQ(image->animatedImageDurationAtIndex(2), static_cast<double>(0.1f));
}

TEST(MVImage, PreloadingKeepsAndReleasesFrames) {
  auto anim = MVImage::imageWithData(twoFrameAPNG());
  ASSERT_TRUE(anim);
  anim->setPreloadAllAnimatedImageFrames(true);
  EXPECT_TRUE(anim->preloadAllAnimatedImageFrames());
  ImagePtr first = anim->animatedImageFrameAtIndex(1);
  EXPECT_EQ(anim->animatedImageFrameAtIndex(1), first);  // the kept frame
  // A weak pointer watches the frame without holding it. Once the local strong pointer is reset,
  // only the image's own store can keep it alive, so expiry shows when that store lets go.
  std::weak_ptr<Image> weak = first;
  first.reset();
  EXPECT_FALSE(weak.expired());
  anim->setPreloadAllAnimatedImageFrames(false);
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(anim->animatedImageFrameAtIndex(1));  // decoded again on demand
}

TEST(MVImage, ArchiveRoundTrips) {
  auto anim = MVImage::imageWithData(twoFrameAPNG(), 2);
  // The animated image has to come back with its frames, scale and file bytes, so its archive must
  // carry the original file and not just one picture.
  auto archive = os::foundation::KeyedArchiver::archivedDataWithRootObject(os::Value(anim));
  ASSERT_TRUE(archive);
  auto back =
      os::foundation::KeyedUnarchiver::unarchiveObjectWithData(*archive).objectAs<MVImage>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->animatedImageFrameCount(), 2u);
  EXPECT_EQ(back->scale(), 2);
  EXPECT_EQ(back->animatedImageData(), anim->animatedImageData());

  auto still = MVImage::imageWithData(png(3, 3, solid(3, 3, kRed)), 3);
  archive = os::foundation::KeyedArchiver::archivedDataWithRootObject(os::Value(still));
  ASSERT_TRUE(archive);
  back = os::foundation::KeyedUnarchiver::unarchiveObjectWithData(*archive).objectAs<MVImage>();
  ASSERT_TRUE(back);  // through the image's own archiving
  EXPECT_EQ(back->animatedImageFrameCount(), 0u);
  EXPECT_EQ(back->scale(), 3);
  // Index 4 is the middle pixel of the 3 × 3 picture: row 1, column 1.
  EXPECT_EQ(pixelsOf(back->CGImage())[4], kRed);
}

TEST(MVImage, NameLookupProbesScalesAndExtensionsInOrder) {
  TempDir bundle;
  // Both settings belong to the whole process, so they are remembered here and restored in the
  // last two lines; later tests would otherwise look in a deleted folder.
  std::string oldBundle = os::foundation::Environment::bundlePath();
  double oldScale = mainScreenScale();
  os::foundation::Environment::setBundlePath(bundle.path);
  setMainScreenScale(3);
  // All files hold PNG bytes whatever their extension, so the name alone decides which one wins,
  // and the colour or the scale shows which it was.
  os::Data red = png(6, 6, solid(6, 6, kRed)), blue = png(6, 6, solid(6, 6, kBlue));
  // Each step of the probe order, most preferred last: every file written
  // must win over the ones before.
  bundle.write("pic.apng", red);
  auto image = MVImage::imageNamed("pic");
  ASSERT_TRUE(image);
  // The screen scale is 3, yet the only match is a name without a scale mark, so the image gets
  // scale 1.
  EXPECT_EQ(image->scale(), 1);
  bundle.write("pic", blue);  // the empty extension comes first
  EXPECT_EQ(pixelsOf(MVImage::imageNamed("pic")->CGImage())[0], kBlue);
  bundle.write("pic@2x.gif", red);
  // A name with a scale mark beats the plain names, even though its extension stands later in the
  // order than the empty one.
  EXPECT_EQ(MVImage::imageNamed("pic")->scale(), 2);
  bundle.write("pic@3x.webp", blue);
  bundle.write("pic@3x.jpg", red);
  image = MVImage::imageNamed("pic");
  EXPECT_EQ(image->scale(), 3);
  EXPECT_EQ(pixelsOf(image->CGImage())[0], kRed);  // jpg before webp
  bundle.write("pic@3x.png", blue);
  EXPECT_EQ(pixelsOf(MVImage::imageNamed("pic")->CGImage())[0], kBlue);
  // A given extension is the only one tried, at every scale.
  bundle.write("only.gif", red);
  // The name without its extension exists as a GIF, but an explicit png must not fall back to it.
  EXPECT_FALSE(MVImage::imageNamed("only.png"));
  EXPECT_TRUE(MVImage::imageNamed("only.gif"));
  EXPECT_FALSE(MVImage::imageNamed(""));
  // A path that ends in a slash names a folder, not an image.
  EXPECT_FALSE(MVImage::imageNamed("dir/"));
  bundle.write("empty.png", {});
  // The file is found but holds no bytes, so nothing can be decoded from it.
  EXPECT_FALSE(MVImage::imageNamed("empty"));
  // Nothing is cached: a changed file is read again.
  bundle.write("pic@3x.png", red);
  EXPECT_EQ(pixelsOf(MVImage::imageNamed("pic")->CGImage())[0], kRed);
  setMainScreenScale(1);
  // At screen scale 1 the unmarked files are tried first, so they now win over the @2x and @3x
  // files that are still in the folder.
  EXPECT_EQ(MVImage::imageNamed("pic")->scale(), 1);  // 1, 2, 3
  setMainScreenScale(oldScale);
  os::foundation::Environment::setBundlePath(oldBundle);
}

TEST(MVImage, ScaleFromFileNames) {
  struct Row {
    const char* path;
    double scale;
  } rows[] = {{"/a/b@2x.png", 2},   {"/a/b@2.5x.png", 2.5}, {"/a/b.png", 1}, {"", 1},
              {"/a/b@2x/", 1},      {"/a/b@3x", 3},         {"b@x.png", 1},  {"b@2x@3x.png", 3},
              {"/a/b@2x.c.png", 1}, {"/a/b@10.x.png", 10}};
  // The streamed path names the failing row, since all rows share this one line.
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(MVScaleFromFileName(r.path), r.scale) << r.path;
  TempDir dir;
  std::string p = dir.write("icon@2.5x.png", png(5, 5, solid(5, 5, kRed)));
  auto image = MVImage::imageWithContentsOfFile(p);
  ASSERT_TRUE(image);
  EXPECT_DOUBLE_EQ(image->scale(), 2.5);
  EXPECT_DOUBLE_EQ(
      MVImage::imageWithContentsOfFile(dir.write("icon.png", png(1, 1, {kRed})))->scale(), 1);
  EXPECT_FALSE(MVImage::imageWithContentsOfFile(dir.path + "/missing.png"));
}

TEST(MVImageCoderCategory, DecodedCopiesAndMarks) {
  // Scale 2 and the Down orientation are chosen because neither is a default, so a decoded copy
  // that lost them would show.
  auto plain = Image::imageWithCGImage(Bitmap::create(3, 3, PixelFormat::opaqueRGBX()), 2,
                                       ImageOrientation::Down);
  EXPECT_FALSE(MV_isDecodedForDisplay(*plain));
  ImagePtr decoded = MV_imageByDecoded(plain);
  ASSERT_NE(decoded, plain);
  EXPECT_TRUE(MV_isDecodedForDisplay(*decoded));
  EXPECT_EQ(decoded->CGImage()->bitmapInfo(), 0x2006u);
  EXPECT_EQ(decoded->scale(), 2);
  EXPECT_EQ(decoded->imageOrientation(), ImageOrientation::Down);
  // Decoding twice must hand back the same object, not another copy.
  EXPECT_EQ(MV_imageByDecoded(decoded), decoded);
  // The mark alone decides: the pixels are unchanged, yet the image now passes as decoded and is
  // returned as it is.
  setMV_isDecodedForDisplay(*plain, true);
  EXPECT_EQ(MV_imageByDecoded(plain), plain);
  auto animated = Image::animatedImageWithImages({plain, plain}, 1);
  EXPECT_TRUE(MV_isDecodedForDisplay(*animated));
  EXPECT_EQ(MV_imageByDecoded(nullptr), nullptr);
}

TEST(MVImageCoderCategory, DataRepresentations) {
  auto opaque = Image::imageWithCGImage(Bitmap::create(3, 3, PixelFormat::opaqueBGRX()));
  EXPECT_EQ(MVImageFormatFromData(MV_imageDataRepresentation(opaque)), MVImageFormatJPEG);
  auto alpha = Image::imageWithCGImage(bitmap(3, 2, solid(3, 2, kHalf)), 1, ImageOrientation::Left);
  os::Data png = MV_imageDataRepresentation(alpha);
  EXPECT_EQ(MVImageFormatFromData(png), MVImageFormatPNG);
  // The source is 3 wide and 2 high with a quarter-turn orientation. Drawn upright the sides swap,
  // hence a width of 2.
  auto upright = ImageSource::createWithData(png)->createImageAtIndex(0);
  EXPECT_EQ(upright->width(), 2u);  // written upright
  os::Data file = twoFrameAPNG();
  auto anim = MVImage::imageWithData(file);
  // An animation yields its original file byte for byte; encoding it anew could lose frames or
  // timing.
  EXPECT_EQ(MV_imageDataRepresentation(anim), file);
  EXPECT_EQ(_MV_dataRepresentationForSystem(anim, true), file);
  // Two pictures in a TIFF: the general function still finds something to write, but the system
  // variant returns no data.
  auto tiff = MVImage::imageWithData(
      encoded(kUTTypeTIFF, {bitmap(2, 2, solid(2, 2, kRed)), bitmap(2, 2, solid(2, 2, kBlue))}));
  ASSERT_TRUE(tiff);
  EXPECT_FALSE(MV_imageDataRepresentation(tiff).empty());
  EXPECT_TRUE(_MV_dataRepresentationForSystem(tiff, true).empty());
}

TEST(MVImageCoderCategory, SavesTheFileDataToTheAlbum) {
  os::Data file = twoFrameAPNG();
  auto anim = MVImage::imageWithData(file);
  // Set last in the block, after asset, so once the waiting loop sees true the URL has been
  // stored. It is atomic because the block may run on another thread.
  std::atomic<bool> done{false};
  std::shared_ptr<const os::URL> asset;
  MV_saveToAlbumWithCompletionBlock(anim, [&](std::shared_ptr<const os::URL> url, os::ErrorPtr) {
    asset = url;
    done = true;
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
  ASSERT_TRUE(asset);
  auto saved = os::device::PhotoAlbum::savedImagePaths();
  ASSERT_FALSE(saved.empty());
  // The album must receive the file itself, not a re-encoded still of the first frame.
  EXPECT_EQ(FileManager::dataWithContentsOfFile(saved.back()), file);
}

TEST(MVFrameImage, FramesFromPathsAndData) {
  TempDir dir;
  std::string a = dir.write("a@2x.png", png(4, 2, solid(4, 2, kRed)));
  std::string b = dir.write("b.png", png(4, 2, solid(4, 2, kBlue)));
  std::string c = dir.write("c.png", png(4, 2, solid(4, 2, kRed)));
  // The first path's @2x gives the whole animation scale 2, so 4 × 2 pixels make 2 × 1 points.
  auto image = MVFrameImage::initWithImagePaths({a, b, c}, 0.1, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->size(), (Size{2, 1}));
  EXPECT_EQ(image->animatedImageFrameCount(), 3u);
  EXPECT_EQ(image->animatedImageLoopCount(), 2u);
  EXPECT_EQ(image->animatedImageBytesPerFrame(), 4u * 2 * 4);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(image->animatedImageDurationAtIndex(i), 0.1);
  EXPECT_EQ(image->animatedImageDurationAtIndex(3), 0);
  ImagePtr second = image->animatedImageFrameAtIndex(1);
  ASSERT_TRUE(second);
  // A later frame takes its scale from its own file name, and b.png has no mark.
  EXPECT_EQ(second->scale(), 1);
  EXPECT_TRUE(MV_isDecodedForDisplay(*second));
  EXPECT_FALSE(image->animatedImageFrameAtIndex(3));
  // Two paths with three durations do not match up, so nothing is created; the same goes for an
  // empty list.
  EXPECT_FALSE(MVFrameImage::initWithImagePaths({a, b}, std::vector<double>{1, 2, 3}, 0));
  EXPECT_FALSE(MVFrameImage::initWithImagePaths(std::vector<std::string>{}, 0.1, 0));
  auto fromData = MVFrameImage::initWithImageDataArray(
      {png(2, 2, solid(2, 2, kRed)), png(2, 2, solid(2, 2, kBlue))}, std::vector<double>{0.2, 0.3},
      0);
  ASSERT_TRUE(fromData);
  // Bytes have no file name to read a scale from, so the main screen's is used.
  EXPECT_EQ(fromData->scale(), mainScreenScale());
  EXPECT_DOUBLE_EQ(fromData->animatedImageDurationAtIndex(1), 0.3);
  EXPECT_EQ(pixelsOf(fromData->animatedImageFrameAtIndex(1)->CGImage())[0], kBlue);
}

TEST(MVSpriteSheetImage, ContentsRects) {
  // 20 × 10 pixels at scale 2 give a sheet of 10 × 5 points, the unit of the rectangles below.
  auto sheetImage = Image::imageWithCGImage(bitmap(20, 10, solid(20, 10, kRed)), 2);
  EXPECT_FALSE(MVSpriteSheetImage::initWithSpriteSheetImage(sheetImage, {}, {}, 0));
  EXPECT_FALSE(
      MVSpriteSheetImage::initWithSpriteSheetImage(sheetImage, {Rect(0, 0, 1, 1)}, {0.1, 0.2}, 0));
  auto sheet = MVSpriteSheetImage::initWithSpriteSheetImage(
      sheetImage, {Rect(0, 0, 5, 5), Rect(8, 0, 4, 5), Rect(20, 20, 2, 2)}, {0.1, 0.2, 0.3}, 1);
  ASSERT_TRUE(sheet);  // 10 × 5 points
  EXPECT_EQ(sheet->animatedImageFrameCount(), 3u);
  EXPECT_EQ(sheet->animatedImageBytesPerFrame(), 0u);
  // Every frame is the sheet itself, and only the visible part changes, which is why no bytes are
  // counted per frame.
  EXPECT_EQ(sheet->animatedImageFrameAtIndex(2), sheet);
  EXPECT_TRUE(sheet->respondsToContentsRect());
  EXPECT_TRUE(MV_isDecodedForDisplay(*sheet));
  // Layer rectangles are fractions of the sheet: 5 of 10 points wide is 0.5, and 5 of 5 high is 1.
  EXPECT_EQ(sheet->contentsRectForCALayerAtIndex(0), Rect(0, 0, 0.5, 1));
  // The rectangle runs from 8 to 12 on a sheet 10 wide. Cut at the edge, 2 points remain: origin
  // 8/10 = 0.8, width 2/10 = 0.2.
  Rect half = sheet->contentsRectForCALayerAtIndex(1);  // the inside half
  EXPECT_NEAR(half.origin.x, 0.8, 1e-12);
  EXPECT_NEAR(half.size.width, 0.2, 1e-12);
  EXPECT_EQ(half.size.height, 1);
  EXPECT_EQ(sheet->contentsRectForCALayerAtIndex(2), Rect(0, 0, 1, 1));  // wholly outside
  EXPECT_EQ(sheet->contentsRectForCALayerAtIndex(3), Rect(0, 0, 1, 1));
  // This accessor returns the rectangle as given, in points and without the cut; an index past the
  // end gives the zero rectangle.
  EXPECT_EQ(sheet->animatedImageContentsRectAtIndex(1), Rect(8, 0, 4, 5));
  EXPECT_EQ(sheet->animatedImageContentsRectAtIndex(5), rectZero());
  EXPECT_DOUBLE_EQ(sheet->animatedImageDurationAtIndex(2), 0.3);
  EXPECT_EQ(sheet->animatedImageDurationAtIndex(3), 0);
}

}  // namespace

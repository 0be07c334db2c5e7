/*
 * Exercises saving an image to the photo album through a recording completion: on success, on a
 * refusal by the album, with a null image and with no completion. Saves finish asynchronously, so
 * the tests drain the queues with runUntilIdle before they inspect what was recorded and which
 * files the album holds.
 */
#include "os/ui/SavedPhotosAlbum.h"

#include <gtest/gtest.h>

#include "os/device/PhotoAlbum.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/TestSupport.h"
#include "os/graphics/Bitmap.h"

namespace os::ui {
namespace {

struct Outcome {
  int calls = 0;
  bool onMain = false;
  os::graphics::ImagePtr image;
  os::ErrorPtr error;
};

// Captures the outcome by reference, so it must outlive the queued completion; the tests drain the
// queue while it is still in scope. Counting calls tells one call from none or several.
ImageSavedCompletion record(Outcome& outcome) {
  return [&outcome](const os::graphics::ImagePtr& image, const os::ErrorPtr& error) {
    ++outcome.calls;
    outcome.onMain = os::dispatch::isMainThread();
    outcome.image = image;
    outcome.error = error;
  };
}

os::graphics::ImagePtr smallImage() {
  auto bitmap = os::graphics::Bitmap::create(3, 2, os::graphics::PixelFormat::straightRGBA());
  return os::graphics::Image::imageWithCGImage(bitmap, 2.0);
}

class SavedPhotosAlbumTest : public ::testing::Test {
 protected:
  // The forced failure is set on the album, not on the fixture, so it is cleared here even when an
  // assertion ends a test early.
  void TearDown() override { os::device::PhotoAlbum::failSaves(nullptr); }
  os::foundation::testsupport::ScopedEnvironment env_;
};

TEST_F(SavedPhotosAlbumTest, SavesThePNGAndAnswersWithTheImageOnTheMainQueue) {
  const auto image = smallImage();
  Outcome outcome;
  ImageWriteToSavedPhotosAlbum(image, record(outcome));
  EXPECT_EQ(outcome.calls, 0) << "never synchronously";
  os::testing::runUntilIdle();
  ASSERT_EQ(outcome.calls, 1);
  EXPECT_TRUE(outcome.onMain);
  EXPECT_EQ(outcome.image, image);
  EXPECT_EQ(outcome.error, nullptr);

  const auto paths = os::device::PhotoAlbum::savedImagePaths();
  ASSERT_EQ(paths.size(), 1u);
  const auto saved = os::foundation::FileManager::dataWithContentsOfFile(paths[0]);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, os::graphics::PNGRepresentation(*image));
}

TEST_F(SavedPhotosAlbumTest, RefusalsReachTheCompletionWithTheImage) {
  // The album refuses (no permission, say).
  auto denied =
      os::Error::withDescription(os::device::kALAssetsLibraryErrorDomain, -3311, "denied");
  os::device::PhotoAlbum::failSaves(denied);
  const auto image = smallImage();
  Outcome refused;
  ImageWriteToSavedPhotosAlbum(image, record(refused));
  os::testing::runUntilIdle();
  ASSERT_EQ(refused.calls, 1);
  EXPECT_EQ(refused.image, image);
  EXPECT_EQ(refused.error, denied);
  // Cleared so that the error in the next case comes from the missing image and not from this
  // setting.
  os::device::PhotoAlbum::failSaves(nullptr);

  // No image: nothing saved, the encoding error.
  Outcome none;
  ImageWriteToSavedPhotosAlbum(nullptr, record(none));
  os::testing::runUntilIdle();
  ASSERT_EQ(none.calls, 1);
  EXPECT_EQ(none.image, nullptr);
  ASSERT_NE(none.error, nullptr);
  EXPECT_EQ(none.error->code(), os::device::kALAssetsLibraryWriteDataEncodingError);
  // Neither the refused image nor the null one has left a file, so the count of 1 below belongs to
  // the last save alone.
  EXPECT_TRUE(os::device::PhotoAlbum::savedImagePaths().empty());

  // No completion: saved all the same.
  ImageWriteToSavedPhotosAlbum(image, nullptr);
  os::testing::runUntilIdle();
  EXPECT_EQ(os::device::PhotoAlbum::savedImagePaths().size(), 1u);
}

}  // namespace
}  // namespace os::ui

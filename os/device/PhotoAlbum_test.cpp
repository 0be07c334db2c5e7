/*
 * Checks that saves reach the disk at once while their outcome arrives later on the main queue,
 * and that failures come back as errors without leaving files. Completions made by record() copy
 * their arguments into an Outcome, which the tests inspect after draining the queue with
 * runUntilIdle().
 */
#include "os/device/PhotoAlbum.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/TestSupport.h"

namespace os::device {
namespace {

using foundation::testsupport::ScopedEnvironment;

struct Outcome {
  bool called = false;
  std::shared_ptr<const os::URL> url;
  ErrorPtr error;
};

// The completion keeps a reference, so the Outcome must outlive the queued call; the tests drain
// the queue before theirs goes out of scope.
PhotoAlbum::Completion record(Outcome& outcome) {
  return [&outcome](std::shared_ptr<const os::URL> url, ErrorPtr error) {
    outcome.called = true;
    outcome.url = std::move(url);
    outcome.error = std::move(error);
  };
}

class PhotoAlbumTest : public ::testing::Test {
 protected:
  // The injected error is shared by the whole process and would make saves in later tests fail if
  // it were left set.
  void TearDown() override { PhotoAlbum::failSaves(nullptr); }
  ScopedEnvironment env_;
};

TEST_F(PhotoAlbumTest, SavesAndAnswersAnAssetURLOnTheMainQueue) {
  const os::Data png{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0};
  Outcome outcome;
  PhotoAlbum::writeImageDataToSavedPhotosAlbum(png, record(outcome));
  EXPECT_FALSE(outcome.called);  // not synchronously
  os::testing::runUntilIdle();
  ASSERT_TRUE(outcome.called);
  EXPECT_EQ(outcome.error, nullptr);
  ASSERT_NE(outcome.url, nullptr);
  EXPECT_EQ(outcome.url->scheme(), "assets-library");
  EXPECT_NE(outcome.url->absoluteString().find("ext=PNG"), std::string::npos);

  Outcome second;
  PhotoAlbum::writeImageDataToSavedPhotosAlbum(os::Data{0xFF, 0xD8, 0xFF, 0xE0}, record(second));
  os::testing::runUntilIdle();
  auto paths = PhotoAlbum::savedImagePaths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(foundation::FileManager::dataWithContentsOfFile(paths[0]), png);
  EXPECT_NE(paths[1].find(".jpg"), std::string::npos);
  // rfind limited to position 0 is a prefix test: the path must begin with the device folder.
  EXPECT_EQ(paths[0].rfind(env_.device(), 0), 0u);
}

TEST_F(PhotoAlbumTest, FailuresReachTheCompletion) {
  auto denied = os::Error::withDescription(kALAssetsLibraryErrorDomain, -3311, "denied");
  PhotoAlbum::failSaves(denied);
  Outcome outcome;
  PhotoAlbum::writeImageDataToSavedPhotosAlbum(os::Data{1, 2, 3}, record(outcome));
  os::testing::runUntilIdle();
  ASSERT_TRUE(outcome.called);
  EXPECT_EQ(outcome.url, nullptr);
  // The injected error arrives itself, not wrapped in a write failure.
  EXPECT_EQ(outcome.error, denied);
  EXPECT_TRUE(PhotoAlbum::savedImagePaths().empty());

  PhotoAlbum::failSaves(nullptr);
  Outcome empty;
  // The injection is cleared by now, so empty data reaches its own check.
  PhotoAlbum::writeImageDataToSavedPhotosAlbum({}, record(empty));
  os::testing::runUntilIdle();
  ASSERT_NE(empty.error, nullptr);
  EXPECT_EQ(empty.error->code(), kALAssetsLibraryWriteDataEncodingError);

  // No completion: saved all the same.
  PhotoAlbum::writeImageDataToSavedPhotosAlbum(os::Data{1}, nullptr);
  // No draining is needed, because the write happens within the call. A count of one also shows
  // that the two failed saves left no file.
  EXPECT_EQ(PhotoAlbum::savedImagePaths().size(), 1u);
}

}  // namespace
}  // namespace os::device

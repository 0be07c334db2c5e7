/*
 * Stores image bytes as numbered files in a folder under the device path and reports each save
 * through the main queue. A save first checks for an injected error, then for empty data, and
 * writes only when neither applies; the outcome then goes to the completion, if there is one. One
 * mutex guards both the injected error and the folder, because the next file number is derived
 * from the folder's listing.
 */
#include "os/device/PhotoAlbum.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/UUID.h"

namespace os::device {

namespace {

std::mutex& albumMutex() {
  static os::NoDestructor<std::mutex> m;
  return *m;
}

// Null means that saves go ahead. It is handed out by reference, so callers hold albumMutex while
// they read or replace it.
ErrorPtr& injectedError() {
  static os::NoDestructor<ErrorPtr> error;
  return *error;
}

std::string albumFolder() { return foundation::Environment::devicePath() + "/PhotoAlbum"; }

// The file extension for the image data, from its leading bytes.
std::string extensionFor(const os::Data& d) {
  auto starts = [&](std::initializer_list<int> bytes) {
    // Data shorter than the signature is no match; this also keeps d[i] below within range.
    if (d.size() < bytes.size()) return false;
    std::size_t i = 0;
    for (int b : bytes) {
      if (d[i++] != static_cast<std::uint8_t>(b)) return false;
    }
    return true;
  };
  if (starts({0x89, 'P', 'N', 'G'})) return "PNG";
  if (starts({0xFF, 0xD8, 0xFF})) return "JPG";
  if (starts({'G', 'I', 'F', '8'})) return "GIF";
  // Unrecognised bytes are labelled JPG as well: the single byte {1} gets a ".jpg" file, its
  // content unchanged.
  return "JPG";
}

// "000001" ...: file names sort in the order of saving.
std::string numbered(std::size_t existing) {
  char buffer[32];
  // Pads to at least six digits: 0 existing files give "000001", 41 give "000042".
  std::snprintf(buffer, sizeof buffer, "%06zu", existing + 1);
  return buffer;
}

}  // namespace

void PhotoAlbum::writeImageDataToSavedPhotosAlbum(const os::Data& imageData,
                                                  Completion completion) {
  ErrorPtr error;
  std::shared_ptr<const os::URL> assetURL;
  {
    // The error is copied and the lock released at the end of this block, because the mutex is
    // taken again for writing and a std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> lock(albumMutex());
    error = injectedError();
  }
  if (!error && imageData.empty()) {
    error = os::Error::withDescription(kALAssetsLibraryErrorDomain,
                                       kALAssetsLibraryWriteDataEncodingError,
                                       "The image data could not be decoded.");
  }
  if (!error) {
    const std::string id = foundation::UUID().UUIDString();
    const std::string ext = extensionFor(imageData);
    std::string lowerExt = ext;
    std::transform(lowerExt.begin(), lowerExt.end(), lowerExt.begin(), ::tolower);
    const std::string folder = albumFolder();
    ErrorPtr writeError;
    // Held from the listing to the end of the write, so two concurrent saves cannot count the same
    // files and take the same number.
    std::lock_guard<std::mutex> lock(albumMutex());
    // The order matters: the folder must exist before it is listed and written to. With two files
    // present, a PNG becomes "000003-<id>.png", while the URL carries the same id and the
    // upper-case "PNG".
    if (foundation::FileManager::defaultManager().createDirectoryAtPath(folder, true,
                                                                        &writeError) &&
        foundation::FileManager::writeData(imageData,
                                           folder + "/" +
                                               numbered(foundation::FileManager::defaultManager()
                                                            .contentsOfDirectoryAtPath(folder)
                                                            .size()) +
                                               "-" + id + "." + lowerExt,
                                           true, &writeError)) {
      assetURL =
          os::URL::parse("assets-library://asset/asset." + ext + "?id=" + id + "&ext=" + ext);
    } else {
      Value info = Value::dict({{os::kLocalizedDescriptionKey, Value("Write failed")}});
      if (writeError) {
        info = Value::dict({{os::kLocalizedDescriptionKey, Value("Write failed")},
                            {os::kUnderlyingErrorKey, Value(writeError)}});
      }
      error = os::Error::make(kALAssetsLibraryErrorDomain, kALAssetsLibraryWriteFailedError, info);
    }
  }
  // The file is already written here, so a missing completion only drops the report.
  if (!completion) return;
  // Everything is captured by value, since the completion runs after this function has returned.
  dispatch::mainQueue()->async(
      [completion = std::move(completion), assetURL, error] { completion(assetURL, error); });
}

void PhotoAlbum::failSaves(ErrorPtr error) {
  // The error is not used up by a save; it stays in force until the next call here.
  std::lock_guard<std::mutex> lock(albumMutex());
  injectedError() = std::move(error);
}

std::vector<std::string> PhotoAlbum::savedImagePaths() {
  std::lock_guard<std::mutex> lock(albumMutex());
  const std::string folder = albumFolder();
  // Names are sorted, and start with the saving order.
  std::vector<std::string> paths;
  for (const auto& name :
       foundation::FileManager::defaultManager().contentsOfDirectoryAtPath(folder)) {
    paths.push_back(folder + "/" + name);
  }
  return paths;
}

}  // namespace os::device

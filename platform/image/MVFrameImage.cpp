/*
 * Builds an animation from separately encoded pictures and decodes them on request. The factories
 * check the lists, decode the first entry to serve as the image's own picture, and keep the paths
 * or the encoded data. Later frames are read and decoded anew on each call, with nothing cached,
 * so a file must stay in place as long as its frame may be asked for.
 */
#include "platform/image/MVFrameImage.h"

#include <fstream>
#include <iterator>

#include "os/graphics/Context.h"
#include "platform/image/MVScaleFromFileName.h"
#include "platform/image/UIImage+MVImageCoder.h"

using namespace os::graphics;

namespace {

os::Data readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable file gives empty data, the same as an empty file.
  if (!in) return {};
  return os::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ImagePtr decodedImage(const os::Data& data, double scale) {
  ImagePtr image = Image::imageWithData(data, scale);
  return image ? MV_imageByDecoded(image) : nullptr;
}

}  // namespace

std::shared_ptr<MVFrameImage> MVFrameImage::initWithImagePaths(
    const std::vector<std::string>& paths, double oneFrameDuration, std::size_t loopCount) {
  // Spreads the one duration over all entries: 3 paths at 0.1 become {0.1, 0.1, 0.1}. An empty
  // list is turned down by the overload called here.
  return initWithImagePaths(paths, std::vector<double>(paths.size(), oneFrameDuration), loopCount);
}

std::shared_ptr<MVFrameImage> MVFrameImage::initWithImageDataArray(
    const std::vector<os::Data>& datas, double oneFrameDuration, std::size_t loopCount) {
  return initWithImageDataArray(datas, std::vector<double>(datas.size(), oneFrameDuration),
                                loopCount);
}

std::shared_ptr<MVFrameImage> MVFrameImage::initWithImagePaths(
    const std::vector<std::string>& paths, const std::vector<double>& frameDurations,
    std::size_t loopCount) {
  if (paths.empty() || paths.size() != frameDurations.size()) return nullptr;
  auto image = std::make_shared<MVFrameImage>();
  const std::string& first = paths.front();
  // Only the first entry is tested here. A broken later one goes unnoticed until
  // animatedImageFrameAtIndex returns null for it.
  if (!image->initWithFirstImage(decodedImage(readFile(first), MVScaleFromFileName(first)))) {
    return nullptr;
  }
  image->imagePaths_ = paths;
  image->hasPaths_ = true;
  image->frameDurations_ = frameDurations;
  image->loopCount_ = loopCount;
  return image;
}

std::shared_ptr<MVFrameImage> MVFrameImage::initWithImageDataArray(
    const std::vector<os::Data>& datas, const std::vector<double>& frameDurations,
    std::size_t loopCount) {
  if (datas.empty() || datas.size() != frameDurations.size()) return nullptr;
  auto image = std::make_shared<MVFrameImage>();
  // Raw data has no file name to take a scale from, so the main screen's scale is used, here and
  // for later frames.
  if (!image->initWithFirstImage(decodedImage(datas.front(), mainScreenScale()))) return nullptr;
  image->imageDatas_ = datas;
  image->hasDatas_ = true;
  image->frameDurations_ = frameDurations;
  image->loopCount_ = loopCount;
  return image;
}

bool MVFrameImage::initWithFirstImage(const ImagePtr& first) {
  if (!first || !first->CGImage()) return false;
  BitmapPtr bitmap = first->CGImage();
  initWithCGImage(bitmap, first->scale(), ImageOrientation::Up);
  // The size of one frame is taken from the first picture: 400 bytes per row and 100 rows give
  // 40000. Later frames are not measured.
  oneFrameBytes_ = bitmap->bytesPerRow() * bitmap->height();
  return true;
}

std::size_t MVFrameImage::animatedImageFrameCount() {
  if (hasPaths_) return imagePaths_.size();
  if (hasDatas_) return imageDatas_.size();
  return 1;
}

ImagePtr MVFrameImage::animatedImageFrameAtIndex(std::size_t index) {
  if (hasPaths_) {
    if (index >= imagePaths_.size()) return nullptr;
    const std::string& path = imagePaths_[index];
    return decodedImage(readFile(path), MVScaleFromFileName(path));
  }
  if (hasDatas_) {
    if (index >= imageDatas_.size()) return nullptr;
    return decodedImage(imageDatas_[index], mainScreenScale());
  }
  // Without a list the object is its own single frame. shared_from_this needs the object to be
  // owned by a shared_ptr already.
  if (index == 0) return std::static_pointer_cast<Image>(shared_from_this());
  return nullptr;
}

double MVFrameImage::animatedImageDurationAtIndex(std::size_t index) {
  return index < frameDurations_.size() ? frameDurations_[index] : 0;
}

/*
 * Takes the lock before decoding and holds it until imageWithData has returned, whatever the
 * result is.
 */
#include <mutex>

#include "os/base/NoDestructor.h"
#include "platform/net/UIImage+SDPNetworkingSafeImageLoading.h"

os::graphics::ImagePtr SDP_safeImageWithData(const os::Data& data) {
  static os::NoDestructor<std::mutex> imageLock;  // decodes may run at exit
  std::lock_guard<std::mutex> lock(*imageLock);
  return os::graphics::Image::imageWithData(data);
}

/*
 * Reads the store's local files and remote pictures. Local lookups go through the main bundle on
 * each call, and a missing path ends them early with an empty result. A remote read starts with
 * the address text and time bound fixed on the calling thread, blocks a background queue for the
 * transfer, and ends in a main-queue block that hands over the bytes. The time bound is the one
 * piece of shared state.
 */
#include "channel/store/ZELTStoreResources.h"

#include <atomic>

#include "os/base/Describe.h"
#include "os/base/URL.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/graphics/Image.h"
#include "os/net/URLConnection.h"
#include "os/net/URLRequest.h"

namespace {

// Atomic because the bound may be set on one thread while another starts a read; the
// function-local static is initialised once, at first use.
std::atomic<double>& exchangeTimeout() {
  static std::atomic<double> seconds{ZELTStoreResources::kRemoteExchangeTimeout};
  return seconds;
}

std::shared_ptr<os::foundation::Bundle> lightBundle() {
  const std::string path =
      os::foundation::Bundle::mainBundle()->pathForResource("ZELTLight", "bundle");
  return path.empty() ? nullptr : os::foundation::Bundle::bundleWithPath(path);
}

}  // namespace

std::string ZELTStoreResources::plistText(const std::string& key) {
  const std::string path =
      os::foundation::Bundle::mainBundle()->pathForResource("ZELTPLIST", "plist");
  // Stays nil when the path is empty or the file gives no data, and the lookup below then
  // describes as "(null)".
  os::Value plist;
  if (!path.empty()) {
    if (auto data = os::foundation::FileManager::dataWithContentsOfFile(path)) {
      plist = os::foundation::PropertyListSerialization::propertyListWithData(*data);
    }
  }
  return os::describe(plist[key]);
}

std::string ZELTStoreResources::bundlePath(const std::string& name, const std::string& type) {
  auto bundle = lightBundle();
  return bundle ? bundle->pathForResource(name, type) : std::string();
}

os::ui::ImagePtr ZELTStoreResources::bundleImage(const std::string& name) {
  const std::string path = bundlePath(name, "png");
  return path.empty() ? nullptr : os::graphics::Image::imageWithContentsOfFile(path);
}

std::optional<os::Data> ZELTStoreResources::bundleData(const std::string& name,
                                                       const std::string& type) {
  const std::string path = bundlePath(name, type);
  if (path.empty()) return std::nullopt;
  return os::foundation::FileManager::dataWithContentsOfFile(path);
}

double ZELTStoreResources::remoteExchangeTimeout() { return exchangeTimeout().load(); }

void ZELTStoreResources::setRemoteExchangeTimeout(double seconds) {
  // Zero, a negative number and NaN all fail the comparison and restore the default: 0.5 is stored
  // as 0.5, while 0 becomes 30.
  exchangeTimeout().store(seconds > 0 ? seconds : kRemoteExchangeTimeout);
}

void ZELTStoreResources::readRemote(const os::Value& address,
                                    std::function<void(std::optional<os::Data>)> done) {
  const std::string text = os::describe(address);
  // Taken at the call, so a bound changed while the block waits in the queue affects later reads
  // only.
  const double exchange = remoteExchangeTimeout();
  os::dispatch::globalQueue(os::dispatch::Priority::Background)
      ->async([text, exchange, done = std::move(done)]() mutable {
        std::optional<os::Data> bytes;
        if (auto url = os::URL::parse(text)) {
          os::net::URLRequest request(url, os::net::URLRequestCachePolicy::UseProtocolCachePolicy,
                                      kRemoteTimeoutInterval);
          request.setTimeoutIntervalForResource(exchange);
          request.setMaximumResponseBodyLength(kRemoteMaximumBodyLength);
          os::net::URLResponsePtr response;
          os::ErrorPtr error;
          bytes = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
          // An error discards bytes that came with it, so a partly received body is not handed on
          // as a picture.
          if (error) bytes.reset();
        }
        os::dispatch::mainQueue()->async([bytes = std::move(bytes), done = std::move(done)] {
          if (done) done(bytes);
        });
      });
}

void ZELTStoreResources::loadRemoteIcon(const std::shared_ptr<os::ui::ImageView>& view,
                                        const os::Value& address) {
  if (!view) return;
  // The capture holds the view until the read ends. Without bytes the image is set to nullptr,
  // which also clears a picture the view had before.
  readRemote(address, [view](std::optional<os::Data> bytes) {
    view->setImage(bytes ? os::graphics::Image::imageWithData(*bytes) : nullptr);
  });
}

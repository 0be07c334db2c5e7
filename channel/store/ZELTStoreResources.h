// ZELTStoreResources: what the store screens read besides the game server:
// the channel property list, the artwork of the channel's resource bundle
// and remote pictures.
//
// - ZELTPLIST (main bundle, "ZELTPLIST.plist") is read at each use; nothing
//   is cached, so a changed file is seen at once.
// - Artwork lies in the bundle "ZELTLight.bundle" of the main bundle; names
//   are given without extension (PNG unless a type is given).
// - Remote pictures are read whole on a background-priority global queue
//   (a blocking load) and handed to the main queue; no cache, no retry. A
//   read that fails hands over nothing, and the target view is left without
//   a picture.
//
// Bounds of a remote read: 15 s without progress, 30 s for the whole
// exchange (a server that trickles or streams without end fails there), and
// a body of at most 8 MiB counted after content decoding (so a compressed
// bomb stops there too). Any of them fails the read like any other
// failure; the read after it starts afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/ui/ImageView.h"

class ZELTStoreResources {
 public:
  static constexpr double kRemoteTimeoutInterval = 15;
  static constexpr double kRemoteExchangeTimeout = 30;
  static constexpr std::int64_t kRemoteMaximumBodyLength = 8 << 20;

  // The "%@" text of the key in ZELTPLIST ("(null)" when the file or the key
  // is missing).
  static std::string plistText(const std::string& key);

  // The path of a resource of ZELTLight.bundle ("" when missing).
  static std::string bundlePath(const std::string& name, const std::string& type = "png");
  // A PNG of ZELTLight.bundle (nullptr when missing or unreadable).
  static os::ui::ImagePtr bundleImage(const std::string& name);
  // The bytes of a resource of ZELTLight.bundle.
  static std::optional<os::Data> bundleData(const std::string& name, const std::string& type);

  // Reads the address (the "%@" text of the value) on the background queue,
  // then calls done on the main queue with the bytes (nullopt when the
  // address is no URL or the read failed). done holds what it captures
  // until then.
  static void readRemote(const os::Value& address,
                         std::function<void(std::optional<os::Data>)> done);
  // readRemote, then the picture decoded from the bytes (nullptr when there
  // are none or they are no picture) becomes the view's image.
  static void loadRemoteIcon(const std::shared_ptr<os::ui::ImageView>& view,
                             const os::Value& address);

  // Test hook: the whole-exchange bound of remote reads started after it
  // (kRemoteExchangeTimeout unless changed; a value <= 0 restores it).
  static double remoteExchangeTimeout();
  static void setRemoteExchangeTimeout(double seconds);
};

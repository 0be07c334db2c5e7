// SDPImageResponseSerializer: validates an image body and decodes it, by
// default decompressed into a bitmap ready for drawing.
#pragma once

#include "os/graphics/Image.h"
#include "platform/net/SDPHTTPResponseSerializer.h"

// The image of the data at the scale (an animated image unchanged); nullptr
// when the data is no image.
os::graphics::ImagePtr SDPScaledImageFromData(const os::Data& data, double scale);
// The image drawn once into a device-RGB bitmap (PNG and JPEG bodies decoded
// directly, CMYK JPEG excepted); images over 1024 × 1024 pixels or over 8
// bits per component come back undecompressed; nullptr for an empty body.
os::graphics::ImagePtr SDPDecompressedImage(const os::net::URLResponsePtr& response,
                                            const std::optional<os::Data>& data, double scale);

class SDPImageResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  static std::shared_ptr<SDPImageResponseSerializer> serializer() {
    return std::make_shared<SDPImageResponseSerializer>();
  }
  SDPImageResponseSerializer();

  double imageScale;  // the main screen's scale
  bool automaticallyInflatesResponseImage = true;

  // The image as an object value (os::graphics::Image), or nil.
  os::Value responseObjectForResponse(const os::net::URLResponsePtr& response,
                                      const std::optional<os::Data>& data,
                                      os::ErrorPtr* error) const override;
  std::shared_ptr<SDPHTTPResponseSerializer> copy() const override;
  os::Value archiveValue() const override;
  std::string className() const override { return "SDPImageResponseSerializer"; }

 protected:
  void readArchive(const os::Value& archive) override;
  std::shared_ptr<SDPHTTPResponseSerializer> makeEmpty() const override {
    return std::make_shared<SDPImageResponseSerializer>();
  }
};

// MVImageDecoder: the bytes of an image file to frames. Still pictures,
// multi-frame GIF, TIFF and ICO come through os/graphics's ImageSource;
// animated PNG through the system's own chunk table (MVAPNGInfo) with frame
// composition on a canvas. WebP is recognised and not decoded.
//
// OVERALL DESIGN
// - Data: updateData takes the whole file received so far again and again
//   (it only grows); the first update of more than 16 bytes fixes the type;
//   the update with final true ends all updates. Each update rebuilds the
//   frame list (frames_): while data arrives only frame 0 is offered; an
//   animated PNG is parsed once the whole file is there.
// - Frames: frameAtIndex gives a new MVImageFrame each call, its image a
//   picture at the decoder's scale and orientation. Frames of an animated
//   PNG are rebuilt as standalone PNGs (frame 0, when it is the default
//   image, is the picture the file's own source decoded) and, when any
//   needs it, composed on the canvas (blendCanvas_) by the dispose and
//   blend rules: in order, one draw per frame; after a jump, from the
//   frame's blendFromIndex.
// - Locks: lock_ (recursive) serialises every public call and all use of
//   the canvas; framesLock_ guards only the frame list, so
//   frameDurationAtIndex can answer on the main thread while another thread
//   decodes.
// - Untrusted input: a canvas or frame past the codec's pixel ceiling
//   (MVImageCoderPixelsAllowed) gives no frame instead of an allocation.
//   A picture past os/graphics's decoding budget is decoded reduced
//   (decodedSize): its frame and the canvas have the reduced size, and an
//   animated PNG whose canvas is past it shows its still picture.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/graphics/Context.h"
#include "os/graphics/ImageOrientation.h"
#include "os/graphics/ImageSource.h"
#include "platform/image/MVAPNGInfo.h"
#include "platform/image/MVImageCoderUtilities.h"
#include "platform/image/MVImageFrame.h"
#include "platform/image/_MVImageDecoderFrame.h"

class MVImageDecoder : public os::Object {
 public:
  // A decoder fed the data once as final; nullptr when it has no frame.
  static std::shared_ptr<MVImageDecoder> decoderWithData(const os::Data& data, double scale);

  // init: the main screen's scale. A scale of 0 or below becomes 1.
  MVImageDecoder();
  explicit MVImageDecoder(double scale);
  ~MVImageDecoder() override;

  // Takes the whole data of the file again (at least as long as before).
  // False after the final update, for shorter data, or for data of another
  // type than the one fixed (that data is still kept).
  bool updateData(const os::Data& data, bool final);
  // A new frame object, or nullptr (index out of range, a frame past 0
  // before the data is final, a picture that cannot be made).
  std::shared_ptr<MVImageFrame> frameAtIndex(std::size_t index, bool decodeForDisplay);
  // The stored duration, 0 out of range. Takes only the frames lock.
  double frameDurationAtIndex(std::size_t index);
  // The ImageSource properties of a frame / of the file; nil without
  // source (animated PNG) or out of range.
  os::Value framePropertiesAtIndex(std::size_t index);
  os::Value imageProperties();

  os::Data data();
  MVImageFormat type();
  double scale() const { return scale_; }
  std::size_t frameCount();
  std::size_t loopCount();  // 0 = forever
  std::size_t width();      // canvas, pixels
  std::size_t height();
  bool isFinalized();

  std::string className() const override { return "MVImageDecoder"; }

 private:
  using FrameList = std::vector<std::shared_ptr<_MVImageDecoderFrame>>;
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  bool _updateData(const os::Data& data, bool final);
  std::shared_ptr<MVImageFrame> _frameAtIndex(std::size_t index, bool decodeForDisplay);
  void _updateSource();
  void _updateSourceWebP();
  void _updateSourceAPNG();
  void _updateSourceImageIO();
  os::graphics::BitmapPtr _newUnblendedImageAtIndex(std::size_t index, bool extendToCanvas,
                                                    bool* decoded);
  os::graphics::BitmapPtr _newImageFromAPNGFrame(std::size_t index);
  bool _createBlendContextIfNeeded();
  void _blendImageWithFrame(const _MVImageDecoderFrame& frame);
  os::graphics::BitmapPtr _newBlendedImageWithFrame(const _MVImageDecoderFrame& frame);
  void _drawFrame(const _MVImageDecoderFrame& frame, const os::graphics::BitmapPtr& picture);
  std::shared_ptr<const FrameList> framesSnapshot();
  void publishFrames(std::shared_ptr<const FrameList> frames);

  std::recursive_mutex lock_;
  bool sourceTypeDetected_ = false;
  std::shared_ptr<os::graphics::ImageSource> source_;
  MVAPNGInfoPtr apngSource_;
  // Frame 0's picture when it is the default image, decoded whole at the
  // canvas's size by the source that read the file (kept, not decoded twice).
  os::graphics::BitmapPtr apngDefaultImage_;
  os::graphics::ImageOrientation orientation_ = os::graphics::ImageOrientation::Up;
  std::mutex framesLock_;
  std::shared_ptr<const FrameList> frames_;
  bool needBlend_ = false;
  std::size_t blendFrameIndex_ = kNotFound;
  std::shared_ptr<os::graphics::Context> blendCanvas_;

  bool finalized_ = false;
  // The file as last given, never changed once held: the image source reads
  // it in place (shared, not copied), and so do the animation's frames.
  std::shared_ptr<const os::Data> data_ = std::make_shared<const os::Data>();
  MVImageFormat type_ = MVImageFormatUndefined;
  double scale_ = 1;
  std::size_t frameCount_ = 0;
  std::size_t loopCount_ = 0;
  std::size_t width_ = 0;
  std::size_t height_ = 0;
};

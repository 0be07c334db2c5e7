// The image sequences of the animated-image refresh controls (the gif
// header and both gif footers share this): the image view, the images and
// the duration of one pass per state, playing a state's images and picking
// the idle frame by pull. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "os/graphics/Image.h"
#include "os/ui/ImageView.h"
#include "platform/ui/refresh/MVRefreshConst.h"

class MVRefreshGifImages {
 public:
  using Images = std::vector<os::graphics::ImagePtr>;
  // Seconds per image when no duration is given.
  static constexpr double kSecondsPerImage = 0.1;
  // Gap between the images and the text in the gif controls.
  static constexpr double kLabelLeftInset = 20.0;

  // The image view, made on first access and added to the control.
  std::shared_ptr<os::ui::ImageView> gifView(os::ui::View& control);
  std::map<MVRefreshState, Images>& stateImages() { return stateImages_; }
  std::map<MVRefreshState, double>& stateDurations() { return stateDurations_; }

  // Stores the images and the duration of the state; the control grows to
  // the first image's height when that is taller. An empty list is ignored.
  void setImages(os::ui::View& control, Images images, double duration, MVRefreshState state);
  // Stops any animation; one image shows still, several play for the
  // state's duration. Nothing happens without images for the state.
  void play(os::ui::View& control, MVRefreshState state);
  bool hasImages(MVRefreshState state) const;
  // The idle frame for a pull: index floor(count * percent), from 0 to the
  // last image.
  void showIdleFrame(os::ui::View& control, double percent);
  // The image view takes the control's bounds; without text the image is
  // centred, else drawn against the right edge, ending labelLeftInset left
  // of the centred text of that width.
  void place(os::ui::View& control, bool showsText, double textWidth, double labelLeftInset);

 private:
  std::shared_ptr<os::ui::ImageView> gifView_;
  std::map<MVRefreshState, Images> stateImages_;
  std::map<MVRefreshState, double> stateDurations_;
};

// MVRefreshGifHeader: a state header that shows an image sequence per state
// instead of an arrow and a spinner; the idle frame follows the pull.
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/refresh/MVRefreshGifImages.h"
#include "platform/ui/refresh/MVRefreshStateHeader.h"

class MVRefreshGifHeader : public MVRefreshStateHeader {
 public:
  using Images = MVRefreshGifImages::Images;
  explicit MVRefreshGifHeader(Passkey key) : MVRefreshStateHeader(key) {}
  MV_REFRESH_HEADER_FACTORIES(MVRefreshGifHeader)

  std::shared_ptr<os::ui::ImageView> gifView() { return gif_.gifView(*this); }
  std::map<MVRefreshState, Images>& stateImages() { return gif_.stateImages(); }
  std::map<MVRefreshState, double>& stateDurations() { return gif_.stateDurations(); }
  // An empty list is ignored; the control grows to a taller first image.
  void setImages(Images images, double duration, MVRefreshState state) {
    gif_.setImages(*this, std::move(images), duration, state);
  }
  // 0.1 s per image.
  void setImages(Images images, MVRefreshState state) {
    const double duration =
        static_cast<double>(images.size()) * MVRefreshGifImages::kSecondsPerImage;
    setImages(std::move(images), duration, state);
  }
  void setPullingPercent(double pullingPercent) override;
  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshGifHeader"; }

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  MVRefreshGifImages gif_;
};

// MVRefreshAutoGifFooter: an auto-loading state footer that plays its
// refreshing images while loading and hides its image view otherwise.
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/refresh/MVRefreshAutoStateFooter.h"
#include "platform/ui/refresh/MVRefreshGifImages.h"

class MVRefreshAutoGifFooter : public MVRefreshAutoStateFooter {
 public:
  using Images = MVRefreshGifImages::Images;
  explicit MVRefreshAutoGifFooter(Passkey key) : MVRefreshAutoStateFooter(key) {}
  MV_REFRESH_FOOTER_FACTORIES(MVRefreshAutoGifFooter)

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
  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshAutoGifFooter"; }

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  MVRefreshGifImages gif_;
};

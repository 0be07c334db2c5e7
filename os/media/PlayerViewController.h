// PlayerViewController (AVPlayerViewController): shows a player's picture.
// Headless, nothing is decoded: the view is black, and the controller keeps
// the player, the video gravity and whether playback controls show (none
// are drawn either way).
#pragma once

#include <memory>
#include <string>

#include "os/media/Player.h"
#include "os/ui/ViewController.h"

namespace os::media {

inline constexpr const char* kLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* kLayerVideoGravityResizeAspectFill =
    "AVLayerVideoGravityResizeAspectFill";
inline constexpr const char* kLayerVideoGravityResize = "AVLayerVideoGravityResize";

class PlayerViewController : public os::ui::ViewController {
 public:
  PlayerViewController() = default;

  const PlayerPtr& player() const { return player_; }
  void setPlayer(PlayerPtr player) { player_ = std::move(player); }
  // ResizeAspect until set.
  const std::string& videoGravity() const { return videoGravity_; }
  void setVideoGravity(std::string gravity) { videoGravity_ = std::move(gravity); }
  bool showsPlaybackControls() const { return showsPlaybackControls_; }
  void setShowsPlaybackControls(bool shows) { showsPlaybackControls_ = shows; }

  // A black view of the main screen's size.
  void loadView() override;
  std::string className() const override { return "AVPlayerViewController"; }

 private:
  PlayerPtr player_;
  std::string videoGravity_ = kLayerVideoGravityResizeAspect;
  bool showsPlaybackControls_ = true;
};

}  // namespace os::media

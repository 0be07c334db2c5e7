// The HUD in every mode, with label, details and button, on a blur and on a
// solid bezel, drawn to PNG (under $GH_BINARY_DIR/snapshots/hud, else the
// test temporary folder) so it can be looked at; a few pixels are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "os/graphics/Bitmap.h"
#include "os/ui/Snapshot.h"
#include "platform/ui/hud/MVProgressHUD.h"

using os::ui::Color;
using os::ui::Rect;

namespace {

std::string snapshotFolder() {
  const char* binary = std::getenv("GH_BINARY_DIR");
  std::filesystem::path folder =
      binary ? std::filesystem::path(binary) / "snapshots" / "hud"
             : std::filesystem::path(::testing::TempDir()) / "hud-snapshots";
  std::filesystem::create_directories(folder);
  return folder.string();
}

std::array<std::uint8_t, 4> pixel(const os::graphics::Bitmap& bitmap, double x, double y) {
  std::array<std::uint8_t, 4> rgba{};
  bitmap.pixelRGBA(static_cast<std::size_t>(x), static_cast<std::size_t>(y), rgba.data());
  return rgba;
}

TEST(MVProgressHUDSnapshotTest, EveryModeOnBlurAndSolid) {
  const MVProgressHUDMode modes[] = {MVProgressHUDModeSpinner,     MVProgressHUDModeRoundProgress,
                                     MVProgressHUDModeBarProgress, MVProgressHUDModeAnnularProgress,
                                     MVProgressHUDModeCustom,      MVProgressHUDModeTextOnly};
  const std::string folder = snapshotFolder();
  for (bool solid : {false, true}) {
    for (MVProgressHUDMode mode : modes) {
      auto host = std::make_shared<os::ui::View>(Rect(0, 0, 240, 320));
      host->setBackgroundColor(Color::colorWithRed(0.2, 0.5, 0.8, 1));
      auto hud = MVProgressHUD::showHUDAddedTo(host, false);
      hud->setMode(mode);
      if (mode == MVProgressHUDModeCustom) {
        auto custom = std::make_shared<os::ui::View>(Rect(0, 0, 30, 30));
        custom->setBackgroundColor(Color::redColor());
        hud->setCustomView(custom);
      }
      hud->setProgress(0.6f);
      hud->label()->setText("加载中");
      hud->detailsLabel()->setText("请稍候，正在处理");
      hud->button()->setTitle("取消", os::ui::kControlStateNormal);
      hud->button()->addTarget(
          nullptr, [](os::ui::Control&, const os::ui::Event*) {},
          os::ui::kControlEventTouchUpInside);
      if (solid) {
        hud->bezelView()->setStyle(MVProgressHUDBackgroundStyleSolid);
        hud->bezelView()->setColor(Color::colorWithWhite(0.9, 1));
      }
      hud->backgroundView()->setColor(Color::colorWithWhite(0, 0.3));
      hud->layoutIfNeeded();
      hud->layoutSubviews();
      const std::string path =
          folder + "/hud-mode" + std::to_string(mode) + (solid ? "-solid" : "-blur") + ".png";
      ASSERT_TRUE(os::ui::snapshot(host, path, 1)) << path;
      auto image = os::ui::snapshotImage(*host, 1);
      auto bitmap = image->uprightBitmap();
      // The corner shows the host dimmed by the background view (0.3 black).
      const auto corner = pixel(*bitmap, 2, 2);
      EXPECT_NEAR(corner[2], 0.8 * 255 * 0.7, 3) << path;
      // The bezel's centre column above the texts is the bezel, not the host.
      const Rect bezel = hud->bezelView()->frame();
      const auto inside =
          pixel(*bitmap, bezel.origin.x + 3, bezel.origin.y + bezel.size.height / 2);
      if (solid) {
        EXPECT_NEAR(inside[0], 0.9 * 255, 3) << path;
      }
      EXPECT_NE(inside, corner) << path;
    }
  }
}

}  // namespace

// APayH5WapViewToolbar: the bottom toolbar of the H5 cashier page: a
// background image and two buttons, shut down at (20, 11) and refresh 42
// points from the right edge, each 22 × 22, with their normal and
// highlighted images from the SDK bundle folder ("bar", "shutdown",
// "shutdown_click", "refresh", "refresh_click"; a missing image leaves its
// place empty). A tap runs the button's block. Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/View.h"

class APayH5WapViewToolbar : public os::ui::View {
 public:
  using Block = std::function<void()>;

  static constexpr double kButtonSide = 22;
  static constexpr double kButtonTop = 11;
  static constexpr double kShutDownX = 20;
  static constexpr double kRefreshFromRight = 42;

  // initWithFrame:bundleName: (make: the views are added once the toolbar
  // is owned).
  APayH5WapViewToolbar(const os::ui::Rect& frame, std::string bundleName);
  static std::shared_ptr<APayH5WapViewToolbar> make(const os::ui::Rect& frame,
                                                    std::string bundleName);

  void shutDown();
  void refresh();
  // setShutDown:refresh:
  void setShutDown(Block shutDown, Block refresh);
  void layoutSubviews() override;
  // imageNamed:inBundle: the named image "<folder>/<name>", or nullptr.
  static os::ui::ImagePtr imageNamed(std::string_view name, std::string_view bundleName);

  const Block& shutDownBlock() const { return shutDownBlock_; }
  void setShutDownBlock(Block block) { shutDownBlock_ = std::move(block); }
  const Block& refreshBlock() const { return refreshBlock_; }
  void setRefreshBlock(Block block) { refreshBlock_ = std::move(block); }
  const std::shared_ptr<os::ui::ImageView>& bgImageView() const { return bgImageView_; }
  const std::shared_ptr<os::ui::Button>& refreshButton() const { return refreshButton_; }
  const std::shared_ptr<os::ui::Button>& shutDownButton() const { return shutDownButton_; }

  std::string className() const override { return "APayH5WapViewToolbar"; }

 private:
  void addParts();
  std::shared_ptr<os::ui::Button> makeButton(os::ui::Rect frame, std::string_view normal,
                                             std::string_view highlighted);

  std::string bundleName_;
  Block shutDownBlock_;
  Block refreshBlock_;
  std::shared_ptr<os::ui::ImageView> bgImageView_;
  std::shared_ptr<os::ui::Button> refreshButton_;
  std::shared_ptr<os::ui::Button> shutDownButton_;
};

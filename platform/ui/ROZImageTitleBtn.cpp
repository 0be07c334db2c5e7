/*
 * Moves a loaded button's image above its title through edge insets, after a forced layout that
 * brings the image view's frame up to date.
 */
#include "platform/ui/ROZImageTitleBtn.h"

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

void ROZImageTitleBtn::awakeFromNib() {
  layoutIfNeeded();
  const os::ui::Size image = imageView()->frame().size;
  const os::ui::Size title = titleLabel()->intrinsicContentSize();
  setTitleEdgeInsets(os::ui::EdgeInsets{0, -image.width, -kSpacing - image.height, 0});
  setImageEdgeInsets(os::ui::EdgeInsets{-kSpacing - title.height, 0, 0, -title.width});
}

/*
 * Computes title and image insets from the current sizes of a button's image and title, then sets
 * both. It does not lay the button out or watch it, so a changed image or title needs another
 * call.
 */
#include "os/ui/SystemVersion.h"
#include "platform/ui/UIButton+MVImageTitleSpacing.h"

void layoutButtonWithEdgeInsetsStyle(os::ui::Button& button, MVButtonEdgeInsetsStyle style,
                                     double imageTitleSpace) {
  const os::ui::Size image = button.imageView()->frame().size;
  const double iw = image.width;
  const double ih = image.height;
  const os::ui::Size label = os::ui::systemVersionAtLeast("8.0")
                                 ? button.titleLabel()->intrinsicContentSize()
                                 : button.titleLabel()->frame().size;
  const double lw = label.width;
  const double lh = label.height;
  const double s = imageTitleSpace / 2;
  os::ui::EdgeInsets title;  // (top, left, bottom, right)
  os::ui::EdgeInsets imageInsets;
  switch (style) {
    case MVButtonEdgeInsetsStyleTop:
      title = {0, -iw, -ih - s, 0};
      imageInsets = {-lh - s, 0, 0, -lw};
      break;
    case MVButtonEdgeInsetsStyleLeft:
      // Opposite values on the two sides shift the content without resizing it: with a space of 4,
      // s is 2, the title moves 2 points right and the image 2 points left.
      title = {0, s, 0, -s};
      imageInsets = {0, -s, 0, s};
      break;
    case MVButtonEdgeInsetsStyleBottom:
      title = {-ih - s, -iw, 0, 0};
      imageInsets = {0, 0, -lh - s, -lw};
      break;
    case MVButtonEdgeInsetsStyleRight:
      title = {0, -iw - s, 0, iw + s};
      imageInsets = {0, lw + s, 0, -lw - s};
      break;
    default:
      break;
  }
  // Both setters run for an unknown style too, so insets set earlier do not survive it.
  button.setTitleEdgeInsets(title);
  button.setImageEdgeInsets(imageInsets);
}

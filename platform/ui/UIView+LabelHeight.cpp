/*
 * Measures wrapped text by laying it out in a temporary label that is not put into a view tree.
 */
#include "os/ui/Label.h"
#include "platform/ui/UIView+LabelHeight.h"

double UIView_LabelHeight::getLabelHeightByWidth(double width, const std::string& title,
                                                 const os::text::FontPtr& font) {
  auto label = std::make_shared<os::ui::Label>(os::ui::Rect(0, 0, width, 0));
  label->setText(title);
  // Without a font the label keeps its default one.
  if (font) label->setFont(font);
  // Zero means no line limit.
  label->setNumberOfLines(0);
  label->sizeToFit();
  return label->frame().size.height;
}

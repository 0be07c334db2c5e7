#include "platform/ui/ROZMessage.h"

#include <cfloat>
#include <string>

#include "os/base/DisplayText.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"
#include "os/ui/Label.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/UIView+Extension.h"

namespace {

// A toast shows a server's message as every screen shows a server text: cut,
// so a message of any length is measured and laid out in bounded time.
std::string textOf(const os::Value& text) { return os::displayText(text); }

}  // namespace

os::ui::ViewPtr ROZMessage::showMessage(const os::Value& text, const os::ui::ViewPtr& superView) {
  if (text.isNil() || !superView) return nullptr;
  auto box = std::make_shared<os::ui::View>();
  box->setBackgroundColor(os::ui::Color::blackColor());
  box->setAlpha(1);
  box->layer()->setCornerRadius(5);
  box->setClipsToBounds(true);
  superView->addSubview(box);

  auto font = os::text::Font::boldSystemFontOfSize(kFontSize);
  auto label = std::make_shared<os::ui::Label>();
  const double w = getWidthWithText(text, font->lineHeight(), kFontSize);
  const double maxWidth = width(*superView) - 40;
  double labelWidth = w;
  if (w > maxWidth) {
    labelWidth = maxWidth;
    label->setNumberOfLines(kMaxLines);
  }
  label->setFrame(os::ui::Rect(10, 10, labelWidth, font->lineHeight()));
  label->setText(textOf(text));
  label->setTextColor(os::ui::Color::whiteColor());
  label->setTextAlignment(os::ui::TextAlignment::Center);
  label->setBackgroundColor(os::ui::Color::clearColor());
  label->setFont(font);
  label->sizeToFit();
  box->addSubview(label);

  const double labelW = width(*label);
  const double labelH = height(*label);
  box->setFrame(os::ui::Rect((width(*superView) - labelW - 20) * 0.5,
                             (height(*superView) - labelH - 20) / 3 * 2, labelW + 20, labelH + 20));

  // The superview keeps the box; the animation (held by the box's layer)
  // holds it weakly, so a box taken away early is not kept alive by it.
  std::weak_ptr<os::ui::View> weak = box;
  os::ui::View::animateWithDuration(
      kFadeDuration, kFadeDelay, os::ui::kAnimationOptionAllowUserInteraction,
      [weak] {
        if (auto b = weak.lock()) b->setAlpha(0);
      },
      [weak](bool) {
        if (auto b = weak.lock()) b->removeFromSuperview();
      });
  return box;
}

os::ui::ViewPtr ROZMessage::showMessage(const os::Value& text) {
  return showMessage(text, ROZWindowManager::topWindow());
}

double ROZMessage::getWidthWithText(const os::Value& text, double height, double fontSize) {
  std::string measured = text.isNil() ? std::string() : textOf(text);
  if (measured.empty()) measured = "无";
  if (fontSize <= 0) fontSize = 13;
  if (height < 0) height = 0;
  os::text::Attributes attributes{
      {os::text::kFontAttributeName, os::text::Font::systemFontOfSize(fontSize)}};
  return os::text::boundingRectWithSize(measured, os::graphics::Size{FLT_MAX, height},
                                        os::text::kStringDrawingUsesLineFragmentOrigin, attributes)
      .size.width;
}

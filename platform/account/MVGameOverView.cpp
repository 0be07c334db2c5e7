/*
 * Builds the stop screen's view tree from the outside in: dimmed backdrop, box, then the two
 * labels. Positions are worked out once in make(), and nothing here moves the box if the frame
 * changes later.
 */
#include "platform/account/MVGameOverView.h"

#include <memory>

#include "os/text/Font.h"
#include "os/ui/Label.h"

MVGameOverView::MVGameOverView(const os::ui::Rect& frame) : View(frame) {
  setBackgroundColor(os::ui::Color::colorWithWhite(0, 0.2));
}

std::shared_ptr<MVGameOverView> MVGameOverView::make(const os::ui::Rect& frame) {
  auto view = std::make_shared<MVGameOverView>(frame);
  auto box = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, 300, 300));
  // Only the frame's size counts, as the box lies in the view's own coordinates: in a 400 x 800
  // frame it spans x 50 to 350 and y 250 to 550.
  box->setCenter(os::ui::Point{frame.size.width / 2, frame.size.height / 2});
  box->setBackgroundColor(os::ui::Color::whiteColor());
  box->layer()->setCornerRadius(8);
  box->setClipsToBounds(true);
  view->addSubview(box);

  auto title = std::make_shared<os::ui::Label>();
  title->setText(kTitle);
  title->setFont(os::text::Font::systemFontOfSize(18));
  title->setTextColor(os::ui::Color::blackColor());
  // Text and font must be set before this, as the fitted width centres the title: 100 wide, it
  // starts at x = 150 - 50 = 100.
  title->sizeToFit();
  os::ui::Rect titleFrame = title->frame();
  titleFrame.origin = os::ui::Point{150 - titleFrame.size.width / 2, 15};
  title->setFrame(titleFrame);
  box->addSubview(title);

  auto message = std::make_shared<os::ui::Label>(os::ui::Rect(25, 100, 250, 100));
  message->setNumberOfLines(0);
  message->setTextAlignment(os::ui::TextAlignment::Center);
  message->setTextColor(os::ui::Color::redColor());
  message->setFont(os::text::Font::systemFontOfSize(16));
  message->setText(kMessage);
  box->addSubview(message);
  return view;
}

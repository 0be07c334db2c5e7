// MVTab: a horizontal strip of equally wide text buttons inside a thin
// border, with thin lines between them; one button is marked as selected by
// its own background and title colours. A tap marks the tapped button and
// tells the delegate its number; setTabStateIndex moves the mark quietly.
//
// The button of item i has tag 1000 + i; the separators have no tag. The
// strip is made only with the line width and colour (there is no plain
// initialiser). The delegate is held weakly. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/ui/Button.h"
#include "os/ui/View.h"

class MVTab;

class MVTabDelegate {
 public:
  virtual ~MVTabDelegate() = default;
  virtual void tab_didSelectedItemNumber(MVTab& tab, long itemNumber) = 0;
};

class MVTab : public os::ui::View {
 public:
  static constexpr long kFirstItemTag = 1000;

  // Clips to bounds; the layer border takes the line width and colour.
  MVTab(const os::ui::Rect& frame, double lineWidth, os::ui::Color lineColor);

  // Keeps the colours and builds one button per title (u = width / n wide)
  // and n - 1 separators. Called once, after the frame is set. A selected
  // number outside 0 ... n - 1 leaves every button in the normal colours.
  void setItemsWithTitle(const std::vector<std::string>& titles, os::ui::Color normalItemColor,
                         os::ui::Color selectItemColor, os::ui::Color normalTitleColor,
                         os::ui::Color selectTitleColor, double titleTextSize,
                         long selectItemNumber);
  // The buttons' action: marks the button and tells the delegate.
  void clickedButton(os::ui::Button& button);
  // Marks the item without telling the delegate; a number beyond the last
  // item marks none.
  void setTabStateIndex(unsigned long index);

  std::shared_ptr<MVTabDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MVTabDelegate>& d) { delegate_ = d; }

  double lineWidth() const { return lineWidth_; }
  const os::ui::Color& lineColor() const { return lineColor_; }

  std::string className() const override { return "MVTab"; }

 private:
  // The tag of the marked button, or -1 for none.
  void markTag(long tag);

  double lineWidth_;
  os::ui::Color lineColor_;
  os::ui::Color normalItemColor_;
  os::ui::Color selectItemColor_;
  os::ui::Color normalTitleColor_;
  os::ui::Color selectTitleColor_;
  std::weak_ptr<MVTabDelegate> delegate_;
};

// PageControl (UIPageControl): a row of dots; a tap on the left or right half
// moves one page back or forward and sends value-changed.
#pragma once

#include <optional>

#include "os/ui/Control.h"

namespace os::ui {

// Setting the page from code sends no event; value-changed comes only from a touch that moved the
// page.
class PageControl : public Control {
 public:
  explicit PageControl(const Rect& frame = Rect());

  long numberOfPages() const { return numberOfPages_; }
  // A negative count is stored as 0, and the current page is brought back into the new range.
  void setNumberOfPages(long n);
  // Kept within 0 ... numberOfPages - 1.
  long currentPage() const { return currentPage_; }
  void setCurrentPage(long page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool b) { hidesForSinglePage_ = b; }
  // With no tint set, drawing falls back to white at 0.3 alpha for the other pages and to plain
  // white for the current one.
  const std::optional<Color>& pageIndicatorTintColor() const { return pageTint_; }
  void setPageIndicatorTintColor(std::optional<Color> c) { pageTint_ = std::move(c); }
  const std::optional<Color>& currentPageIndicatorTintColor() const { return currentTint_; }
  void setCurrentPageIndicatorTintColor(std::optional<Color> c) { currentTint_ = std::move(c); }
  Size sizeForNumberOfPages(long pages) const;

  void endTrackingWithTouch(Touch* touch, const Event* event) override;
  // The offered size is ignored: the result depends only on the number of pages.
  Size sizeThatFits(Size) const override { return sizeForNumberOfPages(numberOfPages_); }
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  std::string className() const override { return "UIPageControl"; }

 private:
  // With no pages nothing is drawn and the current page stays 0.
  long numberOfPages_ = 0;
  long currentPage_ = 0;
  bool hidesForSinglePage_ = false;
  std::optional<Color> pageTint_;
  std::optional<Color> currentTint_;
};

}  // namespace os::ui

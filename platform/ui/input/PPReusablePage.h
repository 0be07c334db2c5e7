// PPReusablePage: what a page of PPQueuingScrollView answers. Pages are
// views that also implement this interface; the scroll view keeps the pages
// that leave it in a pool by reuse identifier and gives them out again after
// prepareForReuse.
#pragma once

#include <string>

class PPReusablePage {
 public:
  virtual ~PPReusablePage() = default;

  // Called when the page is taken from the pool for another use.
  virtual void prepareForReuse() = 0;
  // "" is no identifier: such a page is never pooled.
  virtual const std::string& reuseIdentifier() const = 0;
  virtual void setReuseIdentifier(std::string identifier) = 0;
  // A nonreusable page is never pooled.
  virtual bool nonreusable() const = 0;
  virtual void setNonreusable(bool nonreusable) = 0;
  // Set by the scroll view when the page becomes or stops being the page
  // most in view.
  virtual bool focused() const = 0;
  virtual void setFocused(bool focused) = 0;
  // Optional.
  virtual void didBecomeFocusPage() {}
  virtual void didResignFocusPage() {}
};

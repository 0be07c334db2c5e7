// CollectionViewCell (UICollectionViewCell): one item of a collection
// view. Its content goes into contentView; reused cells keep what they
// showed until configured again (prepareForReuse clears only the selection
// and highlight).
#pragma once

#include <memory>
#include <string>

#include "os/ui/View.h"

namespace os::ui {

class CollectionViewCell : public View {
 public:
  explicit CollectionViewCell(const Rect& frame = Rect());

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
  const ViewPtr& contentView() const;
  const ViewPtr& backgroundView() const { return backgroundView_; }
  void setBackgroundView(ViewPtr v);
  const ViewPtr& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(ViewPtr v);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  virtual void prepareForReuse();

  void layoutSubviews() override;
  void didMoveToSuperview() override;
  std::string className() const override { return "UICollectionViewCell"; }

 private:
  void attachContentView() const;
  std::string reuseIdentifier_;
  ViewPtr contentView_;
  ViewPtr backgroundView_;
  ViewPtr selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

}  // namespace os::ui

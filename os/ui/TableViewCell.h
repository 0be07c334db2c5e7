// TableViewCell (UITableViewCell): one row of a table view. Subviews that
// show the row's content go into contentView; the default styles lay out a
// text label, a detail label and an image view there. A cell dequeued for
// reuse keeps whatever it showed until the code configures it again
// (prepareForReuse only clears the selection and highlight).
#pragma once

#include <memory>
#include <string>

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

namespace os::ui {

// UITableViewCellStyle.
enum class TableViewCellStyle : int { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
// UITableViewCellSelectionStyle.
enum class TableViewCellSelectionStyle : int { None = 0, Blue = 1, Gray = 2, Default = 3 };
// UITableViewCellAccessoryType.
enum class TableViewCellAccessoryType : int {
  None = 0,
  DisclosureIndicator = 1,
  DetailDisclosureButton = 2,
  Checkmark = 3,
  DetailButton = 4,
};
// UITableViewCellSeparatorStyle.
enum class TableViewCellSeparatorStyle : int { None = 0, SingleLine = 1, SingleLineEtched = 2 };

// The view holding a cell's content ("UITableViewCellContentView").
class TableViewCellContentView : public View {
 public:
  using View::View;
  std::string className() const override { return "UITableViewCellContentView"; }
};

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                         std::string reuseIdentifier = "");
  // initWithFrame: (the default style, no identifier).
  explicit TableViewCell(const Rect& frame);

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Set by the table for cells made from a registration.
  void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }

  const ViewPtr& contentView() const;
  // Made on first use and added to the content view.
  std::shared_ptr<Label> textLabel();
  // nullptr for the default style.
  std::shared_ptr<Label> detailTextLabel();
  std::shared_ptr<ImageView> imageView();

  const ViewPtr& backgroundView() const { return backgroundView_; }
  void setBackgroundView(ViewPtr view);
  const ViewPtr& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(ViewPtr view);

  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType t);
  const ViewPtr& accessoryView() const { return accessoryView_; }
  void setAccessoryView(ViewPtr view);
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(EdgeInsets i) { separatorInset_ = i; }
  long indentationLevel() const { return indentationLevel_; }
  void setIndentationLevel(long l) { indentationLevel_ = l; }

  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { setSelected(selected, false); }
  virtual void setSelected(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
  virtual void setHighlighted(bool highlighted, bool animated);

  // Called when the table hands the cell out again.
  virtual void prepareForReuse();

  // The height the cell wants at a width (automatic row heights): the
  // default styles' labels and the bottom of the content view's other
  // subviews, at least 44.
  Size sizeThatFits(Size size) const override;
  virtual Size systemLayoutSizeFittingSize(Size target) const { return sizeThatFits(target); }

  void layoutSubviews() override;
  void didMoveToSuperview() override;
  std::string className() const override { return "UITableViewCell"; }

 private:
  void init();
  // Puts the content view into the cell once the cell has its shared owner,
  // above the background views and below every other subview.
  void attachContentView() const;
  double accessoryWidth() const;

  TableViewCellStyle style_ = TableViewCellStyle::Default;
  std::string reuseIdentifier_;
  ViewPtr contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  ViewPtr backgroundView_;
  ViewPtr selectedBackgroundView_;
  ViewPtr accessoryView_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  EdgeInsets separatorInset_{0, 15, 0, 0};
  long indentationLevel_ = 0;
  bool selected_ = false;
  bool highlighted_ = false;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}  // namespace os::ui

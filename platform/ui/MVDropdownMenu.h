// MVDropdownMenu: a title button with an arrow that unfolds a list of options
// below itself, over everything else in the key window, and folds it away
// when an option is chosen or the player taps outside the list.
//
// Phases of one opening (the state is isOpened_; the title button's selected
// flag follows at the start of each animation):
//   closed   the float view (title button + 0-high list) sits in the menu;
//            layout passes place the views from the menu's size.
//   unfold   showDropDown: the float view moves onto the cover (a clear view
//            over the whole key window, made on first read of coverView(),
//            whose tap folds the menu unless the touch is on an option row,
//            "UITableViewCellContentView"), the heights are collected from
//            the data source into cellHeights_, and float view, list and
//            arrow animate over animateTime. Layout passes leave the views
//            alone from here ...
//   fold     hideDropDown: float view and arrow animate back; at the end the
//            list is 0 high again, the float view goes back into the menu,
//            the cover leaves the window, isOpened_ is false: ... to here.
// One opening and choice gives will show, did show, did select, will hide,
// did hide.
//
// Rows ("MenuOptionListCell") carry a label (tag 999), an icon (tag 888) and
// a 0.5 pt line along their top edge; the option look (optionFont ...) is
// read only when a row is made, so reused rows keep the look of their making.
// Rows use the heights collected at unfold; a row beyond those (the count
// grew through reloadOptionsData while open) asks the data source.
//
// Data source and delegate are held weakly. Main thread only. Registered
// with os/runtime as "MVDropdownMenu".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/text/Font.h"
#include "os/ui/Button.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/ImageView.h"
#include "os/ui/TableView.h"
#include "os/ui/Window.h"

class MVDropdownMenu;

// MVDropdownMenuDataSource: the options.
class MVDropdownMenuDataSource {
 public:
  virtual ~MVDropdownMenuDataSource() = default;
  virtual unsigned long numberOfOptionsInDropdownMenu(MVDropdownMenu& menu) = 0;
  virtual double dropdownMenu_heightForOptionAtIndex(MVDropdownMenu& menu, unsigned long index) = 0;
  virtual std::string dropdownMenu_titleForOptionAtIndex(MVDropdownMenu& menu,
                                                         unsigned long index) = 0;
  // Optional: nullopt means the data source does not answer icons (the row's
  // icon is left as it is); a value (possibly no image) is set on the icon.
  virtual std::optional<os::ui::ImagePtr> dropdownMenu_iconForOptionAtIndex(MVDropdownMenu&,
                                                                            unsigned long) {
    return std::nullopt;
  }
};

// MVDropdownMenuDelegate: every operation optional.
class MVDropdownMenuDelegate {
 public:
  virtual ~MVDropdownMenuDelegate() = default;
  virtual void dropdownMenuWillShow(MVDropdownMenu&) {}
  virtual void dropdownMenuDidShow(MVDropdownMenu&) {}
  virtual void dropdownMenuWillHidden(MVDropdownMenu&) {}
  virtual void dropdownMenuDidHidden(MVDropdownMenu&) {}
  virtual void dropdownMenu_didSelectOptionAtIndex(MVDropdownMenu&, unsigned long /*index*/,
                                                   const std::string& /*optionTitle*/) {}
};

class MVDropdownMenu : public os::ui::View,
                       public os::ui::TableViewDataSource,
                       public os::ui::TableViewDelegate,
                       public os::ui::GestureRecognizerDelegate {
 public:
  static constexpr const char* kCellIdentifier = "MenuOptionListCell";
  static constexpr long kOptionLabelTag = 999;
  static constexpr long kOptionIconTag = 888;
  static constexpr double kOptionLineHeight = 0.5;
  // The arrow's gap to the right edge when rotateIconRight is 0.
  static constexpr double kDefaultRotateIconRight = 7.5;

  // The views are made on first need once the menu has its shared owner
  // (a frame set, a layout pass, a view asked for, an opening); make() makes
  // them at once.
  explicit MVDropdownMenu(const os::ui::Rect& frame = os::ui::Rect());
  static std::shared_ptr<MVDropdownMenu> make(const os::ui::Rect& frame = os::ui::Rect());
  // A menu that goes away while open takes its cover out of the window (the
  // cover would otherwise swallow every touch of the key window).
  ~MVDropdownMenu() override;

  // --- data source and delegate (weak) ----------------------------------------
  std::shared_ptr<MVDropdownMenuDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<MVDropdownMenuDataSource>& d) { dataSource_ = d; }
  std::shared_ptr<MVDropdownMenuDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MVDropdownMenuDelegate>& d) { delegate_ = d; }

  // --- title button (written through to the views at once) --------------------
  // The getters answer the stored values ("Please Select", ...) until a
  // caller sets them; the menu never applies the initial ones itself.
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const os::ui::Color& titleBgColor() const { return titleBgColor_; }
  void setTitleBgColor(os::ui::Color color);
  const os::text::FontPtr& titleFont() const { return titleFont_; }
  void setTitleFont(os::text::FontPtr font);
  const os::ui::Color& titleColor() const { return titleColor_; }
  void setTitleColor(os::ui::Color color);
  // 0 left, 1 centre, 2 right; another value is stored and changes nothing.
  long titleAlignment() const { return titleAlignment_; }
  void setTitleAlignment(long alignment);
  os::ui::EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
  void setTitleEdgeInsets(os::ui::EdgeInsets insets);

  // --- arrow ----------------------------------------------------------------------
  const os::ui::ImagePtr& rotateIcon() const { return rotateIcon_; }
  void setRotateIcon(os::ui::ImagePtr image);
  os::ui::Size rotateIconSize() const { return rotateIconSize_; }
  // Stores the size and re-places the arrow at once.
  void setRotateIconSize(os::ui::Size size);
  double rotateIconRight() const { return rotateIconRight_; }
  // Takes effect at the next layout or frame change (0 means 7.5).
  void setRotateIconRight(double right) { rotateIconRight_ = right; }

  // --- option look: read when a row is made ----------------------------------------
  os::ui::Color optionBgColor = os::ui::Color::colorWithRed(64 / 255.0, 151 / 255.0, 1.0, 0.5);
  os::text::FontPtr optionFont = os::text::Font::systemFontOfSize(13);
  os::ui::Color optionTextColor = os::ui::Color::blackColor();
  os::text::TextAlignment optionTextAlignment = os::text::TextAlignment::Center;
  int optionNumberOfLines = 0;
  os::ui::Color optionLineColor = os::ui::Color::whiteColor();
  // The icon's size; also the room kept free right of the option text.
  os::ui::Size optionIconSize{0, 0};
  double animateTime = 0.25;

  // --- views ------------------------------------------------------------------------
  std::shared_ptr<os::ui::Button> mainBtn();
  std::shared_ptr<os::ui::ImageView> arrowMark();
  std::shared_ptr<os::ui::TableView> optionsList();
  os::ui::ViewPtr floatView();
  // The cover while open. Reading it makes one when there is none (a clear
  // view over the key window, added to it at once); nullptr without a key
  // window.
  os::ui::ViewPtr coverView();
  bool isOpened() const { return isOpened_; }

  // --- operations --------------------------------------------------------------------
  void showDropDown();
  void hideDropDown();
  // Reloads the list; rows keep the heights collected at unfold.
  void reloadOptionsData();
  // The title button's action: folds when selected, else unfolds.
  void clickMainBtn();
  // The menu's origin in the key window's coordinates.
  os::ui::Point getScreenPosition();
  std::shared_ptr<os::ui::Window> getCurrentKeyWindow() const;

  // --- os::ui hooks ----------------------------------------------------------------
  void setFrame(const os::ui::Rect& frame) override;
  void layoutSubviews() override;
  // A menu from a scene: the views are placed from the scene's frame.
  void awakeFromNib();
  std::string className() const override { return "MVDropdownMenu"; }

  // UITableViewDataSource / UITableViewDelegate of the option list.
  long tableView_numberOfRowsInSection(os::ui::TableView&, long section) override;
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& path) override;
  std::optional<double> tableView_heightForRowAtIndexPath(os::ui::TableView&,
                                                          const os::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                         const os::ui::IndexPath& path) override;
  // The cover's tap: refused on an option row.
  bool gestureRecognizer_shouldReceiveTouch(os::ui::GestureRecognizer&,
                                            os::ui::Touch& touch) override;

 private:
  std::shared_ptr<MVDropdownMenu> self();
  // Makes the view tree once (initViews).
  void ensureViews();
  void initViews();
  void initFrame(const os::ui::Rect& frame);
  void placeArrow();
  // The height of a row: the one collected at unfold, else the data source's.
  double heightForRow(unsigned long row);

  std::weak_ptr<MVDropdownMenuDataSource> dataSource_;
  std::weak_ptr<MVDropdownMenuDelegate> delegate_;

  std::string title_ = "Please Select";
  os::ui::Color titleBgColor_ = os::ui::Color::colorWithRed(64 / 255.0, 151 / 255.0, 1.0, 1.0);
  os::text::FontPtr titleFont_ = os::text::Font::boldSystemFontOfSize(15);
  os::ui::Color titleColor_ = os::ui::Color::whiteColor();
  long titleAlignment_ = 0;
  os::ui::EdgeInsets titleEdgeInsets_{0, 10, 0, 10};
  os::ui::ImagePtr rotateIcon_;
  os::ui::Size rotateIconSize_{15, 15};
  double rotateIconRight_ = 0;

  std::shared_ptr<os::ui::Button> mainBtn_;
  std::shared_ptr<os::ui::ImageView> arrowMark_;
  std::shared_ptr<os::ui::TableView> optionsList_;
  os::ui::ViewPtr floatView_;
  os::ui::ViewPtr coverView_;

  bool isOpened_ = false;
  std::vector<double> cellHeights_;
  double listHeight_ = 0;
};

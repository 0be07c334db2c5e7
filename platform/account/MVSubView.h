// MVSubView: the sub-account chooser of the login window (nib "MVSubView"):
// the account's name and picture above the list of its sub-accounts.
//
//   loadData   the session's user name; "login/xiaohao": a list with
//              elements shows the reply's "headimage" (placeholder
//              "mv_noPic.png") and the list (its first
//              MVBaseResponse::kShownRowCount usable elements); an empty
//              one shows "mv_noPic.png" and toasts the reply's "msg" (the
//              list keeps what it had); a failure (no reply, a status
//              outside 2xx, a body past the bound or no reply at all)
//              toasts "服务器错误". Over an empty list the text stays on
//              the table after the toast fades (MVListLoadFailedView);
//   add        an alert "添加新小号" with one field; a name of 1 to 8 UTF-16
//              units goes to "login/addxiaohao" (spinner over the chooser),
//              anything else toasts "请输入有效字符"; the reply's list
//              replaces the rows, a refusal toasts "msg" in the top window;
//   pick       a tapped row goes to "Index/adddllog" (spinner): consent calls
//              loginBlock with the row's model, a refusal shows the reply's
//              "b" in an alert "提示" whose "确定" empties the list and takes
//              the chooser out of the panel, a transport failure toasts
//              "服务器错误".
// Alerts are presented by myVC (the login window). Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"
#include "platform/account/MVSubViewModel.h"

class MVSubView : public os::ui::View,
                  public os::ui::TableViewDataSource,
                  public os::ui::TableViewDelegate {
 public:
  static constexpr const char* kPlaceholderImage = "mv_noPic.png";
  static constexpr const char* kCellIdentifier = "MVSubViewCell";
  static constexpr double kRowHeight = 55;

  using View::View;

  std::weak_ptr<os::ui::TableView> tableView;
  std::vector<std::shared_ptr<MVSubViewModel>> dataSource;
  std::weak_ptr<os::ui::Label> nameL;
  std::weak_ptr<os::ui::ImageView> iconView;
  std::weak_ptr<os::ui::ViewController> myVC;
  std::function<void(const std::shared_ptr<MVSubViewModel>& model)> loginBlock;

  void awakeFromNib();
  void loadData();
  void addSub();
  void addSubNameWithName(const std::string& name);
  void checkLoginDataWithModel(const std::shared_ptr<MVSubViewModel>& model);
  void showAlterWithTitle(const os::Value& title);
  void doLogout();

  long tableView_numberOfRowsInSection(os::ui::TableView&, long section) override;
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& path) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                         const os::ui::IndexPath& path) override;

  std::string className() const override { return "MVSubView"; }

 private:
  // Reloads the table; rows take away a text that stayed.
  void reload();
  // Where the text that stays shows: the table (the chooser without it).
  os::ui::View& listArea();
  // A list load that ended without elements: the toast, and over an empty
  // list the text that stays.
  void listLoadEnded(const os::Value& text);
  std::shared_ptr<MVSubView> self();
};

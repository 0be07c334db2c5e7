// MVSuSubNameVC: the sub-account page (scene "MVSuSubNameVC" of the
// storyboard "MVSuTabBarVC"), pushed by the Mine page with the account
// picture and a logout relay. Lists the account's sub-accounts with their
// roles ("Sdkhome/myxiaohao"), adds one ("login/addxiaohao", under a
// spinner) and renames one ("Sdkhome/editxiaohao") from an alert with a
// text field; names of 1 to 8 UTF-16 units, else "请输入有效字符" and no
// request. Each success reloads the list (every row folded again).
//
//   list    "a" 1 replaces the rows; another "a" keeps them and toasts
//           "b" (or "服务器错误" when it has no text); a failure toasts
//           "服务器错误". Over an empty list that text stays, and an
//           answer without rows shows "暂无数据" (MVListLoadFailedView).
//   add     "code" 1 reloads; otherwise "小号<msg>"; a failure only hides
//           the spinner.
//   rename  "a" 1 reloads; otherwise "b"; a failure "服务器错误".
// Registered with os/runtime as "MVSuSubNameVC". Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"
#include "platform/usercenter/MVSuSubNameModel.h"

class MVSuSubNameVC : public os::ui::ViewController,
                      public os::ui::TableViewDataSource,
                      public os::ui::TableViewDelegate {
 public:
  static constexpr const char* kInvalidName = "请输入有效字符";
  static constexpr std::size_t kMaxNameLength = 8;
  static constexpr double kRowHeight = 66;
  static constexpr double kExpandedRowHeight = 96;

  std::function<void()> logoutBlock;
  std::string iconUrl;
  std::weak_ptr<os::ui::ImageView> iconView;
  std::weak_ptr<os::ui::Label> nameL;
  std::weak_ptr<os::ui::TableView> tableView;

  const std::vector<std::shared_ptr<MVSuSubNameModel>>& dataSource() const { return dataSource_; }

  void viewDidLoad() override;
  void loadData();
  // What loadData does with a reply of "Sdkhome/myxiaohao".
  void takeListReply(const os::Value& reply);
  // Actions.
  void addSubName();
  void doLogout();
  void addSubNameWithName(const std::string& name);
  void showEditSubnameAlterWithModel(const std::shared_ptr<MVSuSubNameModel>& model);
  void doEditSubNameWithModel(const std::shared_ptr<MVSuSubNameModel>& model,
                              const std::string& nickname);

  // A name the page sends: 1 to 8 UTF-16 units.
  static bool isValidName(const std::string& name);

  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override {
    return static_cast<long>(dataSource_.size());
  }
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(os::ui::TableView&,
                                                          const os::ui::IndexPath& ip) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                         const os::ui::IndexPath& ip) override;

  std::string className() const override { return "MVSuSubNameVC"; }

 private:
  // The alert with the title; a valid name goes to `take`.
  void showNameAlert(const std::string& title, std::function<void(const std::string&)> take);
  void toast(const os::Value& text);
  // A list load that ended without rows: the toast, and over an empty list
  // the text that stays (MVListLoadFailedView).
  void listLoadEnded(const os::Value& text);
  os::Value requestBody() const;

  std::vector<std::shared_ptr<MVSuSubNameModel>> dataSource_;
};

// MVSuPtbVC: the platform-currency top-up page. The player picks one of six
// amounts (buttons tagged 10 to 15 in priceView: "10" ... "1000") or types
// one, picks Vedize (the wallet application) or WeChat (an H5 page), pays,
// and sees the refreshed balance. Either an amount button or the typed
// amount is active, never both. The page reports nothing itself: whoever
// presents it sets dataDic ("avatar", "money") and doRefreshBlock (handed
// each refreshed balance) first.
//
//   pay       a typed amount must be digits only ("请输入有效金额" else) and
//             goes as "%.1f"; Vedize: "Vedize/vedize" then MVPayPlug, whose
//             result is toasted and "充值成功" refreshes the balance;
//             WeChat: "Wxh5ptb/wxpay" then an MVWebPayVC whose return pops
//             it and refreshes the balance whatever the outcome.
//   balance   doCheckPtb: "Ttbpay/getTTB"; "z" 1 shows "b" and hands it on.
//
// The scene "MVSuPtbVC" of the storyboard "MVNewPayVC". Registered with
// os/runtime as "MVSuPtbVC". Main queue only; blocks hold the page weakly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"

class MVSuPtbVC : public os::ui::ViewController, public os::ui::TextFieldDelegate {
 public:
  static constexpr long kFirstPriceTag = 10;
  static constexpr const char* kBadAmountMessage = "请输入有效金额";
  static constexpr const char* kPaidMessage = "充值成功";

  std::weak_ptr<os::ui::ImageView> iconView;
  std::weak_ptr<os::ui::Label> nameL, ptbL;
  std::weak_ptr<os::ui::Button> nowBtn, vedizeBtn;
  std::weak_ptr<os::ui::ImageView> vedizeIcon, wxIcon;
  std::weak_ptr<os::ui::View> zidView, wxView, moneyView, priceView;
  std::weak_ptr<os::ui::Button> priceBtn;
  std::weak_ptr<os::ui::TextField> priceF;

  os::Value dataDic;
  std::function<void(const os::Value& balance)> doRefreshBlock;
  std::vector<std::string> pricesArr;
  std::string money;
  bool isLayout = false;
  bool isFilled = false;

  void viewDidLoad() override;
  // The first appearance fills the page (_initUI): a scene installs the view
  // when the controller is made, before the presenter has set dataDic.
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void _initUI();

  void doSelectedPriceBtn(const std::shared_ptr<os::ui::Button>& button);
  void payTypeBtnClick(const std::shared_ptr<os::ui::Button>& button);
  void doPay();
  void paySuccess();
  void doCheckPtb();

  void textFieldDidBeginEditing(os::ui::TextField& field) override;
  bool textFieldShouldReturn(os::ui::TextField& field) override;
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;

  std::string className() const override { return "MVSuPtbVC"; }

 private:
  std::weak_ptr<MVSuPtbVC> weakSelf();
  void toast(const os::Value& message);
};

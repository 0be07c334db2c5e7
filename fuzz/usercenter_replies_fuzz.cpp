// The user centre's replies from arbitrary JSON: the Mine page's
// "sdkhome/index" reply and the commit replies of the bind-phone,
// unbind-phone and reset-password forms. The page takes the reply's "c" only
// when "a" is 1 and keeps what it showed otherwise; what it shows is always a
// text ("昵称" for no nickname, "去绑定" exactly when no phone is bound); a
// form hands its block over exactly on a success. No crash, no hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/TextField.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/usercenter/MVSuBangView.h"
#include "platform/usercenter/MVSuForgetView.h"
#include "platform/usercenter/MVSuJieView.h"
#include "platform/usercenter/MVSuUserVC.h"

namespace {

struct Page {
  std::shared_ptr<MVSuUserVC> mine = std::make_shared<MVSuUserVC>();
  std::vector<std::shared_ptr<os::ui::View>> views;
  std::shared_ptr<os::ui::LayoutConstraint> payPicLeft;

  template <class T>
  std::shared_ptr<T> add() {
    auto view = std::make_shared<T>();
    views.push_back(view);
    mine->view()->addSubview(view);
    return view;
  }
  Page() {
    // No picture views: the pictures of a reply would be fetched from the
    // addresses it names.
    mine->nickL = add<os::ui::Label>();
    mine->nameL = add<os::ui::Label>();
    mine->ptbL = add<os::ui::Label>();
    mine->djqL = add<os::ui::Label>();
    mine->xinL = add<os::ui::Label>();
    mine->msgNumL = add<os::ui::Label>();
    mine->couponMoneyL = add<os::ui::Label>();
    mine->couponNumL = add<os::ui::Label>();
    mine->mobileTitleL = add<os::ui::Label>();
    mine->mobileL = add<os::ui::Label>();
    mine->rzL = add<os::ui::Label>();
    payPicLeft = std::make_shared<os::ui::LayoutConstraint>();
    mine->payPicLeft = payPicLeft;
  }
};

template <class Form>
std::shared_ptr<Form> formWithFields() {
  auto form = std::make_shared<Form>(os::ui::Rect(0, 0, 300, 300));
  auto field = [&] {
    auto f = std::make_shared<os::ui::TextField>();
    form->addSubview(f);
    return f;
  };
  if constexpr (!std::is_same_v<Form, MVSuJieView>) {
    form->numF = field();
    form->numF.lock()->setText("13812345678");
  }
  if constexpr (std::is_same_v<Form, MVSuForgetView>) form->pwdF = field();
  form->codeF = field();
  return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool clock = (os::testing::useManualClock(), true);
  (void)clock;
  const os::Value reply = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(data, data + size), os::foundation::kJSONReadingFragmentsAllowed);
  const bool success = MVBaseResponse::intField(reply, "a") == 1;

  Page page;
  auto& mine = *page.mine;
  const os::Value before = mine.dic();
  mine.takeIndexReply(reply);
  FUZZ_CHECK(success ? mine.dic() == reply["c"] : mine.dic() == before);
  if (success) {
    FUZZ_CHECK(!mine.nickL.lock()->text().empty());
    const std::string shown = mine.mobileL.lock()->text();
    FUZZ_CHECK(mine.isBang() ? shown == MVBaseResponse::labelText(mine.dic()["uinfo"]["mobile"])
                             : shown == MVSuUserVC::kUnbound);
    const double left = page.payPicLeft->constant();
    FUZZ_CHECK(left == 5 || left == 60);
  }

  int handed = 0;
  auto bang = formWithFields<MVSuBangView>();
  bang->backBlock = [&](const std::string& phone) {
    ++handed;
    FUZZ_CHECK(phone == "138****5678");
  };
  bang->takeCommitReply(reply);
  auto jie = formWithFields<MVSuJieView>();
  jie->backBlock = [&] { ++handed; };
  jie->takeCommitReply(reply);
  FUZZ_CHECK(handed == (success ? 2 : 0));
  auto forget = formWithFields<MVSuForgetView>();
  forget->takeCommitReply(reply);
  os::testing::discardPendingWork();
  return 0;
}

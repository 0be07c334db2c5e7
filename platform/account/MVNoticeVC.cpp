/*
 * Makes the notice text read-only on load and passes the close tap to the block.
 */
#include "platform/account/MVNoticeVC.h"

#include "os/runtime/ClassBuilder.h"

OS_RUNTIME_REGISTER(MVNoticeVC) {
  os::runtime::ClassBuilder<MVNoticeVC>("MVNoticeVC", "UIViewController")
      .property("textView", &MVNoticeVC::textView)
      .method("doCloseBtnClick", [](MVNoticeVC& c) { c.doCloseBtnClick(); });
}

void MVNoticeVC::viewDidLoad() {
  ViewController::viewDidLoad();
  if (auto text = textView.lock()) text->setEditable(false);
}

void MVNoticeVC::doCloseBtnClick() {
  // The block may release the last outside reference, so keep holds the controller until it
  // returns.
  auto keep = shared_from_this();
  // A copy is called, so the block may clear or replace noticeHiddenBlock while it runs.
  if (auto block = noticeHiddenBlock) block(*this);
}

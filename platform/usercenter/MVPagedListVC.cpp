#include "platform/usercenter/MVPagedListVC.h"

#include "os/ui/Application.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Window.h"
#include "platform/ui/ROZMessage.h"

std::weak_ptr<MVListPagingHost> MVPagedListVC::weakHost() {
  return std::dynamic_pointer_cast<MVListPagingHost>(
      std::static_pointer_cast<MVPagedListVC>(shared_from_this()));
}

void MVPagedListVC::tableViewDidTriggerHeaderRefresh() { paging.loadFirstPage(weakHost()); }

void MVPagedListVC::tableViewDidTriggerFooterRefresh() { paging.loadNextPage(weakHost()); }

void MVPagedListVC::pagingToast(const os::Value& text) { ROZMessage::showMessage(text, view()); }

double MVPagedListVC::tableTop() {
  auto key = os::ui::Application::sharedInstance().keyWindow();
  const bool inset =
      os::ui::systemVersionAtLeast("11.0") && key && key->safeAreaInsets().bottom > 0;
  return inset ? 88 : 64;
}

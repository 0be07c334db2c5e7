// MVLoginWebView: a panel with a title, a web page of the older kind, a
// back button and an optional open-in-browser button (nib
// "MVLoginWebView"). Every setUrl loads the address at once; the browser
// button shows only with isShowMore and opens `url` when it is a
// well-formed address. Every navigation is allowed; a load's start logs
// "开始加载", a failure "加载失败". Registered with os/runtime as
// "MVLoginWebView". Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"
#include "os/web/LegacyWebView.h"
#include "os/web/LegacyWebViewDelegate.h"

class MVLoginWebView : public os::ui::View, public os::web::LegacyWebViewDelegate {
 public:
  using View::View;

  std::weak_ptr<os::web::LegacyWebView> webView;
  std::weak_ptr<os::ui::Button> moreBtn;
  std::weak_ptr<os::ui::Label> titleL;

  const std::string& url() const { return url_; }
  void setUrl(std::string url);
  bool isShowMore() const { return isShowMore_; }
  void setIsShowMore(bool show);
  const std::string& name() const { return name_; }
  void setName(std::string name);

  void awakeFromNib();
  void goBack();
  void doMoreBtnClick();

  void webViewDidStartLoad(const os::web::LegacyWebViewPtr& webView) override;
  void webView_didFailLoadWithError(const os::web::LegacyWebViewPtr& webView,
                                    const os::ErrorPtr& error) override;

  std::string className() const override { return "MVLoginWebView"; }

 private:
  std::string url_;
  bool isShowMore_ = false;
  std::string name_;
};

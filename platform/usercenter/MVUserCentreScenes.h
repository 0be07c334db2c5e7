// MVUserCentreScenes: the user centre's scenes from the storyboard
// "MVSuTabBarVC" of the platform resource bundle, and its cell nibs.
// Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"
#include "platform/ui/MVSuWebVC.h"

struct MVUserCentreScenes {
  // The scene of that identifier (nullptr when the storyboard or the scene
  // cannot be read).
  static os::ui::ViewControllerPtr instantiate(const std::string& identifier);
  template <class T>
  static std::shared_ptr<T> instantiate(const std::string& identifier) {
    return std::dynamic_pointer_cast<T>(instantiate(identifier));
  }
  // The in-app web page titled `name` on `url`, pushed by a page
  // (isShowSuperVc YES).
  static std::shared_ptr<MVSuWebVC> webPage(const std::string& name, const std::string& url);
  // Registers the nib of that name for the reuse identifier of the same name.
  static void registerCellNib(os::ui::TableView& table, const std::string& name);
};

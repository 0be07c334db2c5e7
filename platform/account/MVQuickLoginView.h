// MVQuickLoginView: the quick-login panel (nib "MVQuickLoginView"): its
// button opens the game-box application with "<box scheme>quickLogin&<game
// id>", or, when no application takes that address, the game-box web page
// "<box page>?ag=<channel id>" in the system browser. The login window keeps
// one but never shows it. Main queue only.
#pragma once

#include <string>

#include "os/ui/View.h"

class MVQuickLoginView : public os::ui::View {
 public:
  using View::View;

  // The two addresses, from the endpoint table and the session store.
  static std::string quickLoginAddress();
  static std::string webFallbackAddress();

  void doBtnClick();

  std::string className() const override { return "MVQuickLoginView"; }
};

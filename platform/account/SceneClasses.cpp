// The registration unit of this library's classes that only nibs name. A
// static library's member that nothing refers to is left out of every
// program, and with it the registration its class needs to be made by name;
// this unit is kept instead (every program that links the library is told
// --undefined=gh_platform_account_scene_classes, CMakeLists.txt) and refers
// to each such class's own source.
#include "platform/account/MVQuickLoginView.h"
#include "platform/account/MVSuRzView.h"  // registers itself where it is included

extern "C" void gh_platform_account_scene_classes() {
  // A member defined in the class's source pulls that source, with its
  // registration, into the program.
  static void (MVQuickLoginView::*volatile quickLogin)() = &MVQuickLoginView::doBtnClick;
  (void)quickLogin;
}

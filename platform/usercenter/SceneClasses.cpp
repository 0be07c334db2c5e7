// The registration unit of this library's classes that only scenes name. A
// static library's member that nothing refers to is left out of every
// program, and with it the registration its class needs to be made by name;
// this unit is kept instead (every program that links the library is told
// --undefined=gh_platform_usercenter_scene_classes, CMakeLists.txt) and
// refers to each such class's own source.
#include "platform/usercenter/MVSuBangView.h"
#include "platform/usercenter/MVSuForgetView.h"
#include "platform/usercenter/MVSuJieView.h"
#include "platform/usercenter/MVSuUserVC.h"

extern "C" void gh_platform_usercenter_scene_classes() {
  // A member defined in the class's source pulls that source, with its
  // registration, into the program.
  static void (MVSuUserVC::*volatile mine)() = &MVSuUserVC::doLogout;
  (void)mine;
  static void (MVSuBangView::*volatile bind)() = &MVSuBangView::doCommit;
  (void)bind;
  static void (MVSuJieView::*volatile unbind)() = &MVSuJieView::doCommit;
  (void)unbind;
  static void (MVSuForgetView::*volatile reset)() = &MVSuForgetView::doCommit;
  (void)reset;
}

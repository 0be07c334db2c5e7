// The registration unit of this library's classes that only scenes and
// interface files name. Nothing in the code refers to such a class, so a
// static library's member that registered it would be left out of every
// program; this unit is kept instead: the library's consumers link with
// --undefined=gh_platform_ui_scene_classes (CMakeLists.txt), which pulls it
// in, and its references pull in the classes it registers.
#include "os/runtime/ClassBuilder.h"
#include "platform/ui/ROZImageTitleBtn.h"

extern "C" void gh_platform_ui_scene_classes() {}

OS_RUNTIME_REGISTER(ROZImageTitleBtn) {
  os::runtime::ClassBuilder<ROZImageTitleBtn>("ROZImageTitleBtn", "UIButton")
      .method("awakeFromNib", [](ROZImageTitleBtn& button) { button.awakeFromNib(); });
}

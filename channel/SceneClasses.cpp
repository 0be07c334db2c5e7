// The registration unit of this library's classes that interface files name
// and the code never refers to. A static library's member that nothing refers
// to is left out of every program; this unit is kept instead: the library's
// consumers link with --undefined=gh_channel_scene_classes (CMakeLists.txt),
// which pulls it in, and its references pull in the classes it registers.
#include "channel/ZELTGIFAnimatedImageView.h"
#include "os/runtime/ClassBuilder.h"

extern "C" void gh_channel_scene_classes() {}

OS_RUNTIME_REGISTER(ZELTGIFAnimatedImageView) {
  os::runtime::ClassBuilder<ZELTGIFAnimatedImageView>("ZELTGIFAnimatedImageView", "UIImageView");
}

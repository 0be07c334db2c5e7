/*
 * Checks the orientation-to-twin mapping twice per value, once passed in directly and once read
 * back through the shared application.
 */
#include "channel/store/ZELTStoreLayout.h"

#include <gtest/gtest.h>

#include "os/testing/UI.h"
#include "os/ui/Application.h"

namespace {

TEST(ZELTStoreLayoutTest, PortraitAndUpsideDownBuildThePortraitTwinEveryOtherValueTheLandscapeOne) {
  const std::pair<os::ui::InterfaceOrientation, ZELTStoreLayout> cases[] = {
      {os::ui::kInterfaceOrientationUnknown, ZELTStoreLayout::Landscape},
      {os::ui::kInterfaceOrientationPortrait, ZELTStoreLayout::Portrait},
      {os::ui::kInterfaceOrientationPortraitUpsideDown, ZELTStoreLayout::Portrait},
      {os::ui::kInterfaceOrientationLandscapeLeft, ZELTStoreLayout::Landscape},
      {os::ui::kInterfaceOrientationLandscapeRight, ZELTStoreLayout::Landscape},
  };
  for (const auto& [orientation, layout] : cases) {
    // Names the orientation in a failure message, as all the cases share the same two
    // expectations.
    SCOPED_TRACE(orientation);
    EXPECT_EQ(storeLayoutForOrientation(orientation), layout);
    os::ui::Application::sharedInstance().setStatusBarOrientation(orientation);
    EXPECT_EQ(currentLayout(), layout);
  }
  // The application instance outlives this test, so the last orientation set must not carry over
  // to others. EXPECT_EQ does not return on failure, so a mismatch above still gets here.
  os::testing::resetUI();
}

}  // namespace

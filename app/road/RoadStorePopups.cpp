// The road's store pop-ups: the level-up offer and the time-store banner.
#include <ctime>
#include <memory>
#include <string>

#include "app/road/Road.h"
#include "channel/store/ZELTLevelPopView.h"
#include "channel/store/ZELTTimePopView.h"
#include "os/base/Strings.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/graphics/Geometry.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"

namespace road {

void Road::storePopups() {
  auto window = os::ui::Application::sharedInstance().keyWindow();
  require(window != nullptr, "no key window");
  std::shared_ptr<ZELTLevelPopView> offer;
  waitFor(
      [&] {
        offer = os::testing::findView<ZELTLevelPopView>(window);
        return offer != nullptr;
      },
      "the level-up offer");
  waitFor([&] { return !offer->icon()->isHidden() || !offer->adImge()->isHidden(); },
          "the offer's picture");
  screen("level-offer");
  offer->dissMiss();
  require(os::testing::findView<ZELTLevelPopView>(window) == nullptr, "the offer did not close");

  os::testing::HttpRequestRecord menuRequest;
  menuRequest.method = "GET";
  menuRequest.path = "/menu/new";
  const double shopTime =
      game_.defaultReplyFor(menuRequest).json["time"]["shop_time"].doubleValue();
  os::testing::advance(shopTime + 2.0);  // the countdown's last second and most of the slide
  std::shared_ptr<ZELTTimePopView> banner;
  waitFor(
      [&] {
        banner = os::testing::findView<ZELTTimePopView>(window);
        return banner != nullptr && !banner->isHidden();
      },
      "the time-store reminder banner");
  os::testing::advance(0.5);
  screen("time-banner");
  os::testing::advance(5.0);  // it hides itself
  require(banner->isHidden(), "the reminder banner is still shown");
}

}  // namespace road

// Resource hall: arbitrary bytes, read as JSON, are the replies a built hall
// (both twins in turn) takes from the channel game server: the goods reply
// (setResponseData, then the cards at show), the welfare and super-welfare
// loads, a one-spin and a five-spin run to their end on the manual clock,
// and the extra prize's claim. The value's "goods", "welfare", "super" and
// "spin" are the replies when present, the value itself otherwise. No crash,
// no hang; every frame the hall and its cards, sectors, bar and pop-ups end
// with is finite.
//
// The hall needs os/ and the channel's data helpers; their sources are
// compiled in here, as the rest of channel/ is not part of the fuzz build.
// The HTTP client is replaced by a queue of the requests sent, which the
// target answers itself; the HUD by a no-op. Pictures' addresses are
// blanked before the hall sees them: the fuzzer's addresses are not read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "channel/ZELTClaim.cpp"
#include "channel/ZELTDataFormat.cpp"
#include "channel/ZELTServerConfig.cpp"
#include "channel/store/UIImage+ZELTSizeImage.cpp"
#include "channel/store/ZELTInfiniterItem.cpp"
#include "channel/store/ZELTResourceHallView.cpp"
#include "channel/store/ZELTStoreDebounce.cpp"
#include "channel/store/ZELTStoreModel.cpp"
#include "channel/store/ZELTStoreResources.cpp"
#include "channel/store/ZELTStoreScreen.cpp"
#include "channel/store/ZELTStoreServer.cpp"
#include "channel/store/ZELTStoreTexts.cpp"
#include "channel/store/ZELTTurnCellView.cpp"
#include "channel/store/ZELTTurnFiveGiftPopView.cpp"
#include "channel/store/ZELTTurnOneGiftPopView.cpp"
#include "channel/store/ZELTVerResourceHallView.h"
#include "fuzz/FuzzCheck.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/ui/Application.h"
#include "os/ui/Window.h"

namespace {

using os::Value;

struct Pending {
  std::string url;
  ZELTNetworkManager::SuccessBlock success;
};
std::deque<Pending>& pending() {
  static std::deque<Pending> queue;
  return queue;
}

}  // namespace

// The HTTP client: requests wait in the queue for the target's answer.
void ZELTNetworkManager::getWithURL(const std::string& url, const os::Value&, SuccessBlock success,
                                    FailureBlock) {
  pending().push_back({url, std::move(success)});
}
void ZELTNetworkManager::PostWithURL(const std::string& url, const os::Value&, SuccessBlock success,
                                     FailureBlock) {
  pending().push_back({url, std::move(success)});
}
void ZELTNetworkManager::getWithURL(const std::string& url, const os::Value&, SuccessBlock success,
                                    FailureBlock, OutcomeUnknownBlock) {
  pending().push_back({url, std::move(success)});
}
void ZELTNetworkManager::PostWithURL(const std::string& url, const os::Value&, SuccessBlock success,
                                     FailureBlock, OutcomeUnknownBlock) {
  pending().push_back({url, std::move(success)});
}
os::Value ZELTNetworkManager::showErrorInfoWithStatusCode(std::int64_t) {
  return os::Value("error");
}
// The HUD shows nothing here.
void ZELTProgressHUD::showErrorWithStatus(const os::Value&) {}
void ZELTProgressHUD::showSuccessWithStatus(const os::Value&) {}
void ZELTProgressHUD::dismiss() {}

namespace {

Value parse(const std::string& text) {
  return os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(text.begin(), text.end()), os::foundation::kJSONReadingMutableContainers);
}

// The value with every picture address made "" (depth-bounded, sizes
// bounded so a run stays short).
Value blankPictures(const Value& value, int depth = 0) {
  if (depth > 8) return Value();
  if (value.isArray()) {
    std::vector<Value> items;
    for (std::size_t i = 0; i < value.count() && i < 32; ++i) {
      items.push_back(blankPictures(value[i], depth + 1));
    }
    return Value::array(std::move(items));
  }
  if (value.isDict()) {
    std::vector<std::pair<std::string, Value>> entries;
    for (const std::string& key : value.keys()) {
      const bool picture = key == "icon" || key == "prop_img";
      entries.emplace_back(key, picture ? Value("") : blankPictures(value[key], depth + 1));
    }
    return Value::dict(std::move(entries));
  }
  return value;
}

// Answers every request waiting whose address contains the path.
void answer(const std::string& path, const Value& reply) {
  std::deque<Pending> waiting;
  waiting.swap(pending());
  for (auto& request : waiting) {
    if (request.url.find(path) != std::string::npos) {
      if (request.success) request.success(reply);
    } else {
      pending().push_back(std::move(request));
    }
  }
}

bool finite(const os::ui::Rect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}
void checkFrames(const os::ui::ViewPtr& view, int depth = 0) {
  FUZZ_CHECK(finite(view->frame()));
  if (depth > 12) return;
  for (const auto& sub : view->subviews()) checkFrames(sub, depth + 1);
}

void runHall(bool portrait, const Value& input) {
  auto part = [&](const char* key) {
    const Value v = input.isDict() ? input[key] : Value();
    return blankPictures(v.isNil() ? input : v);
  };
  auto window = os::ui::Application::sharedInstance().keyWindow();
  std::shared_ptr<ZELTResourceHallView> hall =
      portrait ? ZELTVerResourceHallView::make() : ZELTResourceHallView::make();
  hall->setUserInfo("{\"super_role_id\":\"r1\",\"service_id\":\"s1\"}");
  hall->setResponseData(part("goods"));
  hall->show();
  answer("welfareturntable?", part("welfare"));
  answer("superwelfareturntable?", part("super"));
  for (int five = 0; five < 2; ++five) {
    hall->Clickrebtn(hall->rebtn2().get());
    if (five) {
      hall->clickFive();
    } else {
      hall->superclickOne();
    }
    os::testing::advance(1.0);
    answer("turntable?", part("spin"));
    os::testing::advance(1.0);  // the spin runs to its end
    answer("welfareturntable?", part("welfare"));
    answer("superwelfareturntable?", part("super"));
    os::testing::runUntilIdle();
  }
  hall->tapProcessIcon();
  answer("getsuperprop", part("spin"));
  answer("superwelfareturntable?", part("super"));
  hall->Clickrebtn(hall->rebtn3().get());
  os::testing::runUntilIdle();
  checkFrames(window);
  hall->closeClick();
  // Pop-ups the spins left, and what they read, go too.
  for (const auto& view : std::vector<os::ui::ViewPtr>(window->subviews()))
    view->removeFromSuperview();
  pending().clear();
  os::testing::advance(2.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    os::testing::useManualClock();
    auto window = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 667, 375));
    window->makeKeyAndVisible();
    static auto keep = window;
    return true;
  }();
  (void)ready;
  if (size > 16384) return 0;
  const Value input = parse(std::string(reinterpret_cast<const char*>(data), size));
  runHall(false, input);
  runHall(true, input);
  return 0;
}

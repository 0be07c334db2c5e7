// Start-up notice, link kind: any content (read as the notice's JSON with
// "content", "url_content" and "url") is laid out in the notice on a key
// window, and a tap at any point in and around its text view is handled.
// No crash, no hang; a tap opens at most one address, and only the notice's
// "url"; the marked run is the first occurrence of "url_content" or none.
//
// The notice needs os/ only and the channel's data-format helpers; their
// sources are compiled in here, as the rest of channel/ is not part of the
// fuzz build.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "channel/ZELTDataFormat.cpp"
#include "channel/store/VORNNoticeView.cpp"
#include "channel/store/ZELTStoreScreen.cpp"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzHome.h"
#include "os/dispatch/Testing.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::shared_ptr<os::ui::Window> window = [] {
    useTemporaryHome("notice_link_fuzz");
    os::testing::useManualClock();
    auto made = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    made->makeKeyAndVisible();
    return made;
  }();
  if (size < 2 || size > 1 << 13) return 0;
  auto& application = os::ui::Application::sharedInstance();
  if (application.openedURLs().size() > 64) application.resetForTesting();
  const os::ui::Point tap{data[0] * 1.5 - 20, data[1] * 1.0 - 20};
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
  {
    auto notice = VORNNoticeView::make();
    notice->setNotice_type("3");
    notice->setNotice_title("公告");
    notice->setNotice_content(content);
    notice->show();
    notice->layoutIfNeeded();
    notice->setNeedsLayout();
    notice->layoutIfNeeded();
    const auto& text = notice->textView();
    std::size_t linked = 0;
    const auto attributed = text->attributedText();
    attributed.enumerateAttribute(
        os::text::kLinkAttributeName, {0, attributed.length()},
        [&](const os::text::AttributeValue& value, os::Range16 range, bool*) {
          if (value) {
            ++linked;
            FUZZ_CHECK(range.location ==
                       os::rangeOfString(text->text(), notice->contentStr()).location);
          }
        });
    FUZZ_CHECK(linked <= 1);
    const std::size_t before = application.openedURLs().size();
    notice->handleTapAt(tap);
    os::testing::runUntilIdle();
    const auto opened = application.openedURLs();
    FUZZ_CHECK(opened.size() <= before + 1);
    if (opened.size() == before + 1) {
      FUZZ_CHECK(linked == 1);
      auto expected = os::URL::parse(notice->contentUrl());
      FUZZ_CHECK(expected && opened.back()->absoluteString() == expected->absoluteString());
    }
    notice->sureBtnClick();
  }
  os::testing::runUntilIdle();
  return 0;
}

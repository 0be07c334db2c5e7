// The road's start-up notice and gift chain. The channel SDK stand-in gives
// "init" a link notice, drawn and closed at launch. The game server's menu
// sets the gift times so that the "luck" gift falls due only in the step
// "gift-chain": there the "luck" pop-up claims its gift, the "day" pop-up
// opens the activity hall on the voucher tab, the daily gift is claimed,
// the free-video box plays a short trailer over plain HTTP and its reward
// is claimed (the hall closes with it); last, an empty resource store
// brings the not-open pop-up, closed.
#include <memory>
#include <string>

#include "app/road/Road.h"
#include "channel/store/VORNNoticeView.h"
#include "channel/store/ZELTFreeVedioView.h"
#include "channel/store/ZELTGMShopView.h"
#include "channel/store/ZELTLuckyPlayerView.h"
#include "channel/store/ZELTNotOpenView.h"
#include "channel/store/ZELTVedioGiftView.h"
#include "channel/store/ZELTVoucherView.h"
#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/web/WebView.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"

namespace road {

namespace {

// Seconds from the menu's answer to the "luck" gift: past every step before
// the gift chain.
constexpr double kLuckTime = 1800;
// Seconds from the "luck" claim to the "day" gift.
constexpr double kDayTime = 5;
// The "active" gift never falls due on the road.
constexpr double kActiveTime = 86400;
// The trailer and the watching time it asks for.
constexpr double kTrailerSeconds = 4;
constexpr const char* kVideoTime = "3";
constexpr const char* kTrailerPath = "trailers/short.mkv";
constexpr const char* kNoticeURL = "https://example.test/notes";

}  // namespace

void Road::scriptGiftChain() {
  sdk_.reply(ChannelSDKServer::kInit,
             ChannelSDKServer::initWithNotice(
                 "更新公告",
                 ChannelGameServer::jsonText(Value::dict(
                     {{"content", "亲爱的玩家：新版本已上线，活动详情请点击查看详情了解。"},
                      {"url_content", "查看详情"},
                      {"url", kNoticeURL}})),
                 "", "3"));
  // The stand-in's menu with the gift times of the road.
  game_.replyWith("menu/new", [this](const os::testing::HttpRequestRecord& request) {
    double expected = -1;
    menuServedAt_.compare_exchange_strong(expected, os::dispatch::now());
    Value reply = game_.defaultReplyFor(request).json;
    auto time = os::MutableDict::from(reply["time"]);
    time.set("luck_time", kLuckTime);
    time.set("day_time", kDayTime);
    time.set("active_time", kActiveTime);
    auto copy = os::MutableDict::from(reply);
    copy.set("time", time.value());
    return ScriptedJSONServer::Reply::JSON(copy.value());
  });
  voucher_.addTrailer(kTrailerPath, kTrailerSeconds);
  game_.reply("freevideogift/index",
              ChannelGameServer::accepted(
                  Value::dict({{"is_get", "0"},
                               {"items", ChannelGameServer::jsonText(Value::array(
                                             {ChannelGameServer::gift("7001", "元宝", "50"),
                                              ChannelGameServer::gift("7002", "体力", "20")}))},
                               {"game_name", "星海试玩"},
                               {"game_icon", game_.iconURL("trial")},
                               {"game_desc", "看完预告片即可领取"},
                               {"video_time", kVideoTime},
                               {"down_link", "https://example.test/download"},
                               {"video_url", voucher_.url(kTrailerPath)},
                               {"video_pic", game_.iconURL("poster")}})));
}

void Road::closeInitNotice() {
  auto window = os::ui::Application::sharedInstance().keyWindow();
  require(window != nullptr, "no key window");
  std::shared_ptr<VORNNoticeView> notice;
  waitFor(
      [&] {
        notice = os::testing::findView<VORNNoticeView>(window);
        return notice != nullptr;
      },
      "the start-up notice");
  os::testing::runUntilIdle();
  require(notice->contentUrl() == kNoticeURL, "the notice's link is " + notice->contentUrl());
  screen("init-notice");
  tapText(notice, "知道了");
  require(os::testing::findView<VORNNoticeView>(window) == nullptr, "the notice did not close");
}

void Road::giftChain() {
  auto window = os::ui::Application::sharedInstance().keyWindow();
  require(window != nullptr, "no key window");
  // Moves the clock a second at a time until the condition holds, taking
  // every reply in flight before each move (a reply taken late would arm
  // its timers late on the clock).
  auto advanceUntil = [&](const std::function<bool()>& condition, int seconds,
                          const std::string& what) {
    for (int i = 0; i < seconds; ++i) {
      waitForReplies(what);
      if (condition()) break;
      os::testing::advance(1);
    }
    waitFor(condition, what);
  };

  // The "luck" gift, due kLuckTime after the menu's answer.
  const double servedAt = menuServedAt_.load();
  require(servedAt >= 0, "the channel never asked for its menu");
  const double due = servedAt + kLuckTime;
  require(os::dispatch::now() < due, "the luck gift fell due before its step");
  os::testing::advance(due - os::dispatch::now());
  std::shared_ptr<ZELTLuckyPlayerView> luck;
  advanceUntil(
      [&] {
        luck = os::testing::findView<ZELTLuckyPlayerView>(window);
        return luck != nullptr;
      },
      5, "the \"luck\" pop-up");
  require(luck->type() == "luck", "the pop-up is of the type " + luck->type());
  settle(window);
  screen("gift-luck");
  const std::size_t claims = game_.requestCount("luck/get");
  tapView(luck->closeBtn(), "the \"luck\" pop-up's button");
  luck.reset();
  waitFor([&] { return game_.requestCount("luck/get") > claims; }, "the \"luck\" claim");

  // The "day" gift, kDayTime after the claim's answer.
  std::shared_ptr<ZELTLuckyPlayerView> day;
  advanceUntil(
      [&] {
        day = os::testing::findView<ZELTLuckyPlayerView>(window);
        return day != nullptr && day->type() == "day";
      },
      static_cast<int>(kDayTime) + 5, "the \"day\" pop-up");
  settle(window);
  screen("gift-day");
  tapView(day->closeBtn(), "the \"day\" pop-up's button");
  day.reset();

  // The activity hall, on the voucher tab with the daily gift box.
  auto hall = waitForActivityHall(window);
  auto tab = std::dynamic_pointer_cast<ZELTVoucherView>(hall->voucher());
  require(tab != nullptr, "the hall has no voucher tab");
  require(!tab->view()->isHidden(), "the hall did not open on the voucher tab");
  waitFor([&] { return !tab->dayGiftView()->isHidden() && !tab->titleLabel()->isHidden(); },
          "the daily gift box");
  waitFor([&] { return voucher_.requestCount(VoucherPageServer::kVoucherPagePath) >= 1; },
          "the voucher page");
  settle(window);
  // The tab loads its page again at each layout pass: the picture waits for
  // the page to be there.
  waitFor(
      [&] {
        auto page = tab->wkWebView();
        return page && !page->isLoading() && page->title() == VoucherPageServer::kVoucherTitle;
      },
      "the voucher page's load");
  screen("gift-hall-voucher");

  // The daily claim; then the free-video box.
  const std::size_t dailyClaims = game_.requestCount("luck/get");
  tapView(tab->closeBtn(), "the daily gift's \"一键领取\"");
  waitFor([&] { return game_.requestCount("luck/get") > dailyClaims; }, "the daily claim");
  require(game_.requestsTo("luck/get").back().queryItems["time"] == "day",
          "the daily claim is not of the type \"day\"");
  waitFor([&] { return tab->closeBtn()->currentTitle() == "观看视频领取道具"; },
          "the free-video box");
  settle(window);
  screen("gift-free-video-box");

  // The trailer: played to its required time, its reward claimed.
  tapView(tab->closeBtn(), "\"观看视频领取道具\"");
  std::shared_ptr<ZELTFreeVedioView> trailer;
  waitFor(
      [&] {
        trailer = os::testing::findView<ZELTFreeVedioView>(window);
        return trailer != nullptr;
      },
      "the trailer panel");
  tapView(trailer->playIcon(), "the trailer's play icon");
  waitFor(
      [&] {
        return trailer->player() && trailer->player()->status() != os::media::PlayerStatus::Unknown;
      },
      "the trailer to load");
  require(trailer->player()->status() == os::media::PlayerStatus::ReadyToPlay,
          "the trailer cannot be played");
  os::testing::runUntilIdle();
  os::testing::advance(1);
  settle(window);
  screen("gift-trailer-playing");
  std::shared_ptr<ZELTVedioGiftView> reward;
  advanceUntil(
      [&] {
        reward = os::testing::findView<ZELTVedioGiftView>(window);
        return reward != nullptr;
      },
      5, "the trailer's reward");
  require(trailer->player()->currentTime() >= 3, "the reward came before the watching time");
  settle(window);
  screen("gift-trailer-reward");
  std::weak_ptr<ZELTGMShopView> closing = hall;
  hall.reset();
  tab.reset();
  trailer.reset();
  tapText(reward, "一键领取");
  reward.reset();
  waitFor([&] { return game_.requestCount("freevideogift/get") == 1; },
          "the free-video claim \"freevideogift/get\"");
  waitFor([&] { return closing.expired(); }, "the hall to close");
  require(os::testing::findView<ZELTFreeVedioView>(window) == nullptr,
          "the trailer is still shown");
  settle(window);

  // An empty resource store: the not-open pop-up, closed.
  os::testing::HttpRequestRecord goodsRequest;
  goodsRequest.method = "GET";
  goodsRequest.path = "/infiniteres/goodsnew";
  const Value goods = game_.defaultReplyFor(goodsRequest).json;
  game_.reply("infiniteres/goodsnew", ChannelGameServer::accepted(Value::dict()));
  require(bridge_.post("openResourseStore"), "the page could not ask for the resource store");
  std::shared_ptr<ZELTNotOpenView> notOpen;
  waitFor(
      [&] {
        notOpen = os::testing::findView<ZELTNotOpenView>(window);
        return notOpen != nullptr;
      },
      "the not-open pop-up");
  settle(window);
  screen("gift-not-open");
  tapView(notOpen->closeBtn(), "the not-open pop-up's close button");
  require(os::testing::findView<ZELTNotOpenView>(window) == nullptr,
          "the not-open pop-up did not close");
  game_.reply("infiniteres/goodsnew", goods);
}

}  // namespace road

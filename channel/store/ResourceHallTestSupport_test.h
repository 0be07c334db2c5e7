// What the resource hall's tests share: the hall's artwork in the bundle, a
// screen of a given size with or without a notch, goods replies of the
// stand-in's shape, and a hall opened on the key window with both
// turntables loaded from the stand-in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTResourceHallView.h"
#include "channel/store/ZELTVerResourceHallView.h"
#include "os/base/Describe.h"
#include "os/device/DeviceProfile.h"

namespace resource_testing {

using os::Value;
using Kind = ZELTResourceHallView::Kind;

inline const char* const kHallPictures[] = {
    "resourcelogo", "verresourcelogo", "reclose",         "rebtn1",         "rebtn2",
    "rebtn3",       "rebtn1sel",       "rebtn2sel",       "rebtn3sel",      "redesc",
    "verredesc",    "rehallitembg",    "verrehallitembg", "rehallbtn",      "rehallbtnalget",
    "turntablenum", "turntable",       "turnclickone",    "turnclickten",   "turnprocessbg",
    "turnprocess",  "veturnprocessbg", "veturnprocess",   "turnablechoose", "onegiftbg",
    "onegiftclose", "onegiftget",      "onegifticonbg",   "fivegiftbg",     "vefivegiftbg"};

// A good of the goods list; a nil value leaves its key out.
inline Value good(Value id, Value isBuy = "0", Value isCoin = "2", Value isWelfare = "2",
                  Value isSuper = "2", Value title = "无限资源礼包") {
  std::vector<std::pair<std::string, Value>> entries = {{"id", std::move(id)},
                                                        {"title", std::move(title)},
                                                        {"content", "购买即得海量资源"},
                                                        {"money", "30"},
                                                        {"prop_img", ""},
                                                        {"game_coin", "300"},
                                                        {"welfare_nums", "1"},
                                                        {"super_welfare_nums", "2"},
                                                        {"is_buy", std::move(isBuy)},
                                                        {"is_coin", std::move(isCoin)},
                                                        {"is_welfare", std::move(isWelfare)},
                                                        {"is_superwelfare", std::move(isSuper)}};
  std::erase_if(entries, [](const auto& entry) { return entry.second.isNil(); });
  return Value::dict(std::move(entries));
}

// An accepted goods reply with n goods (ids 501, 502, ...).
inline Value goodsReply(std::size_t n) {
  std::vector<Value> list;
  for (std::size_t i = 0; i < n; ++i)
    list.push_back(good(os::format("%d", 501 + static_cast<int>(i))));
  return ChannelGameServer::accepted(Value::dict({{"list", Value::array(std::move(list))},
                                                  {"rule_content", "资源规则"},
                                                  {"notice", "资源公告"}}));
}

// A welfare load's data: ring prizes "奖品1"... and, when centre, one centre prize.
inline Value welfareData(int ring, bool centre = true, Value userNums = "3") {
  std::vector<Value> items;
  for (int i = 1; i <= ring; ++i) {
    items.push_back(ChannelGameServer::prize(os::format("%d", 700 + i), os::format("奖品%d", i),
                                             os::format("%d", i * 10)));
  }
  if (centre) items.push_back(ChannelGameServer::prize("799", "大奖", "1", true));
  return Value::dict({{"items", Value::array(std::move(items))},
                      {"active_title", "福利转盘"},
                      {"active_rule", "每次抽奖消耗一次次数"},
                      {"user_welfare_nums", std::move(userNums)}});
}

// A super-welfare load's data with the used count and the extra prize's goal.
inline Value superData(Value used, Value goal, int ring = 8) {
  std::vector<Value> items;
  for (int i = 1; i <= ring; ++i) {
    items.push_back(
        ChannelGameServer::prize(os::format("%d", 800 + i), os::format("超级%d", i), "5"));
  }
  std::vector<std::pair<std::string, Value>> extra = {{"mid", "898"},    {"amount", "1"},
                                                      {"is_super", "1"}, {"name", "额外大奖"},
                                                      {"icon", ""},      {"nums", std::move(goal)}};
  std::erase_if(extra, [](const auto& entry) { return entry.second.isNil(); });
  std::vector<std::pair<std::string, Value>> data = {
      {"items", Value::array(std::move(items))},
      {"select_extra_items", Value::dict(std::move(extra))},
      {"active_title", "超级福利转盘"},
      {"active_rule", "累计抽奖领取额外大奖"},
      {"user_superwelfare_nums", "2"},
      {"use_superwelfare_nums", std::move(used)}};
  std::erase_if(data, [](const auto& entry) { return entry.second.isNil(); });
  return Value::dict(std::move(data));
}

class ResourceHallTest : public store_testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeArtwork(kHallPictures);
    useScreen(ZELTStoreLayout::Landscape);
  }

  // A screen of short x long points, with the notch's safe area or none.
  void useScreen(ZELTStoreLayout layout, double shortSide = 375, double longSide = 667,
                 bool notch = false) {
    auto profile = os::device::DeviceProfile::current();
    profile.safeAreaInsets =
        notch ? os::device::EdgeInsets{44, 0, 34, 0} : os::device::EdgeInsets{0, 0, 0, 0};
    os::device::DeviceProfile::setCurrent(profile);
    useLayout(layout, shortSide, longSide);
  }

  static std::shared_ptr<ZELTResourceHallView> makeHall(ZELTStoreLayout layout) {
    return layout == ZELTStoreLayout::Portrait ? ZELTVerResourceHallView::make()
                                               : ZELTResourceHallView::make();
  }

  // The hall of the layout, filled and shown; with loaded, once both
  // turntables have taken their first replies.
  std::shared_ptr<ZELTResourceHallView> openHall(ZELTStoreLayout layout, const Value& goods,
                                                 bool loaded = true) {
    auto hall = makeHall(layout);
    hall->setUserInfo(store_testing::kUserInfo);
    hall->setResponseData(goods);
    const std::size_t welfare = game_.requestCount("infiniteres/welfareturntable");
    const std::size_t super = game_.requestCount("infiniteres/superwelfareturntable");
    hall->show();
    if (loaded) {
      EXPECT_TRUE(waitFor([&] {
        return game_.requestCount("infiniteres/welfareturntable") > welfare &&
               game_.requestCount("infiniteres/superwelfareturntable") > super;
      }));
      settle();
    }
    return hall;
  }

  // The index of the lit sector (-1 for none, -2 for more than one).
  static int litSector(const std::shared_ptr<ZELTResourceHallView>& hall, Kind kind) {
    int lit = -1;
    const auto& cells = hall->cellArray(kind);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i]->selectBtn()->isSelected()) lit = lit == -1 ? static_cast<int>(i) : -2;
    }
    return lit;
  }
};

}  // namespace resource_testing

#include "tests/servers/ChannelGameServer.h"

#include "os/base/Describe.h"

namespace {

using os::Value;

std::string formValue(const os::testing::HttpRequestRecord& request, const std::string& key) {
  auto it = request.form.find(key);
  if (it != request.form.end()) return it->second;
  auto q = request.queryItems.find(key);
  return q == request.queryItems.end() ? std::string() : q->second;
}

Value privilegeList(const std::string& kind) {
  return Value::dict({
      {"list", Value::array({Value::dict({
                   {"id", "1"},
                   {"name", kind + "特权一"},
                   {"level", "1"},
                   {"desc", kind + "特权说明"},
                   {"is_get", "0"},
                   {"items", Value::array({Value::dict({
                                 {"mid", "1001"},
                                 {"amount", "10"},
                                 {"name", "钻石"},
                                 {"bind", "1"},
                                 {"type", "1"},
                                 {"icon", ""},
                                 {"prop_id", "1001"},
                                 {"prop_name", "钻石"},
                                 {"prop_icon", ""},
                                 {"prop_desc", "游戏内通用货币"},
                             })})},
               })})},
      {"total_money", "0"},
      {"desc", kind + "特权"},
  });
}

Value turntable(bool super) {
  std::vector<Value> items;
  for (int i = 1; i <= 8; ++i) {
    items.push_back(ChannelGameServer::prize(os::format("%d", 700 + i), os::format("奖品%d", i),
                                             os::format("%d", i * 10)));
  }
  items.push_back(ChannelGameServer::prize("799", "大奖", "1", true));
  std::vector<std::pair<std::string, Value>> data = {
      {"items", Value::array(std::move(items))},
      {"active_title", super ? "超级福利转盘" : "福利转盘"},
      {"active_rule", "每次抽奖消耗一次次数"},
  };
  if (super) {
    data.emplace_back("select_extra_items",
                      ChannelGameServer::prize("798", "额外大奖", "1", true, "10"));
    data.emplace_back("user_superwelfare_nums", "1");
    data.emplace_back("use_superwelfare_nums", "0");
  } else {
    data.emplace_back("user_welfare_nums", "1");
  }
  return Value::dict(std::move(data));
}

}  // namespace

Value ChannelGameServer::accepted(Value data) {
  if (data.isNil()) return Value::dict({{"status", "200"}, {"msg", "success"}});
  return Value::dict({{"status", "200"}, {"msg", "success"}, {"data", std::move(data)}});
}

Value ChannelGameServer::refused(std::string msg, std::string status) {
  return Value::dict({{"status", std::move(status)}, {"msg", std::move(msg)}});
}

Value ChannelGameServer::gift(std::string mid, std::string name, std::string amount) {
  return Value::dict({{"mid", std::move(mid)},
                      {"amount", std::move(amount)},
                      {"name", std::move(name)},
                      {"bind", "1"},
                      {"type", "1"},
                      {"icon", ""}});
}

Value ChannelGameServer::prize(std::string mid, std::string name, std::string amount, bool isSuper,
                               std::string nums) {
  return Value::dict({{"mid", std::move(mid)},
                      {"amount", std::move(amount)},
                      {"nums", std::move(nums)},
                      {"is_super", isSuper ? "1" : "0"},
                      {"name", std::move(name)},
                      {"icon", ""}});
}

std::optional<ScriptedJSONServer::Reply> ChannelGameServer::defaultReply(
    const std::string& path, const os::testing::HttpRequestRecord& request) {
  const Value claimed = Value::dict({{"status", "200"}, {"msg", "领取成功"}});
  if (path == "menu/new") {
    return Reply::JSON(Value::dict({
        {"status", "200"},
        {"msg", "success"},
        {"data", Value::array({"1", "2", "3", "4", "8"})},
        {"time", Value::dict({{"time_shop_refresh", 600},
                              {"luck_time", 60},
                              {"day_time", 120},
                              {"active_time", 180},
                              {"shop_time", 30},
                              {"level_list", Value::array({"10,20", "30,40"})}})},
    }));
  }
  if (path == "store/gmgoods") return Reply::JSON(accepted(privilegeList("GM")));
  if (path == "store/vipgoods") return Reply::JSON(accepted(privilegeList("VIP")));
  if (path == "store/getgm" || path == "store/getvip" || path == "luck/get" ||
      path == "freevideogift/get" || path == "infiniteres/getcoin" ||
      path == "infiniteres/getwelfare" || path == "infiniteres/getsuperwelfare" ||
      path == "infiniteres/getsuperprop") {
    return Reply::JSON(claimed);
  }
  if (path == "timestore/goodsnew") {
    return Reply::JSON(accepted(Value::dict({
        {"gift_no_name", "限时礼包"},
        {"notice_content", "礼包每日刷新"},
        {"list", Value::array({
                     Value::dict({{"good_id", "301"},
                                  {"gift_name", "超值礼包"},
                                  {"gift_money", "6"},
                                  {"is_all_fixed", "2"},
                                  {"is_buy", "0"},
                                  {"optional_num", "0"},
                                  {"fixed_gift", Value::array({gift("1001", "钻石", "60")})},
                                  {"optional_gift", Value::array()}}),
                     Value::dict({{"good_id", "302"},
                                  {"gift_name", "自选礼包"},
                                  {"gift_money", "30"},
                                  {"is_all_fixed", "1"},
                                  {"is_buy", "0"},
                                  {"optional_num", "1"},
                                  {"fixed_gift", Value::array({gift("1001", "钻石", "300")})},
                                  {"optional_gift", Value::array({gift("1002", "金币", "1000"),
                                                                  gift("1003", "体力", "50")})}}),
                 })},
    })));
  }
  if (path == "levelstore/goodsnew") {
    const std::string items = jsonText(Value::array({gift("1001", "钻石", "100")}));
    return Reply::JSON(accepted(Value::dict({
        {"notice_content", "等级礼包限时购买"},
        {"list", Value::array({Value::dict({{"good_id", "801"},
                                            {"good_name", "等级礼包"},
                                            {"is_buy", "0"},
                                            {"items", items},
                                            {"lost_time", "3600"},
                                            {"money", "30"}})})},
    })));
  }
  if (path == "levelstore/report") {
    return Reply::JSON(accepted(Value::dict(
        {{"ads_pic", ""}, {"items", jsonText(Value::array({gift("1001", "钻石", "100")}))}})));
  }
  if (path == "infiniteres/goodsnew") {
    return Reply::JSON(accepted(Value::dict({
        {"list", Value::array({Value::dict({{"id", "501"},
                                            {"title", "无限资源礼包"},
                                            {"content", "购买即得海量资源"},
                                            {"money", "30"},
                                            {"prop_img", ""},
                                            {"game_coin", "300"},
                                            {"welfare_nums", "1"},
                                            {"super_welfare_nums", "1"},
                                            {"is_buy", "0"},
                                            {"is_coin", "2"},
                                            {"is_welfare", "2"},
                                            {"is_superwelfare", "2"}})})},
        {"rule_content", "资源规则"},
        {"notice", "资源公告"},
    })));
  }
  if (path == "infiniteres/welfareturntable") return Reply::JSON(accepted(turntable(false)));
  if (path == "infiniteres/superwelfareturntable") return Reply::JSON(accepted(turntable(true)));
  if (path == "infiniteres/getwelfareturntable" || path == "infiniteres/getsuperwelfareturntable") {
    const int nums = formValue(request, "nums") == "5" ? 5 : 1;
    std::vector<Value> list;
    for (int i = 1; i <= nums; ++i) {
      list.push_back(prize(os::format("%d", 700 + i), os::format("奖品%d", i), "10"));
    }
    return Reply::JSON(accepted(Value::dict({{"prop_list", Value::array(std::move(list))}})));
  }
  if (path == "luck/index") {
    return Reply::JSON(
        accepted(Value::dict({{"title", "幸运玩家礼包"},
                              {"content", "恭喜获得幸运礼包"},
                              {"items", Value::array({gift("1001", "钻石", "20")})}})));
  }
  if (path == "freevideogift/index") {
    return Reply::JSON(accepted(Value::dict({
        {"is_get", "0"},
        {"items", jsonText(Value::array({gift("1001", "钻石", "10")}))},
        {"game_name", "试玩游戏"},
        {"game_icon", ""},
        {"game_desc", "观看视频领取奖励"},
        {"video_time", "15"},
        {"down_link", ""},
        {"video_url", ""},
        {"video_pic", ""},
    })));
  }
  if (path == "charge/order" || path == "charge/levelorder" || path == "charge/resorder") {
    const std::string orderID = os::format("GS%06ld", static_cast<std::int64_t>(nextSequence()));
    return Reply::JSON(
        accepted(Value::dict({{"order_id", orderID}, {"remark", formValue(request, "remark")}})));
  }
  return std::nullopt;
}

// ChannelGameServer: local stand-in of the channel game server that feeds the
// store windows and gift pop-ups. Replies are JSON objects whose "status"
// "200" means accepted; loads carry "data", purchases "data" with "order_id"
// (a new one each time, "GS000001" ...) and "remark" (the form's remark, or
// ""). Default replies, by path:
//   "menu/new"                          data ["1","2","3","4","8"], time {time_shop_refresh 600,
//                                       luck_time 60, day_time 120, active_time 180, shop_time 30,
//                                       level_list ["10,20","30,40"]}
//   "store/gmgoods", "store/vipgoods"   data {list [category], total_money, desc}
//   "store/getgm", "store/getvip"       status "200", msg "领取成功"
//   "timestore/goodsnew"                data {gift_no_name, notice_content, list [fixed, custom
//   pack]} "levelstore/goodsnew"               data {notice_content, list [level gift]}
//   "levelstore/report"                 data {ads_pic, items (JSON text)}
//   "infiniteres/goodsnew"              data {list [good], rule_content, notice}
//   "infiniteres/getcoin" | "getwelfare" | "getsuperwelfare" | "getsuperprop"   msg "领取成功"
//   "infiniteres/welfareturntable"      data {items [8 ring prizes + 1 centre], active_title,
//                                       active_rule, user_welfare_nums}
//   "infiniteres/superwelfareturntable" the same plus select_extra_items, user_superwelfare_nums,
//                                       use_superwelfare_nums
//   "infiniteres/getwelfareturntable", "infiniteres/getsuperwelfareturntable"
//                                       data {prop_list [one prize per "nums"]}
//   "luck/index"                        data {title, content, items [gift]}
//   "luck/get", "freevideogift/get"     msg "领取成功"
//   "freevideogift/index"               data {is_get "0", items (JSON text), game_name, game_icon,
//                                       game_desc, video_time, down_link, video_url, video_pic}
//   "charge/order", "charge/levelorder", "charge/resorder"   data {order_id, remark}
// Icon and picture addresses are empty texts unless a test scripts them.
#pragma once

#include "tests/servers/ScriptedJSONServer.h"

class ChannelGameServer : public ScriptedJSONServer {
 public:
  // Stops the server before this object goes: a request still being
  // handled would otherwise reach defaultReply() of a half-destroyed object.
  ~ChannelGameServer() override { stop(); }
  // {"status":"200","msg":"success","data":data} (no "data" when nil).
  static os::Value accepted(os::Value data = os::Value());
  // {"status":status,"msg":msg}.
  static os::Value refused(std::string msg, std::string status = "500");
  // A gift dictionary of the gift item model.
  static os::Value gift(std::string mid, std::string name, std::string amount);
  // A turntable prize dictionary.
  static os::Value prize(std::string mid, std::string name, std::string amount,
                         bool isSuper = false, std::string nums = "0");

 protected:
  std::optional<Reply> defaultReply(const std::string& path,
                                    const os::testing::HttpRequestRecord& request) override;
};

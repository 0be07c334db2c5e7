// ChannelGameServer: local stand-in of the channel game server that feeds the
// store windows and gift pop-ups. Replies are JSON objects whose "status"
// "200" means accepted; loads carry "data", purchases "data" with "order_id"
// (a new one each time, "GS000001" ...) and "remark" (the form's remark, or
// ""). Default replies, by path:
//   "menu/new"                          data ["1","2","3","4","8"], time {time_shop_refresh 600,
//                                       luck_time 60, day_time 120, active_time 180, shop_time 30,
//                                       level_list ["10,20","30,40"]}
//   "store/gmgoods", "store/vipgoods"   data {list [category], total_money, desc}
//   "store/getgm", "store/getvip"       status "200", msg "领取成功"; the claimed "level" is
//                                       remembered for the form's "role_id", and that role's
//                                       later lists carry "is_get" "1" in the categories of
//                                       that level (setPrivilegeList sets the categories)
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
//   "icons/<name>.png"                  a small PNG (iconPNG)
//   "pictures/<name>.gif"               an animated GIF (pictureGIF); "pictures/<name>.png" a PNG
// Purchases are signed: "charge/order", "charge/levelorder" and
// "charge/resorder" recompute the MD5 "sign" over their fields, "random" and
// the store key (orderSign) and answer a mismatch with status "500", msg
// "签名错误".
// Icon and picture addresses are empty texts unless a test scripts them.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "os/base/Data.h"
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

  // A category of the privilege lists ("is_get" left out when nil) and an
  // item of one.
  static os::Value privilegeCategory(std::string id, std::string name, std::string level,
                                     os::Value isGet, os::Value items, std::string desc = "");
  static os::Value privilegeItem(std::string mid, std::string name, os::Value amount,
                                 std::string icon = "", std::string propDesc = "");
  // The categories of "store/gmgoods" (vip false) or "store/vipgoods" from now
  // on, instead of the one default category.
  void setPrivilegeList(bool vip, os::Value categories);
  // The levels claimed so far for a role (default claim replies only).
  std::set<std::string> claimedLevels(bool vip, const std::string& roleId) const;

  // The key the store signs purchases with.
  static constexpr const char* kStoreKey = "5f3c9e1a7b2d4086c1e8f0a3b6d9c274";
  // The sign a purchase form must carry: MD5 (lower-case hex) of
  // super_user_id, game_id, service_id, role_id, good_id, remark
  // ("charge/order" only), random and the store key, joined without
  // separators.
  static std::string orderSign(const std::string& path,
                               const std::map<std::string, std::string>& form);
  // The bytes served for "icons/<name>.png": a 24 x 24 PNG of one colour
  // drawn from the name.
  static os::Data iconPNG(const std::string& name);
  // The bytes served for "pictures/<name>.gif": 120 x 60, three frames of
  // 0.1 s, looping for ever.
  static os::Data pictureGIF();
  // Addresses of an icon and an animated picture on this server.
  std::string iconURL(const std::string& name) const { return url("icons/" + name + ".png"); }
  std::string gifURL(const std::string& name) const { return url("pictures/" + name + ".gif"); }

 protected:
  std::optional<Reply> privilegeReply(const std::string& path,
                                      const os::testing::HttpRequestRecord& request);
  std::optional<Reply> defaultReply(const std::string& path,
                                    const os::testing::HttpRequestRecord& request) override;

 private:
  mutable std::mutex privilegeMutex_;
  os::Value gmCategories_, vipCategories_;
  // role id -> claimed levels
  std::map<std::string, std::set<std::string>> claimedGM_, claimedVIP_;
};

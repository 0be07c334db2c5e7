// MVPingModel: a game review or a reply to one ("Sdkcomments/get",
// "Sdkcomments/listscomments": an element of "c"."lists"), filled by the
// model mapping; Id takes the reply key "id". One object is shared by the
// review list's row and the detail page, so a like given in either shows
// in both. Registered with os/runtime as "MVPingModel". Main queue only.
#pragma once

#include <cstdint>

#include "os/base/Value.h"

class MVPingModel : public os::Object {
 public:
  // Added to the text's height at the screen width less 32 (13 pt) for the
  // detail header.
  static constexpr double kHeadExtraHeight = 147.5;
  static constexpr double kHeadTextInset = 32;
  static constexpr double kHeadFontSize = 13;

  // The form body of a review list's page: the session's "appid", "gid",
  // "username" and "cpsId" (nil sent as ""), the list's own field, then
  // "pagecode".
  static os::Value requestBody(const char* key, const os::Value& value, std::int32_t page);

  os::Value full_name;
  os::Value content;
  os::Value createtime;
  os::Value plpic;
  os::Value avatar;
  os::Value number_reply;  // NSNumber
  os::Value good;          // NSNumber: the like count
  os::Value isgood;        // NSNumber: 1 when the player liked it
  os::Value level;         // NSNumber: the reward level, below 1 none
  os::Value goldcoin;      // NSNumber
  os::Value Id;            // NSNumber, "id"
  os::Value vippic;        // "" for no VIP badge
  os::Value paypic;        // NSDictionary: "pic"; empty for no pay badge

  // The detail header's height: the stored one, else (once) the height of
  // content ("无" when empty) plus 147.5.
  double headH();
  void setHeadH(double value) { headH_ = value; }

  std::string className() const override { return "MVPingModel"; }

 private:
  double headH_ = 0;
};

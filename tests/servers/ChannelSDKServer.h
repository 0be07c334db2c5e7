// ChannelSDKServer: local stand-in of the channel SDK server. It takes the
// channel's form POSTs and answers JSON objects whose "code" "200" means
// success:
//   "init"         {"code":"200","msg":..,"data":{"notice_data":{}}}  (no notice)
//   "login/index"  {"code":"200","msg":..,"data":{"super_user_id":"100001","token":<32 hex>}}
//   "login/enter"  {"code":"200","msg":..}
//   "role/index"   {"code":"200","msg":..,"data":{"role_id":"200001"}}
//   "order/index"  {"code":"200","msg":..,"data":{"order_id":"ZELT000001"}} (a new id each time)
// The login token is the MD5 of "token" and the form's "uid", so it changes
// with the player. Tests script other replies with reply()/replyOnce() and
// read the signed fields from requestsTo(path)[i].form.
#pragma once

#include "tests/servers/ScriptedJSONServer.h"

class ChannelSDKServer : public ScriptedJSONServer {
 public:
  // Stops the server before this object goes: a request still being
  // handled would otherwise reach defaultReply() of a half-destroyed object.
  ~ChannelSDKServer() override { stop(); }
  static constexpr const char* kInit = "init";
  static constexpr const char* kLogin = "login/index";
  static constexpr const char* kLoginEnter = "login/enter";
  static constexpr const char* kRole = "role/index";
  static constexpr const char* kOrder = "order/index";

  static constexpr const char* kSuperUserID = "100001";
  static constexpr const char* kRoleID = "200001";

  // {"code":"200","msg":"success","data":data} (no "data" when nil).
  static os::Value success(os::Value data = os::Value());
  // {"code":code,"msg":msg}.
  static os::Value failure(std::string msg, std::string code = "500");
  // The "init" reply carrying a start-up notice.
  static os::Value initWithNotice(std::string title, std::string content, std::string url = "",
                                  std::string type = "1");

 protected:
  std::optional<Reply> defaultReply(const std::string& path,
                                    const os::testing::HttpRequestRecord& request) override;
};

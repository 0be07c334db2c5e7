#include "platform/pay/NotifyServer.h"

std::shared_ptr<NotifyServer> NotifyServer::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<NotifyServer>();
  result->messge = dic["b"];
  result->code = dic["z"];
  result->url = dic["c"];
  return result;
}

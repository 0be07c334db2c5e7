/*
 * Builds a pay-page reply object from one dictionary; every field passes through
 * PayReplyField::text, so numbers stay numbers.
 */
#include "platform/pay/NotifyServer.h"

#include "platform/pay/PayReplyField.h"

std::shared_ptr<NotifyServer> NotifyServer::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<NotifyServer>();
  result->messge = PayReplyField::text(dic, "b");
  result->code = PayReplyField::text(dic, "z");
  result->url = PayReplyField::text(dic, "c");
  return result;
}

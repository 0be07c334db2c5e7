#include "platform/account/MVBaseResponse.h"

std::shared_ptr<MVBaseResponse> MVBaseResponse::responseWithDic(const os::Value&) {
  return std::make_shared<MVBaseResponse>();
}

int MVBaseResponse::intField(const os::Value& reply, std::string_view key) {
  return reply[key].intValue();
}

#include "platform/account/GetNotice.h"

#include "os/base/Describe.h"

std::shared_ptr<GetNotice> GetNotice::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<GetNotice>();
  result->code = dic["code"];
  result->mesage = dic["msg"];
  const os::Value data = dic["data"];
  result->content = data["content"];
  result->status = os::describe(data["status"]);
  result->noticeId = data["id"];
  return result;
}

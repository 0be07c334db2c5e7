#include "platform/account/GetNotice.h"

#include "os/base/Describe.h"

std::shared_ptr<GetNotice> GetNotice::responseWithDic(const os::Value& dic) {
  auto result = std::make_shared<GetNotice>();
  result->code = textField(dic, "code");
  result->mesage = textField(dic, "msg");
  const os::Value data = dic["data"];
  // The JSON null is the one value of another kind content keeps: it says
  // the notice is not to be shown.
  result->content = data["content"].isNull() ? data["content"] : textField(data, "content");
  result->status = os::describe(data["status"]);
  result->noticeId = textField(data, "id");
  return result;
}

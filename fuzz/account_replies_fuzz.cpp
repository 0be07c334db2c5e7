// Account reply models and reply tests: arbitrary bytes read as JSON (any
// shape: object, array, bare value) and given to every reply model and to
// the status-field test of the account requests. No crash; the field test
// is 0 for a reply that is no object; a text field holds a text or number
// of the reply or nothing; a notice status is always text.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "os/foundation/JSONSerialization.h"
#include "platform/account/GameDetail.h"
#include "platform/account/GetNotice.h"
#include "platform/account/HelpQQAndTel.h"
#include "platform/account/LoginOut.h"
#include "platform/account/LoginResult.h"
#include "platform/account/QuickPay.h"
#include "platform/account/RegisterResult.h"
#include "platform/account/rzResult.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const os::Data bytes(data, data + size);
  const os::Value reply = os::foundation::JSONSerialization::JSONObjectWithData(
      bytes, os::foundation::kJSONReadingFragmentsAllowed);

  for (const char* key : {"z", "a", "code"}) {
    const int value = MVBaseResponse::intField(reply, key);
    if (!reply.isDict()) FUZZ_CHECK(value == 0);
  }
  // A text field holds the reply's text or number, else nothing.
  auto textOnly = [&](const os::Value& field, const char* key) {
    const os::Value sent = reply[key];
    return field == ((sent.isString() || sent.isNumber()) ? sent : os::Value());
  };
  auto login = LoginResult::responseWithDic(reply);
  FUZZ_CHECK(textOnly(login->code, "z"));
  FUZZ_CHECK(textOnly(login->urserPwd, "c"));
  auto registered = RegisterResult::responseWithDic(reply);
  FUZZ_CHECK(textOnly(registered->mesage, "d"));
  auto checked = rzResult::responseWithDic(reply);
  FUZZ_CHECK(textOnly(checked->rzStatus, "nrz"));
  auto notice = GetNotice::responseWithDic(reply);
  FUZZ_CHECK(!notice->status.empty());
  if (!reply["data"].isDict()) FUZZ_CHECK(notice->status == "(null)");
  LoginOut::responseWithDic(reply);
  HelpQQAndTel::responseWithDic(reply);
  QuickPay::responseWithDic(reply);
  GameDetail::responseWithDic(reply);
  MVBaseResponse::responseWithDic(reply);
  return 0;
}

#include "platform/account/MVSubViewModel.h"

#include "os/runtime/ClassBuilder.h"
#include "platform/net/NSObject+MVKeyValue.h"

OS_RUNTIME_REGISTER(MVSubViewModel) {
  os::runtime::ClassBuilder<MVSubViewModel>("MVSubViewModel")
      .property("nickname", &MVSubViewModel::nickname, "NSString")
      .property("username", &MVSubViewModel::username, "NSString")
      .property("sign", &MVSubViewModel::sign, "NSString")
      .property("login_time", &MVSubViewModel::login_time, "NSString")
      .property("lasttime", &MVSubViewModel::lasttime, "NSString");
}

std::vector<std::shared_ptr<MVSubViewModel>> MVSubViewModel::modelsOfList(const os::Value& list) {
  std::vector<std::shared_ptr<MVSubViewModel>> models;
  const auto* cls = os::runtime::Class::named("MVSubViewModel");
  if (!cls) return models;
  const os::Value mapped = NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(*cls, list);
  if (!mapped.isArray()) return models;
  for (const auto& item : mapped.items()) {
    if (auto model = item.objectAs<MVSubViewModel>()) models.push_back(model);
  }
  return models;
}

bool MVSubViewModel::isLast() const { return lasttime.boolValue(); }

/*
 * Turns the list of a login reply into sub-account models. Entries are first reduced to
 * dictionaries with a usable username and plain fields, then cut to the row limit, then mapped by
 * property name through the class registered here. The limit comes after the filter, so unusable
 * entries do not take up rows.
 */
#include "platform/account/MVSubViewModel.h"

#include "os/runtime/ClassBuilder.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/NSObject+MVKeyValue.h"

OS_RUNTIME_REGISTER(MVSubViewModel) {
  os::runtime::ClassBuilder<MVSubViewModel>("MVSubViewModel")
      .property("nickname", &MVSubViewModel::nickname, "NSString")
      .property("username", &MVSubViewModel::username, "NSString")
      .property("sign", &MVSubViewModel::sign, "NSString")
      .property("login_time", &MVSubViewModel::login_time, "NSString")
      .property("lasttime", &MVSubViewModel::lasttime, "NSString");
}

os::Value MVSubViewModel::usableEntries(const os::Value& list) {
  std::vector<os::Value> entries;
  for (const os::Value& entry : list.items()) {
    if (!entry.isDict()) continue;
    const os::Value username = entry["username"];
    if (!username.isString() && !username.isNumber()) continue;
    std::vector<std::pair<std::string, os::Value>> fields;
    for (const char* key : {"nickname", "username", "sign", "login_time", "lasttime"}) {
      const os::Value value = entry[key];
      // A field of another kind, such as a nested dictionary, is left out while the entry itself
      // stays.
      if (value.isString() || value.isNumber()) fields.emplace_back(key, value);
    }
    entries.push_back(os::Value::dict(std::move(fields)));
  }
  return os::Value::array(std::move(entries));
}

std::vector<std::shared_ptr<MVSubViewModel>> MVSubViewModel::modelsOfList(const os::Value& list) {
  std::vector<std::shared_ptr<MVSubViewModel>> models;
  const auto* cls = os::runtime::Class::named("MVSubViewModel");
  if (!cls) return models;
  const os::Value mapped = NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(
      *cls, MVBaseResponse::shownRows(usableEntries(list)));
  if (!mapped.isArray()) return models;
  for (const auto& item : mapped.items()) {
    // Items that are no model are skipped, so the result holds no null pointer; the chooser
    // dereferences its rows without a test.
    if (auto model = item.objectAs<MVSubViewModel>()) models.push_back(model);
  }
  return models;
}

bool MVSubViewModel::isLast() const { return lasttime.boolValue(); }

/*
 * Registers the sub-account's fields by name for the model mapping and reads lasttime as the
 * last-used flag; isShow is not registered, and a new model starts folded.
 */
#include "platform/usercenter/MVSuSubNameModel.h"

#include "os/runtime/ClassBuilder.h"

OS_RUNTIME_REGISTER(MVSuSubNameModel) {
  using C = MVSuSubNameModel;
  os::runtime::ClassBuilder<C>("MVSuSubNameModel")
      .property("rolename", &C::rolename, "NSString")
      .property("zonename", &C::zonename, "NSString")
      .property("rolelevel", &C::rolelevel, "NSString")
      .property("lasttime", &C::lasttime, "NSString")
      .property("nickname", &C::nickname, "NSString")
      .property("username", &C::username, "NSString");
}

bool MVSuSubNameModel::isLast() const { return lasttime.boolValue(); }

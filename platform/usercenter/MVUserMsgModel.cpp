/*
 * Declares the message's fields to the runtime for the mapping and reads its status as a flag.
 */
#include "platform/usercenter/MVUserMsgModel.h"

#include "os/runtime/ClassBuilder.h"

OS_RUNTIME_REGISTER(MVUserMsgModel) {
  using C = MVUserMsgModel;
  os::runtime::ClassBuilder<C>("MVUserMsgModel")
      .property("msgId", &C::msgId, "NSNumber")
      .property("status", &C::status, "NSString")
      .property("title", &C::title, "NSString")
      .property("content", &C::content, "NSString")
      .property("addtime", &C::addtime, "NSString")
      .property("url", &C::url, "NSString")
      .classHook("mk_replacedKeyFromPropertyName", [] {
        // Maps property to reply key, in that order: msgId is read from "id", the others keep
        // their own names.
        return os::Value::dict({{"msgId", "id"}});
      });
}

bool MVUserMsgModel::isRead() const { return status.boolValue(); }

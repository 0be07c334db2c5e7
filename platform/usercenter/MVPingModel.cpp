/*
 * Holds the values of a review or reply, builds the form body for a page of a review list and
 * works out the detail header's height. The registration ties the mapped keys to the fields, while
 * requestBody takes the session values from ShareVale at the time of the call.
 */
#include "platform/usercenter/MVPingModel.h"

#include "os/runtime/ClassBuilder.h"
#include "os/ui/Screen.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVPingModel) {
  using C = MVPingModel;
  os::runtime::ClassBuilder<C>("MVPingModel")
      .property("full_name", &C::full_name, "NSString")
      .property("content", &C::content, "NSString")
      .property("createtime", &C::createtime, "NSString")
      .property("plpic", &C::plpic, "NSString")
      .property("avatar", &C::avatar, "NSString")
      .property("number_reply", &C::number_reply, "NSNumber")
      .property("good", &C::good, "NSNumber")
      .property("isgood", &C::isgood, "NSNumber")
      .property("level", &C::level, "NSNumber")
      .property("goldcoin", &C::goldcoin, "NSNumber")
      .property("Id", &C::Id, "NSNumber")
      .property("vippic", &C::vippic, "NSString")
      .property("paypic", &C::paypic, "NSDictionary")
      .classHook("mk_replacedKeyFromPropertyName", [] {
        // Maps the property Id to the reply key "id", as the two differ in case.
        return os::Value::dict({{"Id", "id"}});
      });
}

double MVPingModel::headH() {
  // Zero means not measured yet, so setHeadH(0) brings a new measurement. A stored height is kept
  // even if content or the screen width changes later. On a screen 375 wide the text is measured
  // at 343, and a text height of 40 gives 187.5.
  if (headH_ != 0) return headH_;
  const double width = os::ui::Screen::mainScreen().bounds().size.width - kHeadTextInset;
  // The text as the header shows it (cut for display), not the whole review.
  headH_ = NSString_URLEncode::getHeightWithText(os::Value(mvuc::textOf(content)), width,
                                                 kHeadFontSize) +
           kHeadExtraHeight;
  return headH_;
}

os::Value MVPingModel::requestBody(const char* key, const os::Value& value, std::int32_t page) {
  auto& store = ShareVale::sharedInstance();
  // The caller's value goes in as given, without orEmpty, and its key must differ from the fixed
  // ones.
  return os::Value::dict({{"appid", mvuc::orEmpty(store.appID())},
                          {"gid", mvuc::orEmpty(store.gameID())},
                          {"username", mvuc::orEmpty(store.userName())},
                          {"cpsId", mvuc::orEmpty(store.chanelid())},
                          {key, value},
                          {"pagecode", page}});
}

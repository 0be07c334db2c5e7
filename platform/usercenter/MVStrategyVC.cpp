/*
 * Supplies the guide list's settings to its base: the empty text, the row height, no pull-down
 * header, and in paging the path, reply layout and request body.
 */
#include "platform/usercenter/MVStrategyVC.h"

#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/usercenter/MVValueText.h"

namespace {

using mvuc::orEmpty;

}  // namespace

MVStrategyVC::MVStrategyVC() : MVLinkListVC(kEmptyText, kRowHeight, false) {
  paging.path = kMVAPIGuides;
  paging.layout = MVListPaging::Layout::Lists;
  // Runs for each page asked for and reads the session then, so nothing about the player is stored
  // here.
  paging.body = [](std::int32_t page) {
    auto& store = ShareVale::sharedInstance();
    return os::Value::dict({{"username", orEmpty(store.userName())},
                            {"gid", orEmpty(store.gameID())},
                            {"cpsId", orEmpty(store.chanelid())},
                            {"type", "ios"},
                            {"appid", orEmpty(store.appID())},
                            {"pagecode", page}});
  };
}

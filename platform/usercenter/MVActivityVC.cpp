/*
 * Sets up the shared link list for activities by giving its paging a path, a reply layout and a
 * body builder.
 */
#include "platform/usercenter/MVActivityVC.h"

#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/usercenter/MVValueText.h"

namespace {

using mvuc::orEmpty;

}  // namespace

MVActivityVC::MVActivityVC()
    : MVLinkListVC(kEmptyText, os::ui::kTableViewAutomaticDimension, true) {
  paging.path = kMVAPIGameActivity;
  paging.layout = MVListPaging::Layout::Lists;
  // Called with the page number for a request, so the body holds the store's values at that
  // moment, not those at construction.
  paging.body = [](std::int32_t page) {
    auto& store = ShareVale::sharedInstance();
    return os::Value::dict({{"username", orEmpty(store.userName())},
                            {"gid", orEmpty(store.gameID())},
                            {"cpsId", orEmpty(store.chanelid())},
                            {"appid", orEmpty(store.appID())},
                            {"type", "ios"},
                            {"pagecode", page}});
  };
}

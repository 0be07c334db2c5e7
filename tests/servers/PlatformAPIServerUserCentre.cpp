// The platform API stand-in's user-centre lists: messages, sub-accounts
// with their roles, the welfare page, activities, gift packs, server
// openings and game bookings. Reply keys as the platform API has them:
//   "Mynews/listnews"        "a", "b", "c" (messages), "nowpage", "allnum"
//   "Mynews/news"            "a", "b"
//   "Sdkhome/myxiaohao"      "a", "b", "c" (sub-accounts with their roles)
//   "Sdkhome/editxiaohao"    "a", "b"
//   "Sdkdetail/fuli"         "a", "b", "c" {"fanli", "vipList", "box_content"}
//   "Sdkdetail/gameActivity" "lists", "now_page", "total_page"
//   "Sdkdetail/card"         the bare array of the type's packs
//   "Card/receive"           "a", "b"
//   "Server/lists2"          "auto", "lists", "now_page", "total_page"
//   "Sdkhome/bookinglist", "Sdkhome/mybookinglist"  "lists", "now_page", "total_page"
#include <algorithm>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

// A parameter as text: form fields are texts, scrambled ones may be numbers.
std::string parameter(const os::Value& parameters, const char* key) {
  // Lists and dictionaries count as absent: they give "", just like a missing key, so the handlers
  // need no type checks of their own.
  const os::Value value = parameters[key];
  if (value.isString()) return value.str();
  if (value.isNumber()) return os::describe(value);
  return "";
}

// Gives 0 for a missing or malformed number, which pageRange() answers with no rows and the
// replies echo as the page.
long pageNumber(const os::Value& parameters) {
  const std::string text = parameter(parameters, "pagecode");
  long page = 0;
  for (char c : text) {
    // The limit is tested before the multiplication, so the result is at most 1000000 * 10 + 9 =
    // 10000009 and fits even a 32-bit long. A longer number gives 0, not a cut-off value.
    if (c < '0' || c > '9' || page > 1000000) return 0;
    page = page * 10 + (c - '0');
  }
  return page;
}

// The rows of page `page` (1-based) of `count` rows, as [begin, end).
std::pair<std::size_t, std::size_t> pageRange(std::size_t count, long page, int size) {
  // Must come before the casts below: page 0 would make page - 1 negative and wrap to a huge
  // unsigned offset.
  if (page < 1 || size < 1) return {0, 0};
  const std::size_t begin = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(size);
  // Page 3 of 5 rows in pages of 2 begins at 4 and gives [4, 5); page 4 would begin at 6 and gives
  // the empty range [5, 5).
  if (begin >= count) return {count, count};
  return {begin, std::min(count, begin + static_cast<std::size_t>(size))};
}

// The last page may be partly filled, so the division rounds up: 5 rows in pages of 2 give 6 / 2 =
// 3 pages, no rows give 0.
long long pageCount(std::size_t count, int size) {
  return size < 1 ? 0 : static_cast<long long>((count + size - 1) / size);
}

}  // namespace

// One size for all paged lists, guides and reviews included. A value below 1 is accepted and makes
// those lists empty with 0 pages. Gift packs and sub-accounts are not paged.
void PlatformAPIServer::setPageSize(int rows) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  pageSize_ = rows;
}

// Replaces the account's whole list, read marks included. The account itself is not checked here.
void PlatformAPIServer::setMessages(std::string_view account, std::vector<Message> messages) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  messages_[std::string(account)] = std::move(messages);
}

std::vector<PlatformAPIServer::Message> PlatformAPIServer::messages(
    std::string_view account) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Uses find() because operator[] would add an entry for an unknown account and isn't available
  // on a const map.
  auto it = messages_.find(std::string(account));
  return it == messages_.end() ? std::vector<Message>() : it->second;
}

// Tells "no messages" from "nothing unread": an account without messages gives an empty optional,
// one whose messages are all read gives 0. Takes no lock itself, unlike messages(), so the caller
// has to see to it that messages_ doesn't change meanwhile.
std::optional<int> PlatformAPIServer::unreadMessageCount(const std::string& account) const {
  auto it = messages_.find(account);
  if (it == messages_.end() || it->second.empty()) return std::nullopt;
  return static_cast<int>(std::count_if(it->second.begin(), it->second.end(),
                                        [](const Message& m) { return !m.read; }));
}

void PlatformAPIServer::setWelfare(Welfare welfare) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  welfare_ = std::move(welfare);
}

void PlatformAPIServer::setActivities(std::vector<Activity> activities) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  activities_ = std::move(activities);
}

// Codes claimed earlier stay in giftCodes_, so a new pack with the id of an old one shows as
// claimed for the accounts that had claimed that id.
void PlatformAPIServer::setGifts(std::vector<Gift> gifts) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  gifts_ = std::move(gifts);
}

// Empty until the account has claimed the pack through "Card/receive", which creates the code.
std::optional<std::string> PlatformAPIServer::giftCode(std::string_view account,
                                                       std::string_view giftId) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  auto it = giftCodes_.find({std::string(account), std::string(giftId)});
  if (it == giftCodes_.end()) return std::nullopt;
  return it->second;
}

// Both parts change under one lock, so a reader holding it can't see new openings with the old
// "auto" value. A nil autoOpen leaves "auto" out of the reply.
void PlatformAPIServer::setServerOpenings(std::vector<ServerOpening> openings, os::Value autoOpen) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  openings_ = std::move(openings);
  autoOpen_ = std::move(autoOpen);
}

void PlatformAPIServer::setGames(std::vector<Game> games) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  games_ = std::move(games);
}

// The ids are not checked against the games. An id without a game simply yields no row, and the
// booked list follows the order of the games, not of these ids.
void PlatformAPIServer::setBookings(std::string_view account, std::vector<std::string> gameIds) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  bookings_[std::string(account)] = std::move(gameIds);
}

// Registers one handler per API path. Form and scrambled requests reach the handlers in the same
// shape and are read through parameter(). Changes to sub-accounts go through the pointer from
// findAccount() and last beyond the request.
void PlatformAPIServer::addUserCentreRoutes() {
  // Messages (form): "username", "channel", "pagecode".
  routes_["Mynews/listnews"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string name = parameter(p, "username");
    // Has to come before the operator[] below, which adds an empty list for a name it doesn't
    // know; only existing accounts get an entry that way.
    if (!findAccount(name)) return os::Value::dict({{"a", 0}, {"b", "用户不存在"}});
    const auto& list = messages_[name];
    const long page = pageNumber(p);
    const auto [begin, end] = pageRange(list.size(), page, pageSize_);
    std::vector<os::Value> rows;
    for (std::size_t i = begin; i < end; ++i) {
      const Message& m = list[i];
      // The id is stored as text but sent as a number. The leading "0" lets an empty id parse as 0
      // where std::stoll would throw, and doesn't alter others: "12" is read from "012" as 12.
      rows.push_back(os::Value::dict({{"id", os::Value(std::stoll("0" + m.id))},
                                      {"status", m.read ? "1" : "0"},
                                      {"title", m.title},
                                      {"content", m.content},
                                      {"addtime", m.addtime},
                                      {"url", m.url}}));
    }
    // "allnum" carries the number of pages, not of messages: 5 messages in pages of 2 give 3.
    return os::Value::dict({{"a", 1},
                            {"b", "获取成功"},
                            {"c", os::Value::array(std::move(rows))},
                            {"nowpage", page},
                            {"allnum", pageCount(list.size(), pageSize_)}});
  };
  // Read mark (form): "id", "username".
  routes_["Mynews/news"] = [this](const Request& request) {
    const auto& p = request.parameters;
    // Needs no account check: an unknown account has no messages here and ends in the same refusal
    // as an unknown id.
    auto it = messages_.find(parameter(p, "username"));
    if (it != messages_.end()) {
      for (auto& m : it->second) {
        // Brings the stored id into the form "Mynews/listnews" sent it in, so a stored "007",
        // listed as 7, is found by "7". Comparing the stored text directly would miss it.
        if (std::to_string(std::stoll("0" + m.id)) != parameter(p, "id")) continue;
        m.read = true;
        // Marking a message that is already read succeeds as well, so a repeated request does no
        // harm.
        return os::Value::dict({{"a", 1}, {"b", "已读"}});
      }
    }
    return os::Value::dict({{"a", 0}, {"b", "消息不存在"}});
  };
  // Sub-accounts with their roles (scrambled): "username", "gid", "cpsId", "appid".
  routes_["Sdkhome/myxiaohao"] = [this](const Request& request) {
    Account* account = findAccount(parameter(request.parameters, "username"));
    if (!account) return os::Value::dict({{"a", 0}, {"b", "用户不存在"}});
    std::vector<os::Value> rows;
    for (const auto& sub : account->subAccounts) {
      // "lasttime" is a yes or no: whether this sub-account is the one recorded in the account's
      // lastSubAccount.
      rows.push_back(os::Value::dict({{"rolename", sub.roleName},
                                      {"zonename", sub.zoneName},
                                      {"rolelevel", sub.roleLevel},
                                      {"lasttime", sub.username == account->lastSubAccount},
                                      {"nickname", sub.nickname},
                                      {"username", sub.username}}));
    }
    return os::Value::dict({{"a", 1}, {"b", ""}, {"c", os::Value::array(std::move(rows))}});
  };
  // Rename (scrambled): "username", "gid", "appid", "xiaohao", "nickname".
  routes_["Sdkhome/editxiaohao"] = [this](const Request& request) {
    const auto& p = request.parameters;
    Account* account = findAccount(parameter(p, "username"));
    if (!account) return os::Value::dict({{"a", 0}, {"b", "用户不存在"}});
    const std::string nickname = parameter(p, "nickname");
    // The length counts UTF-16 units, not bytes or characters. A common Chinese character is one
    // unit although it takes three bytes in UTF-8, while an emoji outside the basic plane is two,
    // so four of those fit and five don't.
    const std::size_t length = os::toUTF16(nickname).size();
    // Checked before the sub-account is looked up, so a bad nickname is reported even if "xiaohao"
    // is unknown too.
    if (length == 0 || length > 8) return os::Value::dict({{"a", 0}, {"b", "昵称无效"}});
    for (auto& sub : account->subAccounts) {
      if (sub.username != parameter(p, "xiaohao")) continue;
      sub.nickname = nickname;
      return os::Value::dict({{"a", 1}, {"b", "修改成功"}});
    }
    return os::Value::dict({{"a", 0}, {"b", "小号不存在"}});
  };
  // Role report (scrambled): "z" name, "d" role name, "e" level, "x" zone
  // name, "xh" the sub-account the role belongs to.
  routes_["User/setRole"] = [this](const Request& request) {
    const auto& p = request.parameters;
    Account* account = findAccount(parameter(p, "z"));
    if (!account) return os::Value::dict({{"code", 0}, {"msg", "账号不存在"}});
    // All three fields are overwritten, and a field missing from the request is stored as "". A
    // sub-account that isn't found changes nothing and still gets the success reply below.
    for (auto& sub : account->subAccounts) {
      if (sub.username != parameter(p, "xh")) continue;
      sub.roleName = parameter(p, "d");
      sub.roleLevel = parameter(p, "e");
      sub.zoneName = parameter(p, "x");
    }
    return os::Value::dict({{"code", 1}, {"msg", "设置成功"}});
  };
  // Welfare (form): "username", "gid", "cpsId", "appid".
  routes_["Sdkdetail/fuli"] = [this](const Request& request) {
    if (!findAccount(parameter(request.parameters, "username"))) {
      return os::Value::dict({{"a", 0}, {"b", "用户不存在"}});
    }
    std::vector<os::Value> vip;
    // Each pair becomes a dictionary with "item1" and "item2", in the order given to setWelfare().
    for (const auto& [level, amount] : welfare_.vip) {
      vip.push_back(os::Value::dict({{"item1", level}, {"item2", amount}}));
    }
    return os::Value::dict({{"a", 1},
                            {"b", "获取成功"},
                            {"c", os::Value::dict({{"fanli", welfare_.rebate},
                                                   {"vipList", os::Value::array(std::move(vip))},
                                                   {"box_content", welfare_.text}})}});
  };
  // Activities (form): "username", "gid", "cpsId", "appid", "type", "pagecode".
  routes_["Sdkdetail/gameActivity"] = [this](const Request& request) {
    // "type" is not read, so each type gets the same activities.
    const long page = pageNumber(request.parameters);
    const auto [begin, end] = pageRange(activities_.size(), page, pageSize_);
    std::vector<os::Value> rows;
    for (std::size_t i = begin; i < end; ++i) {
      const Activity& a = activities_[i];
      std::vector<std::pair<std::string, os::Value>> row = {{"flag", a.flag},
                                                            {"flag_color", a.flagColor},
                                                            {"post_title", a.title},
                                                            {"post_date", a.date},
                                                            {"pic1", a.picture}};
      // An activity without an address gets no "openurl" key at all, which is why the row is built
      // as a list of pairs first.
      if (!a.url.empty()) row.emplace_back("openurl", a.url);
      rows.push_back(os::Value::dict(std::move(row)));
    }
    return os::Value::dict({{"lists", os::Value::array(std::move(rows))},
                            {"now_page", page},
                            {"total_page", pageCount(activities_.size(), pageSize_)}});
  };
  // Gift packs of a type (form): "appid", "gid", "username", "lx".
  routes_["Sdkdetail/card"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string name = parameter(p, "username");
    std::vector<os::Value> rows;
    for (const auto& gift : gifts_) {
      // Compared as texts: type 1 matches "1" but not "01", and a request without "lx" gets an
      // empty array.
      if (std::to_string(gift.type) != parameter(p, "lx")) continue;
      // An entry in giftCodes_ is what makes a pack claimed, so this must be find(); operator[]
      // would claim each listed pack with an empty code. The account isn't checked, and an unknown
      // name sees the packs as unclaimed.
      auto code = giftCodes_.find({name, gift.id});
      const bool claimed = code != giftCodes_.end();
      rows.push_back(os::Value::dict({{"id", gift.id},
                                      {"name", gift.name},
                                      {"status", claimed ? 1 : 0},
                                      {"code", claimed ? code->second : ""},
                                      {"card_context", gift.usage},
                                      {"end_time", gift.endTime},
                                      {"excerpt", gift.excerpt}}));
    }
    return os::Value::array(std::move(rows));
  };
  // Claim (scrambled): "cardid", "username".
  routes_["Card/receive"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string name = parameter(p, "username");
    const std::string id = parameter(p, "cardid");
    if (!findAccount(name)) return os::Value::dict({{"a", 0}, {"b", "用户不存在"}});
    auto gift =
        std::find_if(gifts_.begin(), gifts_.end(), [&](const Gift& g) { return g.id == id; });
    if (gift == gifts_.end()) return os::Value::dict({{"a", 0}, {"b", "礼包不存在"}});
    // Keeps the first code: without this check a second claim would overwrite it with a new one.
    if (giftCodes_.count({name, id})) return os::Value::dict({{"a", 0}, {"b", "您已领取过该礼包"}});
    // If nextSequence() returns 3, pack "7" gets the code "GC7-1003". The reply doesn't carry the
    // code; a client finds it by asking "Sdkdetail/card" again.
    giftCodes_[{name, id}] = "GC" + id + "-" + std::to_string(1000 + nextSequence());
    return os::Value::dict({{"a", 1}, {"b", "领取成功"}});
  };
  // Server openings (form): "gid", "pagecode".
  routes_["Server/lists2"] = [this](const Request& request) {
    const long page = pageNumber(request.parameters);
    const auto [begin, end] = pageRange(openings_.size(), page, pageSize_);
    std::vector<os::Value> rows;
    for (std::size_t i = begin; i < end; ++i) {
      const ServerOpening& s = openings_[i];
      rows.push_back(os::Value::dict(
          {{"servername", s.name}, {"day", s.day}, {"hour", s.hour}, {"status", s.open ? 1 : 0}}));
    }
    // Pairs instead of a dictionary literal, since "auto" is only there when a value was set. The
    // other keys are there even without rows.
    std::vector<std::pair<std::string, os::Value>> reply;
    if (!autoOpen_.isNil()) reply.emplace_back("auto", autoOpen_);
    reply.emplace_back("lists", os::Value::array(std::move(rows)));
    reply.emplace_back("now_page", page);
    reply.emplace_back("total_page", pageCount(openings_.size(), pageSize_));
    return os::Value::dict(std::move(reply));
  };
  // Bookable games and the account's bookings (form): "username", "type",
  // "cpsId", "pagecode".
  auto gameList = [this](const Request& request, bool booked) {
    const auto& p = request.parameters;
    std::vector<const Game*> list;
    // An account without bookings gets an empty list here, so its booked games are an empty page
    // and not a refusal.
    const auto& ids = bookings_[parameter(p, "username")];
    for (const auto& game : games_) {
      // With booked false the test passes at once and each game is listed, including those the
      // account has booked.
      if (!booked || std::find(ids.begin(), ids.end(), game.id) != ids.end()) {
        list.push_back(&game);
      }
    }
    const long page = pageNumber(p);
    // The range is taken after the filter, so pages and "total_page" count only the games of the
    // list asked for.
    const auto [begin, end] = pageRange(list.size(), page, pageSize_);
    std::vector<os::Value> rows;
    for (std::size_t i = begin; i < end; ++i) {
      const Game& g = *list[i];
      std::vector<os::Value> keywords(g.keywords.begin(), g.keywords.end());
      // "booking" follows the list that was asked for: "1" in the account's own list, "0" in the
      // general one. The id gets the same leading "0" as the message ids.
      rows.push_back(os::Value::dict({{"id", os::Value(std::stoll("0" + g.id))},
                                      {"pic1", g.picture},
                                      {"welfare", g.welfare},
                                      {"booking", booked ? "1" : "0"},
                                      {"box_discount", g.discount},
                                      {"downloadnum", g.players},
                                      {"gamesize", g.size},
                                      {"gamename", g.name},
                                      {"fuli", os::Value::array(std::move(keywords))}}));
    }
    return os::Value::dict({{"lists", os::Value::array(std::move(rows))},
                            {"now_page", page},
                            {"total_page", pageCount(list.size(), pageSize_)}});
  };
  // Both routes hold their own copy of gameList, as the local one is gone once this function
  // returns. They differ only in the flag.
  routes_["Sdkhome/bookinglist"] = [gameList](const Request& r) { return gameList(r, false); };
  routes_["Sdkhome/mybookinglist"] = [gameList](const Request& r) { return gameList(r, true); };
}

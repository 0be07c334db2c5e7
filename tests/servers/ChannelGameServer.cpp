/*
 * Supplies the canned answers of a game service: defaultReply compares the request path with the
 * ones it knows and returns JSON, a generated picture or, when none matches, nullopt. The
 * privilege paths go on to privilegeReply, which remembers claims per role and marks the claimed
 * levels in later lists. Order paths have their signature recomputed by orderSign before an order
 * number is given out. The privilege lists and claims are shared state under privilegeMutex_;
 * apart from order numbers, the other answers depend only on constants and the request.
 */
#include "tests/servers/ChannelGameServer.h"

#include <cstdint>
#include <functional>

#include "os/base/Describe.h"
#include "os/crypto/Digest.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageProperties.h"

namespace {

using os::Value;

// A form field wins over a query item of the same key. A key found in neither gives an empty
// string, so callers cannot tell an absent field from an empty one.
std::string formValue(const os::testing::HttpRequestRecord& request, const std::string& key) {
  auto it = request.form.find(key);
  if (it != request.form.end()) return it->second;
  auto q = request.queryItems.find(key);
  return q == request.queryItems.end() ? std::string() : q->second;
}

// Provides both the built-in entry and the outer dictionary: privilegeReply replaces "list" but
// keeps "total_money" and "desc". The entry's level is "1", so a claim of level 1 marks it.
Value privilegeList(const std::string& kind) {
  return Value::dict({
      {"list", Value::array({Value::dict({
                   {"id", "1"},
                   {"name", kind + "特权一"},
                   {"level", "1"},
                   {"desc", kind + "特权说明"},
                   {"is_get", "0"},
                   {"items", Value::array({Value::dict({
                                 {"mid", "1001"},
                                 {"amount", "10"},
                                 {"name", "钻石"},
                                 {"bind", "1"},
                                 {"type", "1"},
                                 {"icon", ""},
                                 {"prop_id", "1001"},
                                 {"prop_name", "钻石"},
                                 {"prop_icon", ""},
                                 {"prop_desc", "游戏内通用货币"},
                             })})},
               })})},
      {"total_money", "0"},
      {"desc", kind + "特权"},
  });
}

// Builds eight plain prizes, ids 701 to 708 with amounts 10 to 80, and a super prize, 799. The
// draw replies in defaultReply number their prizes from 701 as well, so a drawn id can be found on
// the wheel.
Value turntable(bool super) {
  std::vector<Value> items;
  for (int i = 1; i <= 8; ++i) {
    items.push_back(ChannelGameServer::prize(os::format("%d", 700 + i), os::format("奖品%d", i),
                                             os::format("%d", i * 10)));
  }
  items.push_back(ChannelGameServer::prize("799", "大奖", "1", true));
  std::vector<std::pair<std::string, Value>> data = {
      {"items", Value::array(std::move(items))},
      {"active_title", super ? "超级福利转盘" : "福利转盘"},
      {"active_rule", "每次抽奖消耗一次次数"},
  };
  // The two wheels count under different keys, so a client must read the one that fits the wheel.
  // Only the super wheel has an extra prize, with "nums" of 10.
  if (super) {
    data.emplace_back("select_extra_items",
                      ChannelGameServer::prize("798", "额外大奖", "1", true, "10"));
    data.emplace_back("user_superwelfare_nums", "1");
    data.emplace_back("use_superwelfare_nums", "0");
  } else {
    data.emplace_back("user_welfare_nums", "1");
  }
  return Value::dict(std::move(data));
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The size test must come first: for a text shorter than the tail the unsigned subtraction would
  // wrap, and compare would throw.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A bitmap of one colour with a darker frame line, so a picture is told
// apart from a flat fill.
os::graphics::BitmapPtr solidBitmap(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g,
                                    std::uint8_t b) {
  auto bitmap = os::graphics::Bitmap::create(w, h, os::graphics::PixelFormat::straightRGBA());
  for (std::size_t y = 0; y < h; ++y) {
    // Each row is fetched by its index, so the code does not depend on how rows are spaced in
    // memory.
    std::uint8_t* row = bitmap->mutableRow(y);
    for (std::size_t x = 0; x < w; ++x) {
      const bool edge = x == 0 || y == 0 || x + 1 == w || y + 1 == h;
      // Integer halving: a red of 230 becomes 115 on the frame line. Alpha is not premultiplied in
      // this format, so colours are written as given.
      row[x * 4] = edge ? r / 2 : r;
      row[x * 4 + 1] = edge ? g / 2 : g;
      row[x * 4 + 2] = edge ? b / 2 : b;
      row[x * 4 + 3] = 255;
    }
  }
  return bitmap;
}

// Returns empty data when no destination can be made for the type or finalizing fails. The
// destination is created for exactly as many frames as the loop adds, and the data is read only
// after finalizing. All frames share the same frame properties.
os::Data encode(const char* type, const std::vector<os::graphics::BitmapPtr>& frames,
                const Value& fileProperties, const Value& frameProperties) {
  auto destination = os::graphics::ImageDestination::createWithData(type, frames.size());
  if (!destination) return {};
  if (!fileProperties.isNil()) destination->setProperties(fileProperties);
  for (const auto& frame : frames) destination->addImage(frame, frameProperties);
  return destination->finalize() ? destination->data() : os::Data();
}

}  // namespace

// Joins the values without separators in a fixed order that a client must repeat exactly; an
// absent field adds nothing. With user 7, game 3, service 1, role 5, good 301 and random 99, the
// text for "charge/levelorder" is "731530199" followed by kStoreKey.
std::string ChannelGameServer::orderSign(const std::string& path,
                                         const std::map<std::string, std::string>& form) {
  auto field = [&](const char* key) {
    auto it = form.find(key);
    return it == form.end() ? std::string() : it->second;
  };
  std::string text = field("super_user_id") + field("game_id") + field("service_id") +
                     field("role_id") + field("good_id");
  // Only this path signs the remark, between good_id and random. The other order paths leave it
  // out of the text even when one is sent.
  if (path == "charge/order") text += field("remark");
  text += field("random");
  text += kStoreKey;
  return os::crypto::md5Hex(text);
}

os::Data ChannelGameServer::iconPNG(const std::string& name) {
  // The colour comes from the name, so a name gives the same icon throughout a run. std::hash
  // differs between standard libraries, so expected bytes should come from this method and not
  // from a stored file. Channels lie between 64 and 255: a hash of 200 gives 64 + 8 = 72 for red
  // and 64 for the other two.
  const std::size_t h = std::hash<std::string>{}(name);
  return encode(os::graphics::kUTTypePNG,
                {solidBitmap(24, 24, static_cast<std::uint8_t>(64 + h % 192),
                             static_cast<std::uint8_t>(64 + (h >> 8) % 192),
                             static_cast<std::uint8_t>(64 + (h >> 16) % 192))},
                Value(), Value());
}

// Three frames of equal size in clearly different colours, so a change of frame is visible. A loop
// count of 0 means endless in GIF, and at 0.1 seconds a frame one round takes 0.3 seconds.
os::Data ChannelGameServer::pictureGIF() {
  return encode(os::graphics::kUTTypeGIF,
                {solidBitmap(120, 60, 230, 80, 40), solidBitmap(120, 60, 40, 160, 230),
                 solidBitmap(120, 60, 60, 200, 90)},
                Value::dict({{os::graphics::kImagePropertyGIFDictionary,
                              Value::dict({{os::graphics::kImagePropertyGIFLoopCount, 0}})}}),
                Value::dict({{os::graphics::kImagePropertyGIFDictionary,
                              Value::dict({{os::graphics::kImagePropertyGIFDelayTime, 0.1}})}}));
}

Value ChannelGameServer::accepted(Value data) {
  // Without data the key is left out altogether, not sent as null.
  if (data.isNil()) return Value::dict({{"status", "200"}, {"msg", "success"}});
  return Value::dict({{"status", "200"}, {"msg", "success"}, {"data", std::move(data)}});
}

Value ChannelGameServer::refused(std::string msg, std::string status) {
  return Value::dict({{"status", std::move(status)}, {"msg", std::move(msg)}});
}

// Amounts and flags are strings, not numbers or booleans, so a client has to convert them.
Value ChannelGameServer::gift(std::string mid, std::string name, std::string amount) {
  return Value::dict({{"mid", std::move(mid)},
                      {"amount", std::move(amount)},
                      {"name", std::move(name)},
                      {"bind", "1"},
                      {"type", "1"},
                      {"icon", ""}});
}

Value ChannelGameServer::prize(std::string mid, std::string name, std::string amount, bool isSuper,
                               std::string nums) {
  return Value::dict({{"mid", std::move(mid)},
                      {"amount", std::move(amount)},
                      {"nums", std::move(nums)},
                      {"is_super", isSuper ? "1" : "0"},
                      {"name", std::move(name)},
                      {"icon", ""}});
}

// A nil isGet leaves "is_get" out, which lets a category be served without the flag;
// privilegeReply still adds it once the level is claimed. Both isGet and items are taken as any
// Value, so unusual types can be served.
Value ChannelGameServer::privilegeCategory(std::string id, std::string name, std::string level,
                                           Value isGet, Value items, std::string desc) {
  std::vector<std::pair<std::string, Value>> entries = {{"id", std::move(id)},
                                                        {"name", std::move(name)},
                                                        {"level", std::move(level)},
                                                        {"desc", std::move(desc)}};
  if (!isGet.isNil()) entries.emplace_back("is_get", std::move(isGet));
  entries.emplace_back("items", std::move(items));
  return Value::dict(std::move(entries));
}

Value ChannelGameServer::privilegeItem(std::string mid, std::string name, Value amount,
                                       std::string icon, std::string propDesc) {
  // mid and name each go into two entries, so they are copied; moving them into the first could
  // leave the second empty.
  return Value::dict({{"mid", mid},
                      {"amount", std::move(amount)},
                      {"name", name},
                      {"bind", "1"},
                      {"type", "1"},
                      {"icon", std::move(icon)},
                      {"prop_id", mid},
                      {"prop_name", name},
                      {"prop_icon", ""},
                      {"prop_desc", std::move(propDesc)}});
}

// A nil value brings back the built-in list, while an empty array is served as an empty list.
// Claims already made are kept.
void ChannelGameServer::setPrivilegeList(bool vip, Value categories) {
  std::lock_guard<std::mutex> lock(privilegeMutex_);
  (vip ? vipCategories_ : gmCategories_) = std::move(categories);
}

std::set<std::string> ChannelGameServer::claimedLevels(bool vip, const std::string& roleId) const {
  std::lock_guard<std::mutex> lock(privilegeMutex_);
  const auto& claimed = vip ? claimedVIP_ : claimedGM_;
  // Looks up without inserting, so asking about an unknown role leaves no entry behind; the result
  // is a copy, usable after the lock is gone.
  auto it = claimed.find(roleId);
  return it == claimed.end() ? std::set<std::string>() : it->second;
}

// Serves two list paths and two claim paths. Callers must pass only those four: any other path
// would be answered as the GM list.
std::optional<ScriptedJSONServer::Reply> ChannelGameServer::privilegeReply(
    const std::string& path, const os::testing::HttpRequestRecord& request) {
  const bool vip = path == "store/vipgoods" || path == "store/getvip";
  // Held for the whole call, because claimed, categories and levels below are references into the
  // guarded members.
  std::lock_guard<std::mutex> lock(privilegeMutex_);
  auto& claimed = vip ? claimedVIP_ : claimedGM_;
  if (path == "store/getgm" || path == "store/getvip") {
    // The level is recorded as sent, without being looked up in the list. The set absorbs repeats,
    // so a second claim of a level changes nothing and gets the same answer.
    claimed[formValue(request, "role_id")].insert(formValue(request, "level"));
    return Reply::JSON(Value::dict({{"status", "200"}, {"msg", "领取成功"}}));
  }
  Value list = privilegeList(vip ? "VIP" : "GM");
  const Value& categories = vip ? vipCategories_ : gmCategories_;
  // Creates an empty set for a role not seen before. Nothing else is inserted while the lock is
  // held, so the reference stays valid through the loop.
  const std::set<std::string>& levels = claimed[formValue(request, "role_id")];
  std::vector<Value> marked;
  const Value source = categories.isNil() ? list["list"] : categories;
  for (std::size_t i = 0; i < source.count(); ++i) {
    Value category = source[i];
    // describe turns the level into text, as claims are stored as the text of the request. After
    // role 5 claims level 1, the next list for role 5 shows "is_get" as "1" on the level 1 entry.
    // Entries that are not dictionaries pass through unchanged.
    if (category.isDict() && levels.count(os::describe(category["level"]))) {
      // Changes a copy, so the configured categories keep their own flag and another role still
      // sees the level as unclaimed.
      os::MutableDict copy = os::MutableDict::from(category.mutableCopy());
      copy.set("is_get", "1");
      category = copy.value();
    }
    marked.push_back(category);
  }
  os::MutableDict data = os::MutableDict::from(list.mutableCopy());
  data.set("list", Value::array(std::move(marked)));
  return Reply::JSON(accepted(data.value()));
}

// The first matching path wins, so the order of the blocks matters where two conditions can hold
// for the same path, as with the two order blocks near the end.
std::optional<ScriptedJSONServer::Reply> ChannelGameServer::defaultReply(
    const std::string& path, const os::testing::HttpRequestRecord& request) {
  const Value claimed = Value::dict({{"status", "200"}, {"msg", "领取成功"}});
  if (path == "store/gmgoods" || path == "store/vipgoods" || path == "store/getgm" ||
      path == "store/getvip") {
    return privilegeReply(path, request);
  }
  if (path == "menu/new") {
    // Built by hand because "time" stands beside "data", a place accepted does not offer. Times
    // are numbers here, unlike the numeric strings in the shop lists.
    return Reply::JSON(Value::dict({
        {"status", "200"},
        {"msg", "success"},
        {"data", Value::array({"1", "2", "3", "4", "8"})},
        {"time", Value::dict({{"time_shop_refresh", 600},
                              {"luck_time", 60},
                              {"day_time", 120},
                              {"active_time", 180},
                              {"shop_time", 30},
                              {"level_list", Value::array({"10,20", "30,40"})}})},
    }));
  }
  // These claims keep no state: repeating one gives the same answer, and the lists go on showing
  // "is_get" and "is_buy" as "0".
  if (path == "luck/get" || path == "freevideogift/get" || path == "infiniteres/getcoin" ||
      path == "infiniteres/getwelfare" || path == "infiniteres/getsuperwelfare" ||
      path == "infiniteres/getsuperprop") {
    return Reply::JSON(claimed);
  }
  if (path == "timestore/goodsnew") {
    // Covers both kinds of offer: 301 has "is_all_fixed" of "2" and only a fixed gift, while 302
    // has "1", a fixed gift and two optional ones with an "optional_num" of "1".
    return Reply::JSON(accepted(Value::dict({
        {"gift_no_name", "限时礼包"},
        {"notice_content", "礼包每日刷新"},
        {"list", Value::array({
                     Value::dict({{"good_id", "301"},
                                  {"gift_name", "超值礼包"},
                                  {"gift_money", "6"},
                                  {"is_all_fixed", "2"},
                                  {"is_buy", "0"},
                                  {"optional_num", "0"},
                                  {"fixed_gift", Value::array({gift("1001", "钻石", "60")})},
                                  {"optional_gift", Value::array()}}),
                     Value::dict({{"good_id", "302"},
                                  {"gift_name", "自选礼包"},
                                  {"gift_money", "30"},
                                  {"is_all_fixed", "1"},
                                  {"is_buy", "0"},
                                  {"optional_num", "1"},
                                  {"fixed_gift", Value::array({gift("1001", "钻石", "300")})},
                                  {"optional_gift", Value::array({gift("1002", "金币", "1000"),
                                                                  gift("1003", "体力", "50")})}}),
                 })},
    })));
  }
  if (path == "levelstore/goodsnew") {
    // The items go out as JSON text inside a string, so a client must parse them a second time.
    // "levelstore/report" and "freevideogift/index" do the same, while "timestore/goodsnew" sends
    // real arrays.
    const std::string items = jsonText(Value::array({gift("1001", "钻石", "100")}));
    return Reply::JSON(accepted(Value::dict({
        {"notice_content", "等级礼包限时购买"},
        {"list", Value::array({Value::dict({{"good_id", "801"},
                                            {"good_name", "等级礼包"},
                                            {"is_buy", "0"},
                                            {"items", items},
                                            {"lost_time", "3600"},
                                            {"money", "30"}})})},
    })));
  }
  if (path == "levelstore/report") {
    return Reply::JSON(accepted(Value::dict(
        {{"ads_pic", ""}, {"items", jsonText(Value::array({gift("1001", "钻石", "100")}))}})));
  }
  if (path == "infiniteres/goodsnew") {
    return Reply::JSON(accepted(Value::dict({
        {"list", Value::array({Value::dict({{"id", "501"},
                                            {"title", "无限资源礼包"},
                                            {"content", "购买即得海量资源"},
                                            {"money", "30"},
                                            {"prop_img", ""},
                                            {"game_coin", "300"},
                                            {"welfare_nums", "1"},
                                            {"super_welfare_nums", "1"},
                                            {"is_buy", "0"},
                                            {"is_coin", "2"},
                                            {"is_welfare", "2"},
                                            {"is_superwelfare", "2"}})})},
        {"rule_content", "资源规则"},
        {"notice", "资源公告"},
    })));
  }
  if (path == "infiniteres/welfareturntable") return Reply::JSON(accepted(turntable(false)));
  if (path == "infiniteres/superwelfareturntable") return Reply::JSON(accepted(turntable(true)));
  if (path == "infiniteres/getwelfareturntable" || path == "infiniteres/getsuperwelfareturntable") {
    // Only "5" gives five prizes, 701 to 705; any other value, or none, gives just 701. The draw
    // is fixed, so tests can predict it.
    const int nums = formValue(request, "nums") == "5" ? 5 : 1;
    std::vector<Value> list;
    for (int i = 1; i <= nums; ++i) {
      list.push_back(prize(os::format("%d", 700 + i), os::format("奖品%d", i), "10"));
    }
    return Reply::JSON(accepted(Value::dict({{"prop_list", Value::array(std::move(list))}})));
  }
  if (path == "luck/index") {
    return Reply::JSON(
        accepted(Value::dict({{"title", "幸运玩家礼包"},
                              {"content", "恭喜获得幸运礼包"},
                              {"items", Value::array({gift("1001", "钻石", "20")})}})));
  }
  if (path == "freevideogift/index") {
    return Reply::JSON(accepted(Value::dict({
        {"is_get", "0"},
        {"items", jsonText(Value::array({gift("1001", "钻石", "10")}))},
        {"game_name", "试玩游戏"},
        {"game_icon", ""},
        {"game_desc", "观看视频领取奖励"},
        {"video_time", "15"},
        {"down_link", ""},
        {"video_url", ""},
        {"video_pic", ""},
    })));
  }
  // rfind from position 0 can match only at the start, which makes it a prefix test. The name is
  // what remains after 6 leading and 4 trailing characters: "icons/gem.png" has 13, so 3 are taken
  // from index 6, giving "gem".
  if (path.rfind("icons/", 0) == 0 && endsWith(path, ".png")) {
    const os::Data png = iconPNG(path.substr(6, path.size() - 10));
    // Built from iterators and not from a C string, because picture data contains zero bytes that
    // would cut it short.
    return Reply::raw(std::string(png.begin(), png.end()), 200, "image/png");
  }
  // The name is not used: every GIF path under this prefix gets the same animation.
  if (path.rfind("pictures/", 0) == 0 && endsWith(path, ".gif")) {
    const os::Data gif = pictureGIF();
    return Reply::raw(std::string(gif.begin(), gif.end()), 200, "image/gif");
  }
  if (path.rfind("pictures/", 0) == 0 && endsWith(path, ".png")) {
    // Here 13 is the 9 characters of the prefix plus 4 of the ending. A name gives the same bytes
    // as it does under "icons/".
    const os::Data png = iconPNG(path.substr(9, path.size() - 13));
    return Reply::raw(std::string(png.begin(), png.end()), 200, "image/png");
  }
  // Stands before the block that issues numbers, so a refused order uses up none. The sign may
  // come from the form or the query, but the signed fields are read from the form alone; one sent
  // in the query counts as empty.
  if ((path == "charge/order" || path == "charge/levelorder" || path == "charge/resorder") &&
      formValue(request, "sign") != orderSign(path, request.form)) {
    return Reply::JSON(refused("签名错误"));
  }
  if (path == "charge/order" || path == "charge/levelorder" || path == "charge/resorder") {
    // A sequence number of 42 gives "GS000042"; numbers beyond six digits make the text longer and
    // are not cut.
    const std::string orderID = os::format("GS%06ld", static_cast<std::int64_t>(nextSequence()));
    return Reply::JSON(
        accepted(Value::dict({{"order_id", orderID}, {"remark", formValue(request, "remark")}})));
  }
  // Tells the caller that the path is not known here, which differs from a refusal: no reply has
  // been made.
  return std::nullopt;
}

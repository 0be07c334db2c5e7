// The platform API stand-in's guides tab: guide articles, reviews with
// their replies, posts, likes and the review rules page. Reply keys as the
// platform API has them:
//   "Sdkdetail/gonglue"          "lists", "now_page", "total_page"
//   "Sdkcomments/get"            "a", "b", "c" {"lists", "now_page", "total_page"}
//   "Sdkcomments/listscomments"  "a", "b", "c" {"lists", "now_page", "total_page"}
//   "Sdkcomments/commit"         "a", "b"
//   "Sdkcomments/good"           "a", "b"
// A review row: "id", "full_name", "content", "createtime", "plpic",
// "avatar", "number_reply", "good", "isgood", "level", "goldcoin",
// "vippic", "paypic" ({"pic": address}, or an empty dictionary).
#include <algorithm>
#include <string>

#include "os/base/Describe.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

// A parameter as text: form fields are texts, scrambled ones may be numbers.
std::string reviewParameter(const os::Value& parameters, const char* key) {
  // Anything that is neither text nor a number, a missing field included, becomes "", which
  // reviewNumber() turns into -1 and a name lookup sees as an empty name.
  const os::Value value = parameters[key];
  if (value.isString()) return value.str();
  if (value.isNumber()) return os::describe(value);
  return "";
}

// A whole number of decimal digits, or -1.
long long reviewNumber(const std::string& text) {
  // Fifteen digits stay below 10^15, so the sum in the loop can't overflow a long long. Empty
  // text, a sign, a space or a letter gives -1, so "12a" is refused whole and not read as 12,
  // while "007" is 7.
  if (text.empty() || text.size() > 15) return -1;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Page `page` (1-based) of pages of `size` rows: [begin, end) of `count`.
std::pair<std::size_t, std::size_t> reviewPageRange(std::size_t count, long long page, int size) {
  // The -1 of a malformed page number ends here as an empty range, and the check also keeps page -
  // 1 from going negative before the unsigned cast.
  if (page < 1 || size < 1) return {0, 0};
  const auto first = static_cast<unsigned long long>(page - 1) * static_cast<unsigned>(size);
  // A page past the end is empty and not an error. With 3 rows in pages of 2, page 2 is [2, 3) and
  // page 3 starts at 4, so it gives [3, 3).
  if (first >= count) return {count, count};
  const auto begin = static_cast<std::size_t>(first);
  return {begin, std::min(count, begin + static_cast<std::size_t>(size))};
}

// Rounds up: 3 rows in pages of 2 give (3 + 2 - 1) / 2 = 2 pages, and no rows give 0. A size below
// 1 is answered before the division.
long long reviewPageCount(std::size_t count, int size) {
  return size < 1 ? 0 : static_cast<long long>((count + size - 1) / size);
}

// The handlers below return this before they change any state, so a refused request leaves reviews
// and likes as they were. It has no "c", unlike a list reply.
os::Value refusal(const char* message) { return os::Value::dict({{"a", 0}, {"b", message}}); }

}  // namespace

void PlatformAPIServer::setGuides(std::vector<Guide> guides) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  guides_ = std::move(guides);
}

void PlatformAPIServer::setReviews(std::vector<Review> reviews) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The highest given id is found in a pass of its own, so an id handed out in the next loop can't
  // collide with one further down the list. Ids 5, 0, 0 become 5, 6, 7, and a list of zeros is
  // numbered from 1.
  long long highest = 0;
  for (const auto& r : reviews) highest = std::max(highest, r.id);
  for (auto& r : reviews) {
    if (r.id == 0) r.id = ++highest;
  }
  reviews_ = std::move(reviews);
  // Likes are keyed by account and review id, so an old entry would otherwise count against a new
  // review that happens to have the same id. The like counts inside the given reviews stay as set.
  likes_.clear();
}

// Returns a copy made under the lock, in stored order, so the caller can read it while later
// requests change the reviews.
std::vector<PlatformAPIServer::Review> PlatformAPIServer::reviews() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return reviews_;
}

bool PlatformAPIServer::liked(std::string_view account, long long reviewId) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The same account and id pair that "Sdkcomments/good" inserts. A like count given through
  // setReviews() has no such pair and doesn't show here.
  return likes_.count({std::string(account), reviewId}) > 0;
}

std::optional<ScriptedJSONServer::Reply> PlatformAPIServer::reviewRulesPage(
    const std::string& apiPath) const {
  // An empty optional says that the path is not this page's. The page is constant and reads no
  // shared state, so it needs no lock.
  if (apiPath != kReviewRulesPath) return std::nullopt;
  return Reply::raw(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>评论规则</title></head><body>"
      "<h1>评论规则</h1><ul id=\"rules\"><li>文明发言</li><li>优质评论可获金币奖励</li></ul>"
      "<p>状态 <span id=\"state\">loading</span></p><script>"
      "document.getElementById('state').textContent = 'ready';</script></body></html>");
}

// Fills routes_ with one handler per API path. The handlers capture this and work on the members
// directly, taking no lock themselves. The local helpers are captured by copy because they go out
// of scope when this function returns, long before a request comes in.
void PlatformAPIServer::addReviewRoutes() {
  // Guides (form): "username", "gid", "cpsId", "type", "appid", "pagecode".
  routes_["Sdkdetail/gonglue"] = [this](const Request& request) {
    // A missing or malformed "pagecode" gives -1, hence no rows. No account is looked up here, so
    // the guides are the same for every name.
    const long long page = reviewNumber(reviewParameter(request.parameters, "pagecode"));
    const auto [begin, end] = reviewPageRange(guides_.size(), page, pageSize_);
    std::vector<os::Value> rows;
    for (std::size_t i = begin; i < end; ++i) {
      const Guide& g = guides_[i];
      rows.push_back(os::Value::dict({{"post_title", g.title},
                                      {"post_date", g.date},
                                      {"pic1", g.picture},
                                      {"openurl", g.url}}));
    }
    // "now_page" turns the -1 of a bad page number into 0, but a page past the end is echoed as
    // asked. "total_page" is right in both cases, so a client can still find its way back.
    return os::Value::dict({{"lists", os::Value::array(std::move(rows))},
                            {"now_page", std::max(page, 0LL)},
                            {"total_page", reviewPageCount(guides_.size(), pageSize_)}});
  };

  // A review (or reply) as a row, for the asking account.
  auto row = [this](const Review& r, const std::string& asker) {
    // Counted afresh from the parent links for each row, so there is no stored reply count that a
    // new post would have to keep in step.
    const auto replies = std::count_if(reviews_.begin(), reviews_.end(),
                                       [&](const Review& other) { return other.parent == r.id; });
    // Built as a list of pairs and not as one dictionary literal, because "level" may have to be
    // left out.
    std::vector<std::pair<std::string, os::Value>> fields = {
        {"id", r.id},
        {"full_name", r.author},
        {"content", r.content},
        {"createtime", r.time},
        {"plpic", ""},
        {"avatar", r.avatar},
        {"number_reply", static_cast<long long>(replies)},
        {"good", r.likes},
        {"isgood", likes_.count({asker, r.id}) ? 1 : 0}};
    // A nil level drops the key altogether, which a client can tell from a level that is present
    // but empty.
    if (!r.level.isNil()) fields.emplace_back("level", r.level);
    fields.emplace_back("goldcoin", r.goldCoins);
    fields.emplace_back("vippic", r.vipPic);
    fields.emplace_back(
        "paypic", r.payPic.empty() ? os::Value::dict() : os::Value::dict({{"pic", r.payPic}}));
    return os::Value::dict(std::move(fields));
  };
  // A page of rows in "c".
  auto listReply = [this, row](const std::vector<const Review*>& list, long long page,
                               const std::string& asker) {
    // The list holds pointers into reviews_, so nothing may add or replace reviews before the rows
    // are built. Only the rows of the asked page are built, which spares the reply count of the
    // others.
    const auto [begin, end] = reviewPageRange(list.size(), page, pageSize_);
    std::vector<os::Value> rows;
    for (std::size_t i = begin; i < end; ++i) rows.push_back(row(*list[i], asker));
    return os::Value::dict(
        {{"a", 1},
         {"b", "获取成功"},
         {"c", os::Value::dict({{"lists", os::Value::array(std::move(rows))},
                                {"now_page", std::max(page, 0LL)},
                                {"total_page", reviewPageCount(list.size(), pageSize_)}})}});
  };

  // Reviews (form): "appid", "gid", "username", "cpsId", "px", "pagecode".
  routes_["Sdkcomments/get"] = [this, listReply](const Request& request) {
    const auto& p = request.parameters;
    const std::string name = reviewParameter(p, "username");
    if (!findAccount(name)) return refusal("用户不存在");
    std::vector<const Review*> list;
    for (const auto& r : reviews_) {
      // Parent 0 marks a review of its own; anything else is a reply and is left to
      // "Sdkcomments/listscomments".
      if (r.parent == 0) list.push_back(&r);
    }
    // Only "0" asks for time order. Any other value, or none, sorts by likes.
    const bool byTime = reviewParameter(p, "px") == "0";
    std::stable_sort(list.begin(), list.end(), [byTime](const Review* a, const Review* b) {
      // The id stands in for the time, since a new post gets the highest id so far plus one. With
      // likes 5, 9, 5 on ids 1, 2, 3 the order by likes is 2, 3, 1 and by time 3, 2, 1.
      if (!byTime && a->likes != b->likes) return a->likes > b->likes;
      return a->id > b->id;
    });
    return listReply(list, reviewNumber(reviewParameter(p, "pagecode")), name);
  };
  // Replies (form): "appid", "gid", "username", "cpsId", "comments_id", "pagecode".
  routes_["Sdkcomments/listscomments"] = [this, listReply](const Request& request) {
    const auto& p = request.parameters;
    const std::string name = reviewParameter(p, "username");
    if (!findAccount(name)) return refusal("用户不存在");
    const long long id = reviewNumber(reviewParameter(p, "comments_id"));
    std::vector<const Review*> list;
    for (const auto& r : reviews_) {
      // Without the id > 0 check, a "comments_id" of "0" would match the reviews themselves, whose
      // parent is 0. An id without replies gives an empty list and not a refusal. Replies keep
      // their stored order.
      if (id > 0 && r.parent == id) list.push_back(&r);
    }
    return listReply(list, reviewNumber(reviewParameter(p, "pagecode")), name);
  };
  // Post (form): "gid", "username", "appid", "content", "cpsId", and "pid"
  // for a reply.
  routes_["Sdkcomments/commit"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string name = reviewParameter(p, "username");
    if (!findAccount(name)) return refusal("用户不存在");
    // Read directly and not through reviewParameter(), so a number is refused here and a text is
    // stored unchanged.
    const os::Value content = p["content"];
    if (!content.isString() || content.str().empty()) return refusal("评论内容不能为空");
    long long parent = 0;
    // Without "pid" the post is a review. Once "pid" is there it must name an existing review: an
    // empty text becomes -1 and is refused, not taken for a new review. Asking for parent 0 keeps
    // replies one level deep.
    if (p["pid"].isString() || p["pid"].isNumber()) {
      parent = reviewNumber(reviewParameter(p, "pid"));
      const bool known = std::any_of(reviews_.begin(), reviews_.end(), [&](const Review& r) {
        return r.id == parent && r.parent == 0;
      });
      if (!known) return refusal("评论不存在");
    }
    Review review;
    // One above the highest id and not the list's size, as setReviews() accepts ids with gaps. An
    // empty list starts at 1.
    long long highest = 0;
    for (const auto& r : reviews_) highest = std::max(highest, r.id);
    review.id = highest + 1;
    review.parent = parent;
    review.account = name;
    review.author = name;
    review.content = content.str();
    review.time = "刚刚";
    // May move the stored reviews in memory, so pointers or iterators into reviews_ must not be
    // used after it. The reply below reads the local parent because the review has been moved
    // from.
    reviews_.push_back(std::move(review));
    return os::Value::dict({{"a", 1}, {"b", parent ? "回复成功" : "评论成功"}});
  };
  // Like (form): "username", "appid", "comments_id".
  routes_["Sdkcomments/good"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string name = reviewParameter(p, "username");
    if (!findAccount(name)) return refusal("用户不存在");
    const long long id = reviewNumber(reviewParameter(p, "comments_id"));
    // Replies can be liked too, since the parent is not looked at.
    auto review = std::find_if(reviews_.begin(), reviews_.end(),
                               [&](const Review& r) { return id > 0 && r.id == id; });
    if (review == reviews_.end()) return refusal("评论不存在");
    // Checks and records the like in one step: the insert reports false if the pair was there
    // already. It has to come after the lookup of the review, or a refused request for an unknown
    // id would leave a like behind.
    if (!likes_.insert({name, id}).second) return refusal("您已经赞过了");
    ++review->likes;
    return os::Value::dict({{"a", 1}, {"b", "点赞成功"}});
  };
}

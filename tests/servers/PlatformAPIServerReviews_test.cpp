// The platform API stand-in's guides tab: guides paged, reviews in the
// order "px" asks, posts kept exactly as received, answers, one like per
// account and review, and the review rules page.
#include <gtest/gtest.h>

#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLConnection.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

// A form field, percent-encoded but for unreserved characters.
std::string formValue(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned because a negative char is not a valid argument for
  // std::isalnum and would give a negative index into hex. A "+" (0x2B) becomes "%2B"; sent bare,
  // a form decoder would read it as a space.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Runs a server with accounts "p1" and "p2" and three reviews, and talks to it over HTTP as a
// client would. The test framework builds a new fixture for each test, so page sizes, posts and
// likes don't carry over.
class PlatformAPIServerReviewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test sends requests to a server
    // that didn't start.
    ASSERT_TRUE(server_.start());
    PlatformAPIServer::Account account;
    account.name = "p1";
    server_.addAccount(account);
    account.name = "p2";
    server_.addAccount(account);
    std::vector<PlatformAPIServer::Review> reviews;
    // Reviews 1 and 3 share 5 likes on purpose, so that the order by likes has a tie to settle.
    for (auto [id, likes] : {std::pair{1, 5}, std::pair{2, 9}, std::pair{3, 5}}) {
      PlatformAPIServer::Review r;
      r.id = id;
      r.likes = likes;
      r.content = "r" + std::to_string(id);
      reviews.push_back(r);
    }
    server_.setReviews(reviews);
  }
  // A form POST to the API path; the reply's JSON (nil when none).
  os::Value post(const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [key, value] : fields) {
      // Only the values are encoded, so the keys must be plain names without "&", "=" or "%".
      body += (body.empty() ? "" : "&") + key + "=" + formValue(value);
    }
    os::net::URLRequest request(os::URL::parse(server_.apiBaseURL() + path));
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setHTTPBody(os::dataFromString(body));
    os::net::URLResponsePtr response;
    auto data = os::net::URLConnection::sendSynchronousRequest(request, &response, nullptr);
    return data ? os::foundation::JSONSerialization::JSONObjectWithData(*data) : os::Value();
  }
  // The "content" texts in the order of the reply, which lets one comparison check both sorting
  // and paging.
  std::vector<std::string> contents(const os::Value& reply) {
    std::vector<std::string> list;
    for (const auto& row : reply["c"]["lists"].items()) list.push_back(row["content"].str());
    return list;
  }

  PlatformAPIServer server_{PlatformAPIServer::Role::AccountServer};
};

TEST_F(PlatformAPIServerReviewsTest, ReviewsByTimeOrByLikesInPages) {
  server_.setPageSize(2);
  auto byLikes = post("Sdkcomments/get", {{"username", "p1"}, {"px", "1"}, {"pagecode", "1"}});
  EXPECT_EQ(byLikes["a"], os::Value(1));
  // The full order by likes is r2 (9), r3 (5), r1 (5), cut after two rows. Three reviews in pages
  // of two make (3 + 2 - 1) / 2 = 2 pages.
  EXPECT_EQ(contents(byLikes), (std::vector<std::string>{"r2", "r3"})) << "ties newest first";
  EXPECT_EQ(byLikes["c"]["total_page"], os::Value(2));
  // By time the order is r3, r2, r1, so the second page is [2, 3) and holds r1 alone.
  auto byTime = post("Sdkcomments/get", {{"username", "p1"}, {"px", "0"}, {"pagecode", "2"}});
  EXPECT_EQ(contents(byTime), (std::vector<std::string>{"r1"}));
  EXPECT_EQ(byTime["c"]["now_page"], os::Value(2));
  EXPECT_EQ(post("Sdkcomments/get", {{"username", "nobody"}, {"pagecode", "1"}})["a"],
            os::Value(0));
}

TEST_F(PlatformAPIServerReviewsTest, PostsAreKeptExactlyAndAnswersGoUnderTheirReview) {
  // Holds the characters with a meaning in form bodies, a literal "%20" that a second decoding
  // would turn into a space, and a four-byte UTF-8 character.
  const std::string text = "a+b&c=d %20 好\xF0\x9F\x98\x80";
  auto posted = post("Sdkcomments/commit", {{"username", "p1"}, {"content", text}});
  EXPECT_EQ(posted, os::Value::dict({{"a", 1}, {"b", "评论成功"}}));
  EXPECT_EQ(server_.reviews().back().content, text);
  // The seeded ids end at 3, so the post gets 4, the id that the reply below names as its "pid".
  EXPECT_EQ(server_.reviews().back().id, 4);
  // An empty post is refused before anything is stored, so it adds no row to the count at the end.
  EXPECT_EQ(post("Sdkcomments/commit", {{"username", "p1"}, {"content", ""}})["a"], os::Value(0));
  auto answered =
      post("Sdkcomments/commit", {{"username", "p2"}, {"content", "同意"}, {"pid", "4"}});
  EXPECT_EQ(answered["b"], os::Value("回复成功"));
  // No review has the id 99, so this reply is refused and must not turn into a review of its own.
  EXPECT_EQ(post("Sdkcomments/commit", {{"username", "p2"}, {"content", "x"}, {"pid", "99"}})["a"],
            os::Value(0));
  auto replies = post("Sdkcomments/listscomments",
                      {{"username", "p1"}, {"comments_id", "4"}, {"pagecode", "1"}});
  EXPECT_EQ(contents(replies), (std::vector<std::string>{"同意"}));
  auto list = post("Sdkcomments/get", {{"username", "p1"}, {"px", "0"}, {"pagecode", "1"}});
  // Newest first puts the post with id 4 on top, and its one accepted reply shows in
  // "number_reply".
  EXPECT_EQ(list["c"]["lists"][0]["content"], os::Value(text));
  EXPECT_EQ(list["c"]["lists"][0]["number_reply"], os::Value(1));
  // Five entries are stored by now, one of them a reply. No page size is set in this test, so it
  // relies on the default page holding at least four rows.
  EXPECT_EQ(contents(list).size(), 4u) << "answers are not reviews";
}

TEST_F(PlatformAPIServerReviewsTest, OneLikePerAccountAndReview) {
  auto like = [&](const char* who) {
    return post("Sdkcomments/good", {{"username", who}, {"comments_id", "1"}})["a"];
  };
  EXPECT_EQ(like("p1"), os::Value(1));
  // The second like of the same account is refused and must not raise the count.
  EXPECT_EQ(like("p1"), os::Value(0));
  EXPECT_EQ(like("p2"), os::Value(1));
  EXPECT_TRUE(server_.liked("p1", 1));
  // The seeded 5 plus the two accepted likes. Index 0 is review 1 here because reviews() keeps the
  // stored order.
  EXPECT_EQ(server_.reviews()[0].likes, 7);
  auto list = post("Sdkcomments/get", {{"username", "p1"}, {"px", "0"}, {"pagecode", "1"}});
  // The list by time runs 3, 2, 1, so index 2 is the review that "p1" liked and index 1 is review
  // 2, which it didn't.
  EXPECT_EQ(list["c"]["lists"][2]["isgood"], os::Value(1));
  EXPECT_EQ(list["c"]["lists"][1]["isgood"], os::Value(0));
  EXPECT_EQ(post("Sdkcomments/good", {{"username", "p1"}, {"comments_id", "42"}})["a"],
            os::Value(0));
}

TEST_F(PlatformAPIServerReviewsTest, GuidesPagedAndTheRulesPage) {
  server_.setPageSize(1);
  server_.setGuides({{"g1", "d1", "", "u1"}, {"g2", "d2", "", "u2"}});
  // With one guide per page, page 2 is the range [1, 2), which is "g2" alone.
  auto second = post("Sdkdetail/gonglue", {{"username", "p1"}, {"pagecode", "2"}});
  EXPECT_EQ(second["lists"][0]["post_title"], os::Value("g2"));
  EXPECT_EQ(second["now_page"], os::Value(2));
  EXPECT_EQ(second["total_page"], os::Value(2));
  // The rules page is asked for by its literal path, so this has to change together with
  // kReviewRulesPath.
  os::net::URLRequest request(os::URL::parse(server_.apiBaseURL() + "Agreement/yz"));
  os::net::URLResponsePtr response;
  auto page = os::net::URLConnection::sendSynchronousRequest(request, &response, nullptr);
  // Fatal, because the next line dereferences the data.
  ASSERT_TRUE(page);
  EXPECT_NE(os::stringFromData(*page).find("<title>评论规则</title>"), std::string::npos);
}

}  // namespace

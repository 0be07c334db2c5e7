/*
 * Checks the static functions of AidRequester. One table passes whole replies to aidFromJson and
 * compares the aid that should be held afterwards; the other test builds request URLs from fixed
 * values. The service URL is static state, so the URL test sets it before it calls postUrl.
 */
#include "ZURAVLib/AidRequester.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(AidRequesterTest, ReadsTheReplyByItsScan) {
  struct Case {
    const char* name;
    std::string reply;
    // An empty text means the aid is dropped, which is a different outcome from nullopt.
    std::optional<std::string> aid;  // nullopt: malformed
  };
  const std::string old = "OLD";
  // Rows that expect old show which replies leave the aid as it was. The last rows pin the scan's
  // reliance on commas: action first and aid second is valid JSON, yet counts as malformed.
  const std::vector<Case> cases = {
      {"new", R"({"isError":false,"status":200,"data":{"aid":"A1","action":"new"}})", "A1"},
      {"changed", R"({"isError":false,"status":200,"data":{"aid":"A2","action":"changed"}})", "A2"},
      {"without quotes", "{isError:false,status:200,data:{aid:A3,action:new}}", "A3"},
      {"keep", R"({"isError":false,"status":200,"data":{"aid":"A1","action":"keep"}})", old},
      {"new with an empty aid",
       R"({"isError":false,"status":200,"data":{"aid":"","action":"new"}})", old},
      {"401 drops the aid", R"({"isError":true,"status":401,"data":{}})", ""},
      {"404 drops the aid", R"({"isError":true,"status":404,"data":{}})", ""},
      {"other error keeps it", R"({"isError":true,"status":500,"data":{}})", old},
      {"error without data", R"({"isError":true,"status":401,"x":1})", ""},
      {"empty reply", "", old},
      {"not the shape at all", "<html>busy</html>", old},
      {"false without data", R"({"isError":false,"status":200,"x":1})", old},
      {"no comma after isError", R"({"isError":false})", std::nullopt},
      {"no comma after status", R"({"status":200})", std::nullopt},
      {"no action", R"({"isError":false,"status":200,"data":{"aid":"A1"}})", std::nullopt},
      {"no comma in data", R"({"isError":false,"status":200,"data":{"action":"new"}})",
       std::nullopt},
      {"aid after the first comma",
       R"({"isError":false,"status":200,"data":{"action":"new","aid":"A1"}})", std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since all rows share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AidRequester::aidFromJson(c.reply, old), c.aid);
  }
}

TEST(AidRequesterTest, URLEscapesEveryValue) {
  AidRequester::setServiceURL("http://127.0.0.1:1/aid");
  EXPECT_EQ(AidRequester::serviceURL(), "http://127.0.0.1:1/aid/");
  // A raw & in the token would begin another parameter, so t&k=v has to appear as t%26k%3Dv. An
  // empty aid still keeps its parameter.
  EXPECT_EQ(AidRequester::postUrl("game", "t&k=v", "ab+/cd==", ""),
            "http://127.0.0.1:1/aid/game/get_aid/?auth%5Btoken%5D=t%26k%3Dv&type=zurav"
            "&id=ab%2B%2Fcd%3D%3D&aid=");
  EXPECT_EQ(
      AidRequester::postUrl("my game", "Az09-._~", "i", "X"),
      "http://127.0.0.1:1/aid/my%20game/get_aid/?auth%5Btoken%5D=Az09-._~&type=zurav&id=i&aid=X");
  // The URL outlives this test, so the local address is taken out again.
  AidRequester::setServiceURL("");
  EXPECT_TRUE(AidRequester::isContainStr(std::string("abc"), std::string("b")));
  EXPECT_FALSE(AidRequester::isContainStr(std::nullopt, std::string("b")));
  EXPECT_FALSE(AidRequester::isContainStr(std::string("abc"), std::nullopt));
}

}  // namespace

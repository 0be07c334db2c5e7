// The platform endpoint table: every entry in its place, and the three
// addresses following the configured host.
#include "platform/net/MVEndpointTable.h"

#include <gtest/gtest.h>

namespace {

// The expected texts are spelled out instead of using the constants, so a changed letter in a
// constant fails here as surely as a moved entry does. Letter case matters too:
// "login/login"-style paths and "Login/..." ones stand side by side in the table.
TEST(MVEndpointTable, EveryEntryInOrder) {
  // The port makes the difference between the derived entries visible: it stays in entries 1 and 4
  // and is missing from entry 3.
  MVEndpointTable::setPlatformAPIServerURL("http://127.0.0.1:8123");
  const std::vector<std::string> expected = {
      "V2.71",
      "http://127.0.0.1:8123/sdkapicoupon2/",
      "toskBox://",
      "127.0.0.1://",
      "http://127.0.0.1:8123/vexdock/welcome/box",
      "Index/adddllog",             // 5
      "login/oneRegister",          // 6
      "Login/telregister",          // 7
      "Login/auto_login",           // 8
      "Sdkhome/forgetpassword",     // 9
      "Sdkhome/yzm",                // 10
      "login/dologin",              // 11
      "login/register",             // 12
      "login/idcheck",              // 13
      "Sdkmsg/getmsg",              // 14
      "User/setRole",               // 15
      "login/xiaohao",              // 16
      "Sdkhome/myxiaohao",          // 17
      "login/addxiaohao",           // 18
      "login/logout",               // 19
      "login/setTime",              // 20
      "sdkhome/index",              // 21
      "Mynews/news",                // 22
      "Wxh5ptb/wxpay",              // 23
      "Vedize/vedize",              // 24
      "Sdkhome/editxiaohao",        // 25
      "Sdkhome/bdtel",              // 26
      "Sdkhome/jiebang",            // 27
      "Userexpand/getptblog",       // 28
      "Userexpand/payptblog",       // 29
      "Sdkhome/getdjqlog",          // 30
      "Sdkhome/paydjqlog",          // 31
      "Sdkhome/getstarcoinlog",     // 32
      "Sdkhome/paystarcoinlog",     // 33
      "Sdkhome/bookinglist",        // 34
      "Sdkhome/mybookinglist",      // 35
      "Sdkdetail/couponlists",      // 36
      "Sdkhome/mycoupon",           // 37
      "Sdkdetail/getcoupon",        // 38
      "Sdkdetail/getcouponall",     // 39
      "Sdkdetail/fuli",             // 40
      "Sdkdetail/gameActivity",     // 41
      "Sdkdetail/card",             // 42
      "Card/receive",               // 43
      "Server/lists2",              // 44
      "Sdkdetail/gonglue",          // 45
      "Sdkcomments/get",            // 46
      "Sdkcomments/listscomments",  // 47
      "Sdkcomments/commit",         // 48
      "Sdkcomments/good",           // 49
      "Mynews/listnews",            // 50
      "pay/getcoupons",             // 51
      "pay/getPayWayios",           // 52
      "Ttbpay/getDJQ",              // 53
      "Ttbpaynew/djqpay",           // 54
      "Ttbpaynew/starcoinpay",      // 55
      "Ttbpaynew/ttbnew",           // 56
      "Ttbpay/getTTB",              // 57
      "Service/getkefu",            // 58
      "pay/payRecords",             // 59
      "H5pay/pay",                  // 60
      "wxh5/h5pay",                 // 61
      "Wxh5other/h5pay",            // 62
      "Vedizeapp/apppayios",        // 63
      "Vedizeappother/apppayios",   // 64
      "Pay/getUserSuccess",         // 65
      "Agreement/xieyi",            // 66
  };
  // Checks the list above against the documented count, so that a line lost from both the table
  // and this list is still noticed.
  ASSERT_EQ(expected.size(), 67u);
  const std::vector<std::string> entries = MVEndpointTable::entries();
  // This must stop the test on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(entries[i], expected[i]) << "entry " << i;
  // The address is shared by the whole process, so it is cleared for whatever test runs next. A
  // failed ASSERT returns before this line, which is why the next test clears the address itself.
  MVEndpointTable::setPlatformAPIServerURL("");
}

// The steps build on one another: each one starts from the address the previous one left, so their
// order matters.
TEST(MVEndpointTable, AddressesFollowTheConfiguredHost) {
  MVEndpointTable::setPlatformAPIServerURL("");
  EXPECT_FALSE(MVEndpointTable::isConfigured());
  EXPECT_EQ(MVEndpointTable::apiBaseURL(), "");
  // The ".invalid" address is stored like any other, yet isConfigured stays false because it looks
  // at the host and not just at whether a text is present.
  MVEndpointTable::configureWithDictionary(
      os::Value::dict({{"PlatformAPIServerURL", "http://platform-api.invalid"}}));
  EXPECT_FALSE(MVEndpointTable::isConfigured());
  // Covers the form with "=", behind an unrelated argument that has to be skipped. The slash at
  // the end must vanish, or the base below would contain "//sdkapicoupon2/".
  MVEndpointTable::configureWithArguments(
      {"--other", "--platform-api-server=http://127.0.0.1:8123/"});
  EXPECT_TRUE(MVEndpointTable::isConfigured());
  const auto entries = MVEndpointTable::entries();
  ASSERT_EQ(entries.size(), 67u);
  EXPECT_EQ(entries[1], "http://127.0.0.1:8123/sdkapicoupon2/");
  EXPECT_EQ(entries[3], "127.0.0.1://");
  EXPECT_EQ(entries[4], "http://127.0.0.1:8123/vexdock/welcome/box");
  // The form with two arguments replaces the address set before, with no need to clear it first.
  MVEndpointTable::configureWithArguments({"--platform-api-server", "http://api.example.test"});
  // The base already ends in "/", so a path constant is appended directly.
  EXPECT_EQ(MVEndpointTable::apiBaseURL() + kMVAPILogin,
            "http://api.example.test/sdkapicoupon2/login/dologin");
  EXPECT_EQ(MVEndpointTable::refererValue(), "api.example.test://");
  // The value 5 is a number and not a text, so the address from the previous step has to survive.
  MVEndpointTable::configureWithDictionary(os::Value::dict({{"PlatformAPIServerURL", 5}}));
  EXPECT_EQ(MVEndpointTable::platformAPIServerURL(), "http://api.example.test");
  MVEndpointTable::setPlatformAPIServerURL("");
}

}  // namespace

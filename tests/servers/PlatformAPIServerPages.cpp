// The web pages of the platform API stand-in: the two agreements, the user
// centre's pages and the pay pages. Each is a small HTML document that runs
// a script of its own; every one shows "ready" in its element "state" once
// its script ran to the end, so a page that ran can be told from one that
// never did. Text from requests goes into the HTML escaped, values into a
// script as escaped JSON.
#include <string>

#include "os/crypto/Digest.h"
#include "os/foundation/DecimalNumber.h"
#include "tests/servers/HTMLText.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

using os::foundation::DecimalNumber;

constexpr const char* kReadyScript = "document.getElementById('state').textContent = 'ready';";

// A page: its title, its body, then the state line and the page's script
// (which runs before the state turns "ready").
std::string pageHTML(const std::string& title, const std::string& body,
                     const std::string& script = "") {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHTML(title) +
         "</title></head><body>" + body + "<p>状态 <span id=\"state\">loading</span></p><script>" +
         script + kReadyScript + "</script></body></html>";
}

// The agreements count their terms.
constexpr const char* kTermsScript =
    "document.getElementById('summary').textContent ="
    " '共 ' + document.querySelectorAll('#terms li').length + ' 条';";

std::string agreementHTML(bool userAgreement) {
  if (userAgreement) {
    return pageHTML("用户协议",
                    "<h1>用户协议</h1><ol id=\"terms\"><li>账号仅限本人使用，请妥善保管密码。</li>"
                    "<li>充值所得的虚拟物品不可兑换为现金。</li><li>请遵守游戏规则，文明游戏。</li>"
                    "</ol><p id=\"summary\"></p>"
                    "<p><a id=\"anti-addiction\" href=\"Information2\">防沉迷系统详情</a></p>",
                    kTermsScript);
  }
  return pageHTML("防沉迷系统详情",
                  "<h1>防沉迷系统详情</h1><ol id=\"terms\"><li>未成年玩家每日在线时间受限。</li>"
                  "<li>请先完成实名认证。</li></ol><p id=\"summary\"></p>"
                  "<p><a id=\"agreement\" href=\"xieyi\">用户协议</a></p>",
                  kTermsScript);
}

// The pay page's script: a tap on the pay link or on the button shows
// "paying" before the page goes to the pay link.
constexpr const char* kPayScript = R"JS(
(function () {
  function paying() { document.getElementById('state').textContent = 'paying'; }
  document.getElementById('pay').addEventListener('click', paying);
  document.getElementById('pay-button').addEventListener('click', function () {
    paying();
    location.href = ORDER.link;
  });
  document.getElementById('amount').textContent = ORDER.amount + ' 元';
})();
)JS";

}  // namespace

std::optional<ScriptedJSONServer::Reply> PlatformAPIServer::agreementPage(
    const std::string& apiPath) {
  if (apiPath == kAgreementPath) return Reply::raw(agreementHTML(true));
  if (apiPath == kAntiAddictionPath) return Reply::raw(agreementHTML(false));
  return std::nullopt;
}

std::optional<ScriptedJSONServer::Reply> PlatformAPIServer::userCentrePage(
    const std::string& apiPath, const os::testing::HttpRequestRecord& request) {
  auto query = [&](const char* key) {
    auto it = request.queryItems.find(key);
    return it == request.queryItems.end() ? std::string() : it->second;
  };
  if (apiPath == kTasksPath) {
    const std::string text = "username=" + query("username") + "&appkey=" + kTasksAppKey +
                             "&logintime=" + query("logintime");
    if (os::crypto::md5Hex(os::crypto::ByteView(text)) != query("sign")) {
      return Reply::raw(pageHTML("签名错误", "<h1>签名错误</h1>"), 403, "text/html");
    }
    // The game box is reached by the platform's own address.
    return Reply::raw(
        pageHTML("任务中心", "<h1>任务中心</h1><p id=\"user\">" + escapeHTML(query("username")) +
                                 "</p><ul id=\"tasks\"><li>每日登录</li><li>完成一次充值</li></ul>"
                                 "<p><a id=\"box\" href=\"" +
                                 std::string(kBoxPageAddress) + "\">游戏盒子</a></p>"));
  }
  if (apiPath == kCustomerServicePath) {
    return Reply::raw(pageHTML(
        "客服中心", "<h1>客服中心</h1><p id=\"user\">" + escapeHTML(query("username")) + "</p>"));
  }
  if (apiPath == kTitleLevelsPath) {
    return Reply::raw(pageHTML("用户头衔等级说明", "<h1>用户头衔等级说明</h1>"));
  }
  return std::nullopt;
}

std::optional<ScriptedJSONServer::Reply> PlatformAPIServer::payPageReply(const std::string& path) {
  const std::string rest = path.substr(std::string(kPayPagePrefix).size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string kind = rest.substr(0, slash);
  const std::string number = rest.substr(slash + 1);
  std::lock_guard<std::mutex> lock(stateMutex_);
  PayOrder* order = nullptr;
  for (auto& candidate : payOrders_) {
    if (candidate.number == number) order = &candidate;
  }
  if (!order) return std::nullopt;
  if (kind == "pay") {
    if (!order->paid && order->path == "Wxh5ptb/wxpay") {
      // A top-up page credits the platform currency it bought (x 10).
      const DecimalNumber coins =
          DecimalNumber::decimalNumberWithValue(os::Value(order->money))
              .decimalNumberByMultiplyingBy(DecimalNumber::decimalNumberWithString("10"));
      if (!coins.isNaN()) ledgers_[order->account].platformCurrency += coins.longLongValue();
    }
    order->paid = true;
    return Reply::raw(
        pageHTML("支付成功", "<h1>支付成功</h1><p id=\"order\">" + escapeHTML(number) + "</p>"));
  }
  if (kind != "h5" && kind != "wx") return std::nullopt;
  const std::string title = kind == "wx" ? "微信支付" : "收银台";
  const std::string link = payLink(number);
  const os::Value settings =
      os::Value::dict({{"order", number}, {"amount", order->realMoney}, {"link", link}});
  // The pay link keeps its id and its address as the first attributes.
  return Reply::raw(
      pageHTML(title,
               "<h1>" + title + "</h1><p>订单 <span id=\"order\">" + escapeHTML(number) +
                   "</span> 金额 <span id=\"amount\">" + escapeHTML(order->realMoney) +
                   "</span></p><p><a id=\"pay\" href=\"" + escapeHTML(link) +
                   "\">立即支付</a></p><p><button id=\"pay-button\">去支付</button></p>",
               "var ORDER = " + scriptJSON(settings) + ";" + kPayScript));
}

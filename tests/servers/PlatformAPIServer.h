// PlatformAPIServer: local stand-in of the platform API server. Every
// request is a POST to "/sdkapicoupon2/<path>", routed by the exact path
// (letter case kept). Two body formats:
//   scrambled  Content-Type "text/html": gzip of "x", numbers joined by "_",
//              "y"; number i is Base64 character i plus key entry (i mod 64);
//              the Base64 text (CR LF between 64-character lines) holds the
//              JSON parameters. Replies go back the same way, on one line.
//              A body that is not exactly so is answered 400.
//   form       any other body: form fields; replies are JSON.
// The codec here is the stand-in's own, written from the wire format; only
// the key table comes from the build. Every request (a faulted one too) is
// recorded with its method, path, headers, format and decoded parameters. A
// reply object scripted with reply()/replyOnce() is answered in the
// request's format; raw bodies, statuses and faults are scripted as on every
// stand-in, and a path can be held until released.
//
// Made as the account server (Role::AccountServer), the stand-in answers
// unscripted account paths as the platform's account server does, over its own
// state: accounts (name, password, phone, real-name flags, sub-accounts),
// SMS codes a test can read, registration, name proposals, a login notice,
// role reports, the online-time heartbeat, the user centre's profile, phone
// binding and password reset, answered in the reply keys of
// the platform API (see the route table in the source), and the two pages
// "Agreement/xieyi" and "Agreement/Information2". Routes are one table of
// API path -> handler of the decoded parameters (addRoute), so further paths
// are one line each. A path with no route answers 404; a stand-in made for
// transport tests only (Role::Transport, the default) has no account routes.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <set>

#include "tests/servers/ScriptedJSONServer.h"

class PlatformAPIServer : public ScriptedJSONServer {
 public:
  static constexpr const char* kBasePath = "sdkapicoupon2/";

  enum class Format { Scrambled, Form, Undecodable };
  struct Request {
    std::string method;
    std::string path;  // the API path ("login/dologin")
    std::vector<std::pair<std::string, std::string>> headers;
    Format format = Format::Form;
    os::Value parameters;  // dictionary (form fields as texts), nil when undecodable
    std::string header(std::string_view name) const;
  };

  enum class Role { Transport, AccountServer };
  explicit PlatformAPIServer(Role role = Role::Transport);
  ~PlatformAPIServer() override;

  // "http://127.0.0.1:<port>/" ... the host address for the configuration,
  // and the API base address ".../sdkapicoupon2/".
  std::string hostURL() const;
  std::string apiBaseURL() const;
  // The stand-in's route of an API path, for the scripting calls of
  // ScriptedJSONServer ("login/dologin" -> "sdkapicoupon2/login/dologin").
  static std::string route(std::string_view apiPath);

  // Requests to the API path wait unanswered until release (or until the
  // stand-in is destroyed), their work done (the ledger moved); the first
  // `passing` requests from now are answered as usual. Release held paths
  // before calling stop().
  void hold(std::string_view apiPath, std::size_t passing = 0);
  // Requests to the API path wait before their work until release: nothing
  // of the stand-in's state moves for them until then (a pay the server
  // carries out late). Their answers then go as usual.
  void holdWork(std::string_view apiPath);
  // Ends hold and holdWork of the path.
  void release(std::string_view apiPath);

  // --- the account server's state (any thread) --------------------------------
  struct SubAccount {
    std::string username;  // identity, handed to the login caller
    std::string nickname;  // shown in the chooser
    std::string sign;
    std::string loginTime;
    // The role last reported for the sub-account ("User/setRole" with "xh").
    std::string roleName{};
    std::string roleLevel{};
    std::string zoneName{};
  };
  struct Account {
    std::string name;
    std::string password;
    std::string phone;                 // "" when none is bound
    std::string rz = "0";              // "rz": "1" shows the real-name form after login
    bool mustRealName = false;         // "frz": the real-name form cannot be closed
    std::string realNameStatus = "0";  // "nrz"
    std::string isck = "0";            // "isck"
    std::string limitTime;             // "lmit"
    std::vector<SubAccount> subAccounts;
    std::string lastSubAccount;   // username of the last pick ("lasttime")
    bool playTimeUsedUp = false;  // the heartbeat answers -2
    // The user centre's profile ("sdkhome/index"): the nickname, picture
    // addresses (an ImageServer's in use; "" for none) and unread messages.
    std::string nickname;
    std::string avatar;
    std::string vipPic;
    std::string payPic;
    int unreadMessages = 0;
  };
  struct Notice {
    std::string id;
    os::Value content;  // may be the JSON null
    os::Value status;   // nil: the reply has no "status"
  };
  // Adds or replaces (by name) an account.
  void addAccount(Account account);
  std::optional<Account> account(std::string_view name) const;
  // The login token handed out last for the account ("" when none).
  std::string loginToken(std::string_view name) const;
  // The last SMS code sent to the phone (nullopt when none).
  std::optional<std::string> smsCode(std::string_view phone) const;
  // The login notice ("Sdkmsg/getmsg"); none: the reply refuses ("code" 0).
  void setNotice(std::optional<Notice> notice);
  // Names proposed by "login/oneRegister", in order; then "mv" + a number.
  void proposeNames(std::vector<std::string> names);
  // The address of the account picture in the sub-account list.
  void setHeadImage(std::string url);
  // The pages below are HTML documents whose own scripts run in a web
  // engine (PlatformAPIServerPages.cpp): each shows "ready" in its element
  // "state" once its script ran; text from a request goes in escaped.
  // The two agreement pages ("Agreement/xieyi", "Agreement/Information2"):
  // their terms (list "terms", counted into "summary") and a link to each
  // other ("anti-addiction", "agreement"; relative addresses).
  static constexpr const char* kAgreementPath = "Agreement/xieyi";
  static constexpr const char* kAntiAddictionPath = "Agreement/Information2";
  // The user centre's pages: the tasks page (answered 403 unless its "sign"
  // is the MD5 of "username=<username>&appkey=oyddcta@!cgf&logintime=<logintime>"
  // over its query values), the customer-service page and the title-level
  // explanation. Each page's title names it; the tasks page and the
  // customer-service page show the user name of their query ("user"); the
  // tasks page links the game box by kBoxPageAddress ("box").
  static constexpr const char* kTasksPath = "Agreement/rw";
  static constexpr const char* kCustomerServicePath = "sdkservicesdk/sdk_kefu_index";
  static constexpr const char* kTitleLevelsPath = "Agreement/tx";
  static constexpr const char* kTasksAppKey = "oyddcta@!cgf";
  // The tasks page's link to the game box (the platform's own address).
  static constexpr const char* kBoxPageAddress = "merivo://rw";

  // --- the pay server's state (any thread) -------------------------------------
  // Made as the account server, the stand-in also answers the pay paths over
  // a ledger per account name: platform currency ("ttb", whole units),
  // vouchers ("djq") and star coins ("xingbi") in yuan, and coupons. The
  // balance pays ("Ttbpaynew/...") debit the ledger and use up the coupon
  // sent; the order pays hand out H5 and official WeChat pay pages served by
  // the stand-in at "paypage/h5/<order>" and "paypage/wx/<order>" (their
  // requests are recorded with their headers), whose pay link
  // "paypage/pay/<order>" marks the order paid (the page's link "pay", the
  // first attribute its id and the second its address, or its button
  // "pay-button"; "order" and "amount" show the order); after that, as
  // after a balance pay the ledger took, "Pay/getUserSuccess" answers "1"
  // for the account. The wallet pays answer
  // a signed order string the wallet stand-in (WalletApp) accepts. An order
  // with nothing to pay (real money 0) answers the code 11: the order is
  // complete (paid and free), and the poll answers "1" after it too. The
  // balances read back ("Ttbpay/getTTB", "Ttbpay/getDJQ", the pay-way
  // list's) show every debit at once, and "pay/payRecords" lists the
  // account's orders with their numbers (see the route).
  struct Coupon {
    std::string cid;
    std::string couponName = "满减券";
    std::string gameName = "测试游戏";
    os::Value payMoney = "10";    // "pay_money"
    os::Value couponMoney = "3";  // "coupon_money"
    std::string avTime = "2030-12-31";
    os::Value av = "1";
    os::Value gid = "0";
    // Claimed by the player: only claimed coupons are offered to the
    // cashier, counted by the profile and listed as the player's
    // (PlatformAPIServerCoupons.cpp); the claim centre lists all of them.
    bool claimed = true;
  };
  // One line of a balance's ledger ("time", "remark", "money"); "screen"
  // is the filter that lists it where the ledger has filters (0: none).
  struct LedgerEntry {
    std::string time;
    std::string remark;
    os::Value money = "0";
    int screen = 0;
  };
  struct Ledger {
    long long platformCurrency = 0;
    std::string vouchers = "0";
    std::string starCoins = "0";
    std::vector<Coupon> coupons;
    // Income of the three balances; their spending is these lists followed
    // by the balance pays of payOrders() (screen 1).
    std::vector<LedgerEntry> platformCurrencyIncome{}, voucherIncome{}, starCoinIncome{};
    std::vector<LedgerEntry> platformCurrencySpending{}, voucherSpending{}, starCoinSpending{};
  };
  struct PayOrder {
    std::string number;     // the order number sent ("x"), or the stand-in's own
    std::string account;    // the user name of the body
    std::string path;       // the API path it came by
    std::string money;      // "p"
    std::string realMoney;  // "b"
    std::string cid;        // "" when none
    bool paid = false;
    bool free = false;  // an order pay with nothing to pay (code 11): paid at once
  };
  void setLedger(std::string_view account, Ledger ledger);
  Ledger ledger(std::string_view account) const;
  // The entries of the pay-way list (each a dictionary with "z" and "b");
  // default: codes 1, 2, 3, 4, 5, 6 and 10.
  void setPayWays(std::vector<os::Value> ways);
  // The reply's "discount" (nil: the reply has none).
  void setDiscount(os::Value discount);
  std::vector<PayOrder> payOrders() const;
  // Forgets every order, so the poll hears of none until the next is paid
  // (a test's next case starts afresh).
  void clearPayOrders();
  // Marks the order paid, as its pay link does; false for an unknown order.
  bool markPaid(std::string_view orderNumber);
  // The pay link of an order page ("http://127.0.0.1:<port>/paypage/pay/<order>").
  std::string payLink(std::string_view orderNumber) const;
  static constexpr const char* kPayPagePrefix = "paypage/";
  // The requests of the pay pages (paths "paypage/..."), with their headers.
  std::vector<Request> payPageRequests() const;

  // --- the user centre's lists (any thread; PlatformAPIServerUserCentre.cpp) ----
  // Made as the account server, the stand-in also answers the lists of the
  // user centre over the state below: the messages of an account ("weidu" of
  // "sdkhome/index" counts its unread ones once it has any), the
  // sub-accounts ("Sdkhome/myxiaohao" lists them with the roles "User/setRole"
  // reported, "Sdkhome/editxiaohao" renames one), the welfare page, the
  // activities, the gift packs by type (a claim hands out a code once; a
  // repeat is refused with "a" 0), the server openings and the bookable
  // games. The paged lists answer pages of pageSize rows (default 10):
  // page p (1-based) holds rows (p-1)*size .. p*size-1, the page number
  // sent comes back as the current page and the page count is
  // ceil(rows / size) (0 for no rows).
  struct Message {
    std::string id;
    std::string title;
    std::string content;
    std::string addtime;
    std::string url;
    bool read = false;
  };
  struct Welfare {
    std::string rebate;                                    // "fanli"
    std::vector<std::pair<std::string, std::string>> vip;  // "vipList": level, recharge
    std::string text;                                      // "box_content"
  };
  struct Activity {
    std::string flag;
    std::string flagColor;
    std::string title;
    std::string date;
    std::string picture;  // "pic1"
    std::string url;      // "openurl"; "" leaves the key out
  };
  struct Gift {
    std::string id;
    std::string name;
    int type = 0;  // the "lx" that lists it
    std::string excerpt;
    std::string endTime;
    std::string usage;  // "card_context"
  };
  struct ServerOpening {
    std::string name;
    std::string day;
    std::string hour;
    bool open = false;
  };
  struct Game {
    std::string id;
    std::string name;
    std::string picture;  // "pic1"
    std::string welfare;
    std::string size;
    long long players = 0;
    std::string discount;               // "box_discount"; "" for none
    std::vector<std::string> keywords;  // "fuli"
  };
  void setPageSize(int rows);
  void setMessages(std::string_view account, std::vector<Message> messages);
  std::vector<Message> messages(std::string_view account) const;
  void setWelfare(Welfare welfare);
  void setActivities(std::vector<Activity> activities);
  void setGifts(std::vector<Gift> gifts);
  // The code handed to the account for the pack (nullopt: not claimed).
  std::optional<std::string> giftCode(std::string_view account, std::string_view giftId) const;
  // The openings and the reply's "auto" (nil: the reply has none).
  void setServerOpenings(std::vector<ServerOpening> openings, os::Value autoOpen);
  // The bookable games, and the ids the account booked ("Sdkhome/mybookinglist").
  void setGames(std::vector<Game> games);
  void setBookings(std::string_view account, std::vector<std::string> gameIds);

  // --- guides and reviews (any thread; PlatformAPIServerReviews.cpp) ------------------
  // Made as the account server, the stand-in also answers the guides tab:
  // the guide articles ("Sdkdetail/gonglue", paged like the lists above),
  // the game's reviews ("Sdkcomments/get", "px" 0 newest first, any other
  // value most liked first, ties newest first) with their replies
  // ("Sdkcomments/listscomments", oldest first), posts ("Sdkcomments/commit":
  // the "content" kept exactly as received, a reply to "pid" when it is set,
  // a new review otherwise), one like per account and review
  // ("Sdkcomments/good"; a repeat is refused with "a" 0) and the review
  // rules page "Agreement/yz". Each review's "isgood" is the asking
  // account's like.
  struct Guide {
    std::string title;
    std::string date;
    std::string picture;  // "pic1"
    std::string url;      // "openurl"
  };
  struct Review {
    long long id = 0;             // 0: the stand-in numbers it (after the highest id)
    long long parent = 0;         // the review answered; 0 for a review
    std::string account;          // the author's user name ("" for seeded ones)
    std::string author = "玩家";  // "full_name"
    std::string content;
    std::string time;  // "createtime"
    std::string avatar;
    long long likes = 0;  // "good"
    os::Value level = 0;  // reward level; nil leaves the key out
    long long goldCoins = 0;
    std::string vipPic;  // "" for none
    std::string payPic;  // "paypic" {"pic": ...}; "" sends an empty dictionary
  };
  static constexpr const char* kReviewRulesPath = "Agreement/yz";
  void setGuides(std::vector<Guide> guides);
  // Replaces the reviews and replies (and forgets the likes).
  void setReviews(std::vector<Review> reviews);
  // The reviews and replies, posted ones included, in the order they came.
  std::vector<Review> reviews() const;
  // Whether the account's like of the review was taken.
  bool liked(std::string_view account, long long reviewId) const;

  // --- routes ------------------------------------------------------------------------
  // A handler answers the decoded parameters (nil when undecodable) with the
  // reply object; it runs on the server's thread with the state locked.
  using Handler = std::function<os::Value(const Request& request)>;
  // Adds (or replaces) the route of an API path.
  void addRoute(std::string apiPath, Handler handler);

  std::vector<Request> apiRequests() const;
  std::vector<Request> apiRequestsTo(std::string_view apiPath) const;
  std::size_t apiRequestCount(std::string_view apiPath) const;
  // Requests to the API path whose route has done its work (read or moved
  // the state), answered or not: a test moves the state after a read knowing
  // the read did not see it.
  std::size_t apiWorkCount(std::string_view apiPath) const;

  // --- the stand-in's own codec ------------------------------------------------
  // The scrambled body of a JSON object (Base64 on one line, gzip).
  static std::string encodeScrambled(const os::Value& object);
  // The scrambled body of a Base64 text exactly as given (any layout, any
  // characters), for bodies the codecs would never write.
  static std::string encodeScrambledBase64(std::string_view base64Text);
  // The same with the request's Base64 line breaks (CR LF every 64).
  static std::string encodeScrambledRequest(const os::Value& object);
  // How the Base64 text inside a scrambled body is laid out: a request's in
  // lines of exactly 64 characters joined by CR LF (the last line 1 to 64
  // characters, no line break after it), a reply's on one line.
  enum class Base64Layout { RequestLines, ReplyLine };
  // The object of a scrambled body (gzip or zlib) whose Base64 text has the
  // layout exactly; nil when it is not one. A scrambled request that does
  // not decode so is answered 400 with an empty body, whatever is scripted
  // for its path (faults aside), and recorded as Format::Undecodable.
  static os::Value decodeScrambled(std::string_view body,
                                   Base64Layout layout = Base64Layout::RequestLines);
  static std::string gunzip(std::string_view body);  // "" on failure
  // The record of a raw request as the stand-in decodes it.
  static Request decode(const os::testing::HttpRequestRecord& request);

 protected:
  std::optional<Reply> defaultReply(const std::string& path,
                                    const os::testing::HttpRequestRecord& request) override;
  os::testing::HttpResponse render(const Reply& reply,
                                   const os::testing::HttpRequestRecord& request) override;

 private:
  void addAccountRoutes();
  void addPayRoutes();
  void addUserCentreRoutes();
  // The coupon centre, the player's coupons and the ledgers
  // (PlatformAPIServerCoupons.cpp).
  void addCouponRoutes();
  void addReviewRoutes();
  std::optional<Reply> reviewRulesPage(const std::string& apiPath) const;
  // The unread count of the account's messages; nullopt when it has none.
  std::optional<int> unreadMessageCount(const std::string& account) const;
  // The pages (PlatformAPIServerPages.cpp).
  std::optional<Reply> agreementPage(const std::string& apiPath);
  std::optional<Reply> payPageReply(const std::string& path);
  // Pay state helpers; the caller holds stateMutex_.
  PayOrder& addPayOrder(const Request& request, std::string number, const char* accountKey);
  os::Value walletOrderString(const PayOrder& order) const;
  // Account state helpers; the caller holds stateMutex_.
  Account* findAccount(std::string_view name);
  Account* findAccountByPhone(std::string_view phone);
  os::Value loginReply(Account& account, const char* message);
  os::Value subAccountList(const Account& account) const;
  // The last SMS code of the phone when it is the code given and of the
  // type; it is used up.
  bool takeSMSCode(const std::string& phone, const std::string& code, const std::string& type);
  os::Value userCentreProfile(const Account& account) const;
  std::optional<Reply> userCentrePage(const std::string& apiPath,
                                      const os::testing::HttpRequestRecord& request);

  int pageSize_ = 10;
  std::map<std::string, std::vector<Message>> messages_;
  Welfare welfare_;
  std::vector<Activity> activities_;
  std::vector<Gift> gifts_;
  std::map<std::pair<std::string, std::string>, std::string> giftCodes_;  // (account, id)
  std::vector<ServerOpening> openings_;
  os::Value autoOpen_;
  std::vector<Game> games_;
  std::map<std::string, std::vector<std::string>> bookings_;
  std::vector<Guide> guides_;
  std::vector<Review> reviews_;
  std::set<std::pair<std::string, long long>> likes_;  // (account, review id)
  mutable std::mutex stateMutex_;
  std::map<std::string, std::size_t, std::less<>> worked_;  // guarded by stateMutex_
  std::map<std::string, Handler> routes_;
  std::vector<Account> accounts_;
  std::map<std::string, std::string> tokens_;
  std::map<std::string, std::string> smsCodes_;
  std::map<std::string, std::string> smsCodeTypes_;  // phone -> type of its last code
  std::optional<Notice> notice_;
  std::vector<std::string> proposals_;
  std::string headImage_;
  std::map<std::string, Ledger> ledgers_;
  std::vector<os::Value> payWays_;
  os::Value discount_;
  std::vector<PayOrder> payOrders_;
  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  std::map<std::string, std::size_t> held_;  // path -> requests still let through
  std::set<std::string> workHeld_;
  bool stopping_ = false;
};

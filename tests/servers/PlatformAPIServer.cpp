/*
 * Plays the platform's account and pay API over HTTP for tests. decode turns a recorded request
 * into a path and parameters, defaultReply finds the handler for that path and runs it under
 * stateMutex_, and render encodes the handler's JSON to suit the request: scrambled for a
 * scrambled request, plain for a form. The scrambled form is JSON text, Base64, one decimal number
 * per character shifted by a repeating key, then gzip. Handlers share accounts, tokens, SMS codes,
 * ledgers and orders without locking, because defaultReply already holds the lock. A separate
 * holdMutex_ lets a caller delay either the work or the reply of a path.
 */
#include "tests/servers/PlatformAPIServer.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/crypto/Digest.h"
#include "os/foundation/DecimalNumber.h"
#include "os/foundation/JSONSerialization.h"
#include "platform/net/DecodeGzipBase64Key.h"

namespace {

// The table is built on the first call and kept for the life of the process; initialisation of a
// function-local static is thread-safe, so request threads can share it.
const std::vector<std::uint16_t>& keyTable() {
  using namespace DecodeGzipBase64Key;
  static const std::vector<std::uint16_t> table = [] {
    const char* entries[] = {k00, k01, k02, k03, k04, k05, k06, k07, k08, k09, k10, k11, k12,
                             k13, k14, k15, k16, k17, k18, k19, k20, k21, k22, k23, k24, k25,
                             k26, k27, k28, k29, k30, k31, k32, k33, k34, k35, k36, k37, k38,
                             k39, k40, k41, k42, k43, k44, k45, k46, k47, k48, k49, k50, k51,
                             k52, k53, k54, k55, k56, k57, k58, k59, k60, k61, k62, k63};
    std::vector<std::uint16_t> codes;
    // Only the first UTF-16 unit of an entry counts, and at(0) throws if an entry is empty. The 64
    // entries make the key repeat after 64 characters.
    for (const char* entry : entries) codes.push_back(os::toUTF16(entry).at(0));
    return codes;
  }();
  return table;
}

// Writes "x", the numbers joined by "_", then "y". If the first key value were 1000, a leading "e"
// (101) would become 1101. Empty input gives just "xy", which decodeScrambled refuses. Position
// decides the key value, so both directions must count characters from 0, line breaks included.
std::string scramble(std::string_view base64) {
  const auto& key = keyTable();
  // At most 5 digits and a separator a character (a byte plus a UTF-16
  // unit): written in place, so a reply of megabytes is one allocation.
  std::string text(2 + base64.size() * 6, '\0');
  char* out = text.data();
  *out++ = 'x';
  for (std::size_t i = 0; i < base64.size(); ++i) {
    if (i) *out++ = '_';
    const unsigned code = static_cast<unsigned char>(base64[i]) + key[i % key.size()];
    // to_chars writes no terminator and returns the place after the last digit, which becomes the
    // next write position. The buffer is sized for the longest number, so the call can't run out
    // of room.
    out = std::to_chars(out, text.data() + text.size(), code).ptr;
  }
  *out++ = 'y';
  // The buffer was sized for the worst case; this cuts it back to what was written.
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

// The JSON object of the Base64 text of a scrambled body, laid out as the
// direction's codec writes it: requests in lines of exactly 64 characters
// joined by CR LF (the last line 1 to 64, nothing after it), replies on one
// line; nil for any other layout or a character outside the alphabet.
os::Value decodeBase64Lines(std::string_view base64, PlatformAPIServer::Base64Layout layout) {
  constexpr std::size_t kLine = 64;
  std::string joined;
  if (layout == PlatformAPIServer::Base64Layout::RequestLines) {
    // Example: 64 characters, CR LF and 64 more make 130. The first pass has 130 left, finds the
    // break at 64 and moves to 66; the second has exactly 64 left and takes them as the last line.
    // A further CR LF at the end would leave 0 and give nil.
    std::size_t at = 0;
    for (;;) {
      const std::size_t rest = base64.size() - at;
      if (rest == 0) return os::Value();  // empty, or a line break at the end
      if (rest <= kLine) {
        joined.append(base64.substr(at));
        break;
      }
      // More than 64 characters remain, so the start of this substr is inside the text. With just
      // one character after the line, it yields a single character and the comparison fails as it
      // should.
      if (base64.substr(at + kLine, 2) != "\r\n") return os::Value();
      joined.append(base64.substr(at, kLine));
      at += kLine + 2;
    }
  } else {
    joined = std::string(base64);
  }
  auto json = os::crypto::base64Decode(joined);  // nothing skipped: CR or LF left over fails
  if (!json) return os::Value();
  return os::foundation::JSONSerialization::JSONObjectWithData(json.value());
}

// A prefix test, so "text/html; charset=utf-8" counts too. Any other content type, or none, is
// read as a form by decode.
bool isScrambledRequest(const os::testing::HttpRequestRecord& request) {
  std::string type = request.header("Content-Type");
  return type.rfind("text/html", 0) == 0;
}

}  // namespace

// Another role gets no routes here; its API paths have handlers only once addRoute supplies them.
PlatformAPIServer::PlatformAPIServer(Role role) {
  if (role == Role::AccountServer) {
    addAccountRoutes();
    addPayRoutes();
    addUserCentreRoutes();
    addCouponRoutes();
    addReviewRoutes();
  }
}

// Threads waiting on a held path must be let go before stop() is called, or they would stay in
// their wait. stopping_ is set under holdMutex_ so that a thread between testing its condition and
// going to sleep can't miss the wake-up.
PlatformAPIServer::~PlatformAPIServer() {
  {
    std::lock_guard<std::mutex> lock(holdMutex_);
    stopping_ = true;
  }
  holdChanged_.notify_all();
  stop();
}

// Compares names without regard to case and returns the first match. An absent header and an empty
// one both give "".
std::string PlatformAPIServer::Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The sizes must be compared first: this form of std::equal reads as many characters from name
    // as key has.
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return value;
    }
  }
  return "";
}

std::string PlatformAPIServer::hostURL() const {
  std::string base = baseURL();
  // Drops one trailing slash, so a path starting with "/" can be appended without doubling it.
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string PlatformAPIServer::apiBaseURL() const { return baseURL() + kBasePath; }

// The inverse of the prefix removal in decode.
std::string PlatformAPIServer::route(std::string_view apiPath) {
  return std::string(kBasePath) + std::string(apiPath);
}

// Holds back replies, not work: render waits here after the handler has already changed the state.
// With passing 2, the first two replies go out and the third waits for release. A second call for
// the same path replaces the remaining count.
void PlatformAPIServer::hold(std::string_view apiPath, std::size_t passing) {
  std::lock_guard<std::mutex> lock(holdMutex_);
  held_[std::string(apiPath)] = passing;
}

// Holds the path before its handler runs, so neither the state nor apiWorkCount moves until
// release.
void PlatformAPIServer::holdWork(std::string_view apiPath) {
  std::lock_guard<std::mutex> lock(holdMutex_);
  workHeld_.insert(std::string(apiPath));
}

// Ends both kinds of hold, along with any count of passing requests left. The notification comes
// after the lock is dropped, so woken threads don't run straight into it.
void PlatformAPIServer::release(std::string_view apiPath) {
  {
    std::lock_guard<std::mutex> lock(holdMutex_);
    held_.erase(std::string(apiPath));
    workHeld_.erase(std::string(apiPath));
  }
  holdChanged_.notify_all();
}

// Decodes the whole request log anew on each call, so the result is a snapshot and later requests
// don't appear in it.
std::vector<PlatformAPIServer::Request> PlatformAPIServer::apiRequests() const {
  std::vector<Request> decoded;
  for (const auto& request : requests()) decoded.push_back(decode(request));
  return decoded;
}

std::vector<PlatformAPIServer::Request> PlatformAPIServer::apiRequestsTo(
    std::string_view apiPath) const {
  std::vector<Request> matching;
  for (auto& request : apiRequests()) {
    // apiPath is given without kBasePath, because decode strips that prefix from API paths.
    if (request.path == apiPath) matching.push_back(request);
  }
  return matching;
}

// Counts requests in the log, whether or not a handler ran for them; apiWorkCount gives the number
// of handler runs.
std::size_t PlatformAPIServer::apiRequestCount(std::string_view apiPath) const {
  return apiRequestsTo(apiPath).size();
}

// The count goes up under the same lock as the handler's changes, so once it is seen to rise,
// those changes can be read too.
std::size_t PlatformAPIServer::apiWorkCount(std::string_view apiPath) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  auto it = worked_.find(apiPath);
  return it == worked_.end() ? 0 : it->second;
}

// Returns "" for empty, damaged or cut-off input, so a caller can't tell these from a stream that
// holds nothing. decodeScrambled turns all of them into nil.
std::string PlatformAPIServer::gunzip(std::string_view body) {
  if (body.empty()) return "";
  z_stream stream{};
  // 47 is 32 + 15: zlib detects a gzip or zlib header by itself and uses the largest window.
  if (inflateInit2(&stream, 47) != Z_OK) return "";
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  std::string out;
  char buffer[16384];
  int status = Z_OK;
  // inflate reports Z_OK while it makes progress. At the end of the stream it gives Z_STREAM_END;
  // input that stops early ends in Z_BUF_ERROR, so the loop can't spin on truncated data.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    // Appended before the status is looked at, because the call that ends the stream can also
    // deliver the last bytes.
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  // Partial output is thrown away unless the stream reached its proper end.
  return status == Z_STREAM_END ? out : "";
}

// Encodes with the default Base64 options, as render needs for replies; encodeScrambledRequest
// sets the line length that requests have.
std::string PlatformAPIServer::encodeScrambled(const os::Value& object) {
  return encodeScrambledBase64(os::crypto::base64Encode(jsonText(object)));
}

// Takes the Base64 text as it comes, with no check of its layout or alphabet, so malformed text
// can be scrambled as well as good text.
std::string PlatformAPIServer::encodeScrambledBase64(std::string_view base64Text) {
  return os::testing::gzip(scramble(base64Text));
}

std::string PlatformAPIServer::encodeScrambledRequest(const os::Value& object) {
  os::crypto::Base64EncodeOptions options;
  options.lineLength = 64;
  return encodeScrambledBase64(os::crypto::base64Encode(jsonText(object), options));
}

// Undoes scramble step by step and gives nil as soon as something doesn't fit. The text between
// "x" and "y" is split at "_", each number loses the key value of its position, and the resulting
// characters go to decodeBase64Lines, which checks the line layout.
os::Value PlatformAPIServer::decodeScrambled(std::string_view body, Base64Layout layout) {
  const std::string text = gunzip(body);
  // The size test comes first because front and back need a non-empty string, and gunzip returns
  // "" on failure.
  if (text.size() < 2 || text.front() != 'x' || text.back() != 'y') return os::Value();
  const auto& key = keyTable();
  std::string base64;
  std::size_t index = 0;
  std::size_t start = 1;
  const std::size_t end = text.size() - 1;
  // end is the index of the closing "y". The loop also runs when start equals end, so "xy" and a
  // trailing separator such as "x12_y" reach the empty-part test and are refused. In "x12y", start
  // moves to 4 past end 3 and the loop finishes.
  while (start <= end) {
    std::size_t stop = text.find('_', start);
    if (stop == std::string::npos || stop > end) stop = end;
    const std::string part = text.substr(start, stop - start);
    // Digits only, so a sign or a space is refused before stol could accept it. The limit of 7
    // digits keeps stol within range; scramble itself never writes more than 5.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
        part.size() > 7) {
      return os::Value();
    }
    const long value = std::stol(part) - key[index % key.size()];
    // Base64 and its line breaks are plain ASCII, so a value outside 0 to 127 means a wrong number
    // or key position. Characters within ASCII but outside the alphabet are left for base64Decode
    // to refuse.
    if (value < 0 || value > 127) return os::Value();
    base64 += static_cast<char>(value);
    ++index;
    start = stop + 1;
  }
  return decodeBase64Lines(base64, layout);
}

// Both defaultReply and render decode the request for themselves, so they agree on its path and
// format. The format set here later decides how the reply is encoded.
PlatformAPIServer::Request PlatformAPIServer::decode(
    const os::testing::HttpRequestRecord& request) {
  const std::string path = normalizedPath(request.path);
  const bool api = path.rfind(kBasePath, 0) == 0;
  Request record;
  record.method = request.method;
  // A path outside kBasePath is kept whole; payPageRequests depends on that to recognise pay
  // pages.
  record.path = api ? path.substr(std::string(kBasePath).size()) : path;
  record.headers = request.headers;
  if (isScrambledRequest(request)) {
    record.parameters = decodeScrambled(request.body);
    // Nil stands for any failure along the way: gzip, framing, numbers, layout, Base64 or JSON.
    record.format = record.parameters.isNil() ? Format::Undecodable : Format::Scrambled;
  } else {
    std::vector<std::pair<std::string, os::Value>> fields;
    for (const auto& [name, value] : request.form) fields.emplace_back(name, os::Value(value));
    record.parameters = os::Value::dict(std::move(fields));
    record.format = Format::Form;
  }
  return record;
}

// The order matters: a body that can't be decoded gets 400 before a handler sees it, and the page
// replies come before the work hold, so holdWork doesn't delay them and apiWorkCount doesn't count
// them. nullopt means that there is no reply for the path here.
std::optional<ScriptedJSONServer::Reply> PlatformAPIServer::defaultReply(
    const std::string& path, const os::testing::HttpRequestRecord& request) {
  if (path.rfind(kPayPagePrefix, 0) == 0) return payPageReply(path);
  if (path.rfind(kBasePath, 0) != 0) return std::nullopt;
  const std::string apiPath = path.substr(std::string(kBasePath).size());
  const Request record = decode(request);
  if (record.format == Format::Undecodable) return Reply::raw("", 400, "");
  if (auto page = userCentrePage(apiPath, request)) return page;
  if (auto page = agreementPage(apiPath)) return page;
  if (auto page = reviewRulesPage(apiPath)) return page;
  {
    // The work waits while the path's work is held (before any state moves).
    std::unique_lock<std::mutex> lock(holdMutex_);
    // The wait uses holdMutex_ alone and lets it go before stateMutex_ is taken. Waiting with
    // stateMutex_ held would block the handlers of the other paths and the accessors as well.
    holdChanged_.wait(lock, [&] { return stopping_ || !workHeld_.count(apiPath); });
  }
  // Handlers run one at a time under this lock and use the state directly. A handler that called a
  // public method locking stateMutex_, such as account() or ledger(), would deadlock, since a
  // std::mutex can't be locked twice by one thread.
  std::lock_guard<std::mutex> lock(stateMutex_);
  auto route = routes_.find(apiPath);
  if (route == routes_.end()) return std::nullopt;
  Reply reply = Reply::JSON(route->second(record));
  // Counted after the handler has returned, so a handler that throws isn't counted.
  ++worked_[apiPath];
  return reply;
}

// Waits out a hold on the path, then encodes the reply. Only JSON replies to requests that are not
// forms are scrambled; forms and replies without JSON go to the base class.
os::testing::HttpResponse PlatformAPIServer::render(const Reply& reply,
                                                    const os::testing::HttpRequestRecord& request) {
  const Request record = decode(request);
  {
    std::unique_lock<std::mutex> lock(holdMutex_);
    auto held = held_.find(record.path);
    // An entry with 0 left still exists in held_, so it falls through to the wait, which ends when
    // release erases it. A path with no entry passes the wait at once.
    if (held != held_.end() && held->second > 0) {
      --held->second;  // one of the requests let through before the hold
    } else {
      holdChanged_.wait(lock, [&] { return stopping_ || !held_.count(record.path); });
    }
  }
  // Checked here too, so the answer is 400 whatever reply was passed in.
  if (record.format == Format::Undecodable) return os::testing::HttpResponse(400, "", "");
  if (!reply.json.isNil() && record.format != Format::Form) {
    // The scrambled reply is labelled text/html unless the reply names its own content type.
    os::testing::HttpResponse response(reply.status, encodeScrambled(reply.json),
                                       reply.contentType.empty() ? "text/html" : reply.contentType);
    for (const auto& [name, value] : reply.headers) response.header(name, value);
    return response;
  }
  return ScriptedJSONServer::render(reply, request);
}

// --- the account server ------------------------------------------------------------

void PlatformAPIServer::addRoute(std::string apiPath, Handler handler) {
  // A handler already registered for the path is replaced. The new one will run with stateMutex_
  // held and must not lock it again.
  std::lock_guard<std::mutex> lock(stateMutex_);
  routes_[std::move(apiPath)] = std::move(handler);
}

// An account of the same name is replaced as a whole. Its token and ledger are kept in other maps
// under the name, so they outlive the replacement.
void PlatformAPIServer::addAccount(Account account) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (Account* existing = findAccount(account.name)) {
    *existing = std::move(account);
  } else {
    accounts_.push_back(std::move(account));
  }
}

// Returns a copy, so changes made by later requests show only in a new call.
std::optional<PlatformAPIServer::Account> PlatformAPIServer::account(std::string_view name) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  for (const auto& account : accounts_) {
    if (account.name == name) return account;
  }
  return std::nullopt;
}

// The token of the most recent login, or "" if the name has not logged in.
std::string PlatformAPIServer::loginToken(std::string_view name) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  auto it = tokens_.find(std::string(name));
  return it == tokens_.end() ? "" : it->second;
}

// A code disappears once it has been used, so nullopt can mean that none was sent or that it is
// spent.
std::optional<std::string> PlatformAPIServer::smsCode(std::string_view phone) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  auto it = smsCodes_.find(std::string(phone));
  if (it == smsCodes_.end()) return std::nullopt;
  return it->second;
}

// With nullopt, Sdkmsg/getmsg answers code 0.
void PlatformAPIServer::setNotice(std::optional<Notice> notice) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  notice_ = std::move(notice);
}

// login/oneRegister hands these out in order, one per request, and makes up names once the list is
// empty.
void PlatformAPIServer::proposeNames(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  proposals_ = std::move(names);
}

void PlatformAPIServer::setHeadImage(std::string url) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  headImage_ = std::move(url);
}

// The caller must hold stateMutex_. The pointer leads into accounts_, so don't keep it across an
// insertion.
PlatformAPIServer::Account* PlatformAPIServer::findAccount(std::string_view name) {
  for (auto& account : accounts_) {
    if (account.name == name) return &account;
  }
  return nullptr;
}

PlatformAPIServer::Account* PlatformAPIServer::findAccountByPhone(std::string_view phone) {
  for (auto& account : accounts_) {
    // Accounts without a phone are passed over; otherwise an empty phone in a request would match
    // the first of them.
    if (!account.phone.empty() && account.phone == phone) return &account;
  }
  return nullptr;
}

// Each login replaces the account's token, so only the newest one works for Login/auto_login. For
// account "u1" and sequence number 12 the token is "tk-u1-12", "d" is "sign-u1-12", "e" is
// "1747699212" and "sid" is "sid-12". The caller must hold stateMutex_.
os::Value PlatformAPIServer::loginReply(Account& account, const char* message) {
  const long number = nextSequence();
  const std::string token = "tk-" + account.name + "-" + std::to_string(number);
  tokens_[account.name] = token;
  return os::Value::dict({{"z", 1},
                          {"x", message},
                          {"b", account.name},
                          {"c", account.password},
                          {"d", "sign-" + account.name + "-" + std::to_string(number)},
                          {"e", std::to_string(1747699200 + number)},
                          {"rz", account.rz},
                          {"ic", "0"},
                          {"sid", "sid-" + std::to_string(number)},
                          {"isck", account.isck},
                          {"frz", account.mustRealName ? 1 : 0},
                          {"nrz", account.realNameStatus},
                          {"lmit", account.limitTime},
                          {"tk", token},
                          {"url", baseURL() + "vexdock/welcome/box"}});
}

// "lasttime" is true for the sub-account that Index/adddllog last picked.
os::Value PlatformAPIServer::subAccountList(const Account& account) const {
  std::vector<os::Value> list;
  for (const auto& sub : account.subAccounts) {
    list.push_back(os::Value::dict({{"nickname", sub.nickname},
                                    {"username", sub.username},
                                    {"sign", sub.sign},
                                    {"login_time", sub.loginTime},
                                    {"lasttime", sub.username == account.lastSubAccount}}));
  }
  return os::Value::array(std::move(list));
}

namespace {

// Anything but a string reads as "": the number 7 gives "", not "7". Handlers therefore treat a
// value of the wrong type like an empty one.
std::string textOf(const os::Value& parameters, const char* key) {
  const os::Value value = parameters[key];
  return value.isString() ? value.str() : "";
}

// 18 characters: 17 digits and a digit or "X".
bool isIdentityNumber(const std::string& number) {
  if (number.size() != 18) return false;
  for (std::size_t i = 0; i < 17; ++i) {
    if (number[i] < '0' || number[i] > '9') return false;
  }
  // A lower-case "x" passes as well. Only the form is checked; no check digit is computed.
  const char last = number[17];
  return (last >= '0' && last <= '9') || last == 'X' || last == 'x';
}

}  // namespace

// The route table. Body keys and reply keys as the platform API has them;
// status "z" = 1 for most, "code" for the notice, role and add-sub-account
// requests, "a" for the SMS code and the pick.
void PlatformAPIServer::addAccountRoutes() {
  // Password login: "z" name, "b" password.
  routes_["login/dologin"] = [this](const Request& request) {
    const auto& p = request.parameters;
    Account* account = findAccount(textOf(p, "z"));
    // An unknown name gives -1 and a wrong password 0, so the two failures can be told apart.
    if (!account) return os::Value::dict({{"z", -1}, {"x", "账号不存在"}});
    if (account->password != textOf(p, "b")) {
      return os::Value::dict({{"z", 0}, {"x", "密码错误"}});
    }
    return loginReply(*account, "登录成功");
  };
  // Phone-code login: "z" phone, "i" the code sent with type "8"; a phone
  // with no account gets a new one named after it.
  routes_["Login/telregister"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string phone = textOf(p, "z");
    auto code = smsCodes_.find(phone);
    if (phone.empty() || code == smsCodes_.end() || code->second != textOf(p, "i")) {
      return os::Value::dict({{"z", 0}, {"x", "验证码错误"}});
    }
    // The code works once: it is erased before the reply, and a second login needs a new one.
    smsCodes_.erase(code);
    // The search goes by bound phone, so an account whose name differs from the phone is logged in
    // when it has that phone.
    Account* account = findAccountByPhone(phone);
    if (!account) {
      Account created;
      created.name = phone;
      created.phone = phone;
      accounts_.push_back(created);
      // The pointer is taken after the push, so that loginReply works on the stored account and
      // not on the local copy.
      account = &accounts_.back();
    }
    return loginReply(*account, "登录成功");
  };
  // Token login: "z" name, "tk" the token of its last login.
  routes_["Login/auto_login"] = [this](const Request& request) {
    const auto& p = request.parameters;
    Account* account = findAccount(textOf(p, "z"));
    auto token = tokens_.find(textOf(p, "z"));
    if (!account || token == tokens_.end() || token->second != textOf(p, "tk")) {
      return os::Value::dict({{"z", 0}, {"x", "登录已失效，请重新登录"}});
    }
    // loginReply issues a new token, so the one just used stops working and the caller must keep
    // the new one.
    return loginReply(*account, "登录成功");
  };
  // SMS code (form): "sj" phone, "username", "type"; type "7" sends to the
  // phone bound to the user name.
  routes_["Sdkhome/yzm"] = [this](const Request& request) {
    const auto& p = request.parameters;
    std::string phone = textOf(p, "sj");
    // For type "7" the phone in the request is ignored. An unknown user or one with no bound phone
    // leaves it empty and gets the refusal below.
    if (textOf(p, "type") == "7") {
      Account* account = findAccount(textOf(p, "username"));
      phone = account ? account->phone : "";
    }
    if (phone.empty()) return os::Value::dict({{"a", 0}, {"b", "手机号码不能为空"}});
    char code[16];
    // Derived from the sequence number, so runs are repeatable. Number 1 gives "007919"; number
    // 127 gives 1005713, cut to "005713". The padding keeps the code at 6 digits.
    std::snprintf(code, sizeof code, "%06ld", (nextSequence() * 7919) % 1000000);
    // The code and its type go in together and replace what an earlier request left for the phone;
    // takeSMSCode needs both entries.
    smsCodes_[phone] = code;
    smsCodeTypes_[phone] = textOf(p, "type");
    return os::Value::dict({{"a", 1}, {"b", "发送成功"}});
  };
  // The user centre's profile: "username"; "a" 1 with "c" {"uinfo", "coupon"}.
  routes_["sdkhome/index"] = [this](const Request& request) {
    const Account* account = findAccount(textOf(request.parameters, "username"));
    if (!account) return os::Value::dict({{"a", 0}, {"b", "用户不存在"}});
    return os::Value::dict({{"a", 1}, {"b", "获取成功"}, {"c", userCentreProfile(*account)}});
  };
  // Phone binding: "username", "tel", "newcode" (the tel's last code, type "4").
  routes_["Sdkhome/bdtel"] = [this](const Request& request) {
    const auto& p = request.parameters;
    Account* account = findAccount(textOf(p, "username"));
    if (!account) return os::Value::dict({{"a", 0}, {"b", "用户不存在"}});
    const std::string tel = textOf(p, "tel");
    // The account is looked up first because takeSMSCode uses up a matching code; a mistyped user
    // name thus leaves the code usable.
    if (!takeSMSCode(tel, textOf(p, "newcode"), "4")) {
      return os::Value::dict({{"a", 0}, {"b", "验证码错误"}});
    }
    account->phone = tel;
    return os::Value::dict({{"a", 1}, {"b", "绑定成功"}});
  };
  // Unbinding: "username", "code" (the bound phone's last code, type "7").
  routes_["Sdkhome/jiebang"] = [this](const Request& request) {
    const auto& p = request.parameters;
    Account* account = findAccount(textOf(p, "username"));
    if (!account || account->phone.empty()) {
      return os::Value::dict({{"a", 0}, {"b", "未绑定手机号"}});
    }
    // Checked against the phone now bound, the same one that Sdkhome/yzm picks for type "7".
    if (!takeSMSCode(account->phone, textOf(p, "code"), "7")) {
      return os::Value::dict({{"a", 0}, {"b", "验证码错误"}});
    }
    account->phone.clear();
    return os::Value::dict({{"a", 1}, {"b", "解绑成功"}});
  };
  // Password reset: "phone", "yzm" (its last code, type "5"), "password";
  // the account is the one the phone is bound to.
  routes_["Sdkhome/forgetpassword"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string phone = textOf(p, "phone");
    Account* account = findAccountByPhone(phone);
    if (!account) return os::Value::dict({{"a", 0}, {"b", "该手机号未绑定账号"}});
    // Comes after the account lookup, so a phone that is bound to no account doesn't spend its
    // code.
    if (!takeSMSCode(phone, textOf(p, "yzm"), "5")) {
      return os::Value::dict({{"a", 0}, {"b", "验证码错误"}});
    }
    account->password = textOf(p, "password");
    return os::Value::dict({{"a", 1}, {"b", "密码修改成功"}});
  };
  // Registration: "z" name, "b" password.
  routes_["login/register"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string name = textOf(p, "z");
    const std::string password = textOf(p, "b");
    if (name.empty() || password.empty()) {
      return os::Value::dict({{"z", 0}, {"d", "用户名或密码不能为空"}});
    }
    if (findAccount(name)) return os::Value::dict({{"z", 0}, {"d", "用户名已存在"}});
    Account created;
    created.name = name;
    created.password = password;
    // Registration creates the account but no token; the caller still has to log in.
    accounts_.push_back(created);
    return os::Value::dict({{"z", 1}, {"d", "注册成功"}, {"b", name}, {"c", password}});
  };
  // Real-name check: "id" number, "r" legal name, "i" user name.
  routes_["login/idcheck"] = [this](const Request& request) {
    const auto& p = request.parameters;
    Account* account = findAccount(textOf(p, "i"));
    if (!account) return os::Value::dict({{"z", 0}, {"b", "账号不存在"}});
    if (textOf(p, "r").empty() || !isIdentityNumber(textOf(p, "id"))) {
      return os::Value::dict({{"z", 0}, {"b", "身份证信息有误"}});
    }
    // These four fields move together: the next login reply reports "rz", "isck", "frz" and "nrz"
    // from them, and the user centre's "id_card" becomes 1.
    account->rz = "0";
    account->isck = "1";
    account->realNameStatus = "1";
    account->mustRealName = false;
    return os::Value::dict({{"z", 1}, {"b", "认证成功"}, {"frz", 0}, {"nrz", "1"}, {"lmit", ""}});
  };
  // Login notice: "z" name, "b" channel, "c" game.
  routes_["Sdkmsg/getmsg"] = [this](const Request&) {
    if (!notice_) return os::Value::dict({{"code", 0}, {"msg", "暂无公告"}});
    std::vector<std::pair<std::string, os::Value>> data = {{"content", notice_->content}};
    // The "status" key is left out altogether when the notice has none, instead of being sent as
    // nil.
    if (!notice_->status.isNil()) data.emplace_back("status", notice_->status);
    data.emplace_back("id", notice_->id);
    return os::Value::dict({{"code", 1}, {"msg", "获取成功"}, {"data", os::Value::dict(data)}});
  };
  // Changes no state, so the account's last token still serves for a token login.
  routes_["login/logout"] = [](const Request&) {
    return os::Value::dict({{"z", 1}, {"b", "退出成功"}});
  };
  // Role report: "z" name and the role fields "c" to "h".
  routes_["User/setRole"] = [this](const Request& request) {
    // Only the account name is checked; the role fields are neither validated nor stored.
    if (!findAccount(textOf(request.parameters, "z"))) {
      return os::Value::dict({{"code", 0}, {"msg", "账号不存在"}});
    }
    return os::Value::dict({{"code", 1}, {"msg", "设置成功"}});
  };
  // Online-time heartbeat: "n" name; -2 once the day's play time is used up.
  routes_["login/setTime"] = [this](const Request& request) {
    Account* account = findAccount(textOf(request.parameters, "n"));
    // An unknown name is not an error here and gets the ordinary success reply.
    if (account && account->playTimeUsedUp) {
      return os::Value::dict({{"z", -2}, {"b", "今日游戏时间已用完"}});
    }
    return os::Value::dict({{"z", 1}, {"b", "记录成功"}});
  };
  // Name proposal for the one-click registration.
  routes_["login/oneRegister"] = [this](const Request&) {
    std::string name;
    if (!proposals_.empty()) {
      name = proposals_.front();
      proposals_.erase(proposals_.begin());
    } else {
      // Sequence number 5 gives "mv100005". The name is only proposed; no account exists until
      // login/register is called with it.
      name = "mv" + std::to_string(100000 + nextSequence());
    }
    return os::Value::dict({{"z", 1}, {"b", name}});
  };
  // Sub-account list: "z" name.
  routes_["login/xiaohao"] = [this](const Request& request) {
    Account* account = findAccount(textOf(request.parameters, "z"));
    // An unknown account and one without sub-accounts get the same reply, with an empty array as
    // "data".
    if (!account || account->subAccounts.empty()) {
      return os::Value::dict(
          {{"code", 0}, {"msg", "暂无小号，请添加"}, {"data", os::Value::array()}});
    }
    return os::Value::dict(
        {{"code", 1}, {"msg", ""}, {"headimage", headImage_}, {"data", subAccountList(*account)}});
  };
  // New sub-account: "z" name, "x" the sub-account's name (1 to 8 characters).
  routes_["login/addxiaohao"] = [this](const Request& request) {
    const auto& p = request.parameters;
    Account* account = findAccount(textOf(p, "z"));
    const std::string nickname = textOf(p, "x");
    // Length is in UTF-16 units, not UTF-8 bytes: eight Chinese characters from the basic plane
    // pass although they take 24 bytes, while an emoji outside it counts as 2.
    const std::size_t length = os::toUTF16(nickname).size();
    if (!account) return os::Value::dict({{"code", 0}, {"msg", "账号不存在"}});
    if (length == 0 || length > 8) return os::Value::dict({{"code", 0}, {"msg", "小号名称无效"}});
    const long number = nextSequence();
    // With number 12, account "u1" gets the sub-account "u1_12" with sign "sub-sign-12". The
    // number keeps two sub-accounts with the same nickname apart.
    account->subAccounts.push_back({account->name + "_" + std::to_string(number), nickname,
                                    "sub-sign-" + std::to_string(number),
                                    std::to_string(1747699200 + number)});
    return os::Value::dict({{"code", 1}, {"msg", "添加成功"}, {"data", subAccountList(*account)}});
  };
  // Pick (form): "username" name, "xh" the sub-account's username.
  routes_["Index/adddllog"] = [this](const Request& request) {
    const auto& p = request.parameters;
    Account* account = findAccount(textOf(p, "username"));
    const std::string picked = textOf(p, "xh");
    if (account) {
      for (const auto& sub : account->subAccounts) {
        // Only a sub-account of this very account can be picked; the choice is what subAccountList
        // later marks as the last one.
        if (sub.username != picked) continue;
        account->lastSubAccount = picked;
        return os::Value::dict({{"a", 1}, {"b", "登录成功"}});
      }
    }
    return os::Value::dict({{"a", 0}, {"b", "小号不存在"}});
  };
}

// --- the pay server ------------------------------------------------------------------

namespace {

using os::foundation::DecimalNumber;

DecimalNumber decimalOf(const os::Value& value) {
  return DecimalNumber::decimalNumberWithValue(value);
}

os::Value couponValue(const PlatformAPIServer::Coupon& coupon) {
  return os::Value::dict({{"gamename", coupon.gameName},
                          {"cid", coupon.cid},
                          {"coupon_name", coupon.couponName},
                          {"pay_money", coupon.payMoney},
                          {"coupon_money", coupon.couponMoney},
                          {"av_time", coupon.avTime},
                          {"av", coupon.av},
                          {"gid", coupon.gid}});
}

// The order paths that answer with a link to a pay page. The top-up path Wxh5ptb/wxpay also
// answers with a link but is not among them, so the result poll does not report it.
bool isPagePath(const std::string& path) {
  return path == "H5pay/pay" || path == "wxh5/h5pay" || path == "Wxh5other/h5pay";
}

// The kind of pay of an order's path, as the pay records name it.
std::string payType(const std::string& path) {
  if (path == "Ttbpaynew/ttbnew") return "ptb";
  if (path == "Ttbpaynew/djqpay") return "djq";
  if (path == "Ttbpaynew/starcoinpay") return "xb";
  if (path == "H5pay/pay") return "h5";
  // The search is case-sensitive: it finds "wxh5/h5pay" and "Wxh5other/h5pay" but would not find
  // "H5pay/pay", which is handled above. "Wxh5ptb/wxpay" doesn't contain the text and is named
  // separately.
  if (path.find("h5pay") != std::string::npos || path == "Wxh5ptb/wxpay") return "wx";
  return "zfb";
}

// The orders the result poll knows of: the page orders, the balance pays
// and the free payments of every order pay (a pay whose answer was lost is
// asked after as a page order is).
bool isPolled(const PlatformAPIServer::PayOrder& order) {
  // A wallet order, such as one from Vedizeapp/apppayios, counts only when it was free; markPaid
  // alone does not make the poll report it.
  return order.free || isPagePath(order.path) || order.path.rfind("Ttbpaynew/", 0) == 0;
}

}  // namespace

// Replaces the whole ledger, coupons included. No account of that name has to exist.
void PlatformAPIServer::setLedger(std::string_view account, Ledger ledger) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  ledgers_[std::string(account)] = std::move(ledger);
}

// Phone, code and type must all match the last code sent. Success erases both entries; a failure
// leaves them for another try. If type "4" and then type "7" are sent to one phone, only the
// second code with type "7" passes. The caller must hold stateMutex_.
bool PlatformAPIServer::takeSMSCode(const std::string& phone, const std::string& code,
                                    const std::string& type) {
  auto sent = smsCodes_.find(phone);
  auto sentType = smsCodeTypes_.find(phone);
  if (phone.empty() || code.empty() || sent == smsCodes_.end() || sent->second != code ||
      sentType == smsCodeTypes_.end() || sentType->second != type) {
    return false;
  }
  smsCodes_.erase(sent);
  smsCodeTypes_.erase(sentType);
  return true;
}

os::Value PlatformAPIServer::userCentreProfile(const Account& account) const {
  auto found = ledgers_.find(account.name);
  // An account without a ledger is shown with a default one, and ledgers_ gets no new entry.
  const Ledger ledger = found == ledgers_.end() ? Ledger() : found->second;
  double couponMoney = 0;
  long long couponCount = 0;
  for (const auto& coupon : ledger.coupons) {
    if (!coupon.claimed) continue;
    couponMoney += coupon.couponMoney.doubleValue();
    ++couponCount;
  }
  // An 11-character phone is masked in the middle: "13800000000" becomes "138****0000". Other
  // lengths are shown whole, since the cut positions fit 11 characters only.
  const std::string masked = account.phone.size() == 11
                                 ? account.phone.substr(0, 3) + "****" + account.phone.substr(7)
                                 : account.phone;
  // "weidu" takes the figure of unreadMessageCount when there is one and otherwise falls back on
  // the number stored in the account.
  os::Value uinfo = os::Value::dict(
      {{"avatar", account.avatar},
       {"vippic", account.vipPic},
       {"paypic", account.payPic},
       {"nicename", account.nickname},
       {"user_login", account.name},
       {"money", ledger.platformCurrency},
       {"djq", ledger.vouchers},
       {"starcoin", ledger.starCoins},
       {"ismobile", account.phone.empty() ? 0 : 1},
       {"mobile", masked},
       {"id_card", account.realNameStatus == "1" ? 1 : 0},
       {"weidu", unreadMessageCount(account.name).value_or(account.unreadMessages)}});
  os::Value coupon = os::Value::dict({{"money", couponMoney}, {"count", couponCount}});
  return os::Value::dict({{"uinfo", uinfo}, {"coupon", coupon}});
}

// Returns a copy, or a default ledger for an unknown name, so the caller can't tell a missing
// ledger from an untouched one.
PlatformAPIServer::Ledger PlatformAPIServer::ledger(std::string_view account) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  auto it = ledgers_.find(std::string(account));
  return it == ledgers_.end() ? Ledger() : it->second;
}

// Replaces the list that addPayRoutes put in place at construction.
void PlatformAPIServer::setPayWays(std::vector<os::Value> ways) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  payWays_ = std::move(ways);
}

// A nil discount makes pay/getPayWayios leave the key out.
void PlatformAPIServer::setDiscount(os::Value discount) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  discount_ = std::move(discount);
}

std::vector<PlatformAPIServer::PayOrder> PlatformAPIServer::payOrders() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return payOrders_;
}

void PlatformAPIServer::clearPayOrders() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // The sequence counter is not reset, so new orders don't reuse earlier generated numbers. The
  // result poll goes back to "unpaid" until another order is paid.
  payOrders_.clear();
}

bool PlatformAPIServer::markPaid(std::string_view orderNumber) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Searches from the newest order, because callers may send the same order number twice; the
  // latest one is then marked. Balances are not touched.
  for (auto it = payOrders_.rbegin(); it != payOrders_.rend(); ++it) {
    if (it->number != orderNumber) continue;
    it->paid = true;
    return true;
  }
  return false;
}

std::string PlatformAPIServer::payLink(std::string_view orderNumber) const {
  return baseURL() + kPayPagePrefix + "pay/" + std::string(orderNumber);
}

std::vector<PlatformAPIServer::Request> PlatformAPIServer::payPageRequests() const {
  std::vector<Request> pages;
  for (auto& request : apiRequests()) {
    // Works because pay page paths lie outside kBasePath, so decode has left them complete.
    if (request.path.rfind(kPayPagePrefix, 0) == 0) pages.push_back(request);
  }
  return pages;
}

// accountKey is the body key that holds the user name, which differs between requests: "f" for
// balance pays, "c" for the others. The reference leads into payOrders_, so use it only while
// stateMutex_ is held and before the list changes.
PlatformAPIServer::PayOrder& PlatformAPIServer::addPayOrder(const Request& request,
                                                            std::string number,
                                                            const char* accountKey) {
  const auto& p = request.parameters;
  PayOrder order;
  // An order that brings no number gets one from the sequence: 7 gives "MV1000007".
  order.number = number.empty() ? "MV" + std::to_string(1000000 + nextSequence()) : number;
  order.account = textOf(p, accountKey);
  order.path = request.path;
  order.money = textOf(p, "p");
  order.realMoney = textOf(p, "b");
  order.cid = textOf(p, "cid");
  payOrders_.push_back(order);
  return payOrders_.back();
}

// Builds key="value" pairs joined by "&". The amount comes from realMoney, so that must be set
// before the call. The signature is fixed text and doesn't depend on the other fields.
os::Value PlatformAPIServer::walletOrderString(const PayOrder& order) const {
  return os::Value(
      "partner=\"2088101568358171\"&seller_id=\"pay@example.invalid\"&out_trade_no=\"" +
      order.number + "\"&subject=\"" + order.number + "\"&total_fee=\"" + order.realMoney +
      "\"&notify_url=\"" + baseURL() +
      "notify\"&service=\"mobile.securitypay.pay\"&payment_type=\"1\"&_input_charset="
      "\"utf-8\"&sign=\"c2lnbmVkLWJ5LXRoZS1zdGFuZC1pbg%3D%3D\"&sign_type=\"RSA\"");
}

// The pay paths. Body keys as the platform's pay requests send them.
void PlatformAPIServer::addPayRoutes() {
  payWays_ = {os::Value::dict({{"z", 1}, {"b", "平台币"}}),
              os::Value::dict({{"z", 2}, {"b", "支付宝H5"}, {"d", "支付宝H5"}}),
              os::Value::dict({{"z", 3}, {"b", "微信H5"}}),
              os::Value::dict({{"z", 4}, {"b", "代金券"}}),
              os::Value::dict({{"z", 5}, {"b", "支付宝"}}),
              os::Value::dict({{"z", 6}, {"b", "微信"}}),
              os::Value::dict({{"z", 10}, {"b", "星币"}})};
  // Pay-way list: the cashier's ("zz" user name) and the query's.
  routes_["pay/getPayWayios"] = [this](const Request& request) {
    // operator[] adds a default ledger for a name not seen before, so an unknown account gets a
    // normal reply and not an error.
    const Ledger& account = ledgers_[textOf(request.parameters, "zz")];
    std::vector<std::pair<std::string, os::Value>> reply = {{"code", 1},
                                                            {"msg", "获取成功"},
                                                            {"data", os::Value::array(payWays_)},
                                                            {"ttb", account.platformCurrency},
                                                            {"djq", account.vouchers},
                                                            {"xingbi", account.starCoins}};
    if (!discount_.isNil()) reply.emplace_back("discount", discount_);
    return os::Value::dict(std::move(reply));
  };
  // Coupons of the account ("z"): the ones whose pay_money the order money
  // ("mm") reaches keep their "av", the others are not usable ("0").
  routes_["pay/getcoupons"] = [this](const Request& request) {
    const auto& p = request.parameters;
    // Passed as the raw value and not through textOf, which would lose an amount sent as a number.
    const DecimalNumber money = decimalOf(p["mm"]);
    std::vector<os::Value> list;
    for (const auto& coupon : ledgers_[textOf(p, "z")].coupons) {
      if (!coupon.claimed) continue;
      // Changes a copy, so the ledger keeps the coupon's own "av". With a pay_money of 100, an
      // order of 99.99 shows "0" and one of 100 keeps the stored value.
      Coupon shown = coupon;
      if (money.compare(decimalOf(coupon.payMoney)) < 0) shown.av = "0";
      list.push_back(couponValue(shown));
    }
    return os::Value::dict({{"code", 1}, {"msg", ""}, {"data", os::Value::array(list)}});
  };
  // Balance pays: "f" user name, "b" real money (platform currency in whole
  // units; vouchers and star coins in yuan), "cid" the coupon used.
  const auto balancePay = [this](const Request& request, const std::string& kind) {
    const auto& p = request.parameters;
    Ledger& account = ledgers_[textOf(p, "f")];
    const std::string cid = textOf(p, "cid");
    if (!cid.empty() && std::none_of(account.coupons.begin(), account.coupons.end(),
                                     [&](const Coupon& coupon) { return coupon.cid == cid; })) {
      return os::Value::dict({{"z", 0}, {"c", "优惠券不可用"}});
    }
    const DecimalNumber amount = decimalOf(p["b"]);
    // Zero is allowed and yields a paid order.
    if (amount.isNaN() || amount.isNegative()) {
      return os::Value::dict({{"z", 0}, {"c", "金额错误"}});
    }
    if (kind == "ptb") {
      const DecimalNumber balance =
          DecimalNumber::decimalNumberWithString(std::to_string(account.platformCurrency));
      if (amount.compare(balance) > 0) return os::Value::dict({{"z", 0}, {"c", "平台币余额不足"}});
      account.platformCurrency -= amount.longLongValue();
    } else {
      // A reference into the ledger, so the assignment below stores the new balance there.
      std::string& balance = kind == "djq" ? account.vouchers : account.starCoins;
      const DecimalNumber left =
          DecimalNumber::decimalNumberWithString(balance).decimalNumberBySubtracting(amount);
      // "10.5" less "3" leaves "7.5" and passes; "2" less "3" is negative and is refused. A
      // balance that can't be read as a number ends up here as well.
      if (left.isNaN() || left.isNegative()) {
        return os::Value::dict(
            {{"z", 0}, {"c", kind == "djq" ? "代金券余额不足" : "星币余额不足"}});
      }
      balance = left.description();
    }
    // The coupon is used up only now, after the balance has covered the amount.
    std::erase_if(account.coupons, [&](const Coupon& coupon) { return coupon.cid == cid; });
    PayOrder& order = addPayOrder(request, "", "f");
    // Balance pays are settled at once, so the next result poll already reports success.
    order.paid = true;
    return os::Value::dict({{"z", 1}, {"c", "支付成功"}, {"b", order.number}});
  };
  // balancePay is captured by copy because the local lambda is gone when addPayRoutes returns,
  // while the routes live on.
  routes_["Ttbpaynew/ttbnew"] = [balancePay](const Request& r) { return balancePay(r, "ptb"); };
  routes_["Ttbpaynew/djqpay"] = [balancePay](const Request& r) { return balancePay(r, "djq"); };
  routes_["Ttbpaynew/starcoinpay"] = [balancePay](const Request& r) { return balancePay(r, "xb"); };
  // Order pays: "c" user name, "x" order number, "b" real money; the coupon
  // sent is used up. Nothing to pay: code 11, and the order is complete
  // (paid, free) as the poll hears it; nullptr for the caller.
  const auto takeOrder = [this](const Request& request) -> PayOrder* {
    const std::string cid = textOf(request.parameters, "cid");
    // The coupon goes when the order is placed, before payment. Unlike in a balance pay, a cid
    // that matches no coupon is ignored and the order goes through.
    if (!cid.empty()) {
      std::erase_if(ledgers_[textOf(request.parameters, "c")].coupons,
                    [&](const Coupon& coupon) { return coupon.cid == cid; });
    }
    PayOrder& order = addPayOrder(request, textOf(request.parameters, "x"), "c");
    if (!decimalOf(request.parameters["b"]).isZero()) return &order;
    // free makes isPolled accept the order whatever its path, so a free wallet order is reported
    // by the poll. The nullptr tells the callers to answer 11 without a link or order string.
    order.paid = order.free = true;
    return nullptr;
  };
  routes_["H5pay/pay"] = [this, takeOrder](const Request& request) {
    PayOrder* order = takeOrder(request);
    if (!order) return os::Value::dict({{"z", 11}, {"b", "无需支付"}});
    return os::Value::dict(
        {{"z", 1}, {"b", "下单成功"}, {"c", baseURL() + kPayPagePrefix + "h5/" + order->number}});
  };
  // Shared by two paths. The replies use "code", "msg" and "data" where the H5 and wallet pays use
  // "z", "b" and "c".
  const auto wxPay = [this, takeOrder](const Request& request) {
    PayOrder* order = takeOrder(request);
    if (!order) return os::Value::dict({{"code", 11}, {"msg", "无需支付"}});
    return os::Value::dict({{"code", 1},
                            {"msg", "下单成功"},
                            {"data", baseURL() + kPayPagePrefix + "wx/" + order->number}});
  };
  routes_["wxh5/h5pay"] = wxPay;
  routes_["Wxh5other/h5pay"] = wxPay;
  const auto walletPay = [this, takeOrder](const Request& request) {
    PayOrder* order = takeOrder(request);
    if (!order) return os::Value::dict({{"z", 11}, {"b", "无需支付"}});
    return os::Value::dict({{"z", 1}, {"b", "下单成功"}, {"c", walletOrderString(*order)}});
  };
  routes_["Vedizeapp/apppayios"] = walletPay;
  routes_["Vedizeappother/apppayios"] = walletPay;
  // Top-ups: "b" money, "c" user name.
  routes_["Vedize/vedize"] = [this](const Request& request) {
    PayOrder& order = addPayOrder(request, "", "c");
    // addPayOrder reads the order money from "p"; a top-up has one amount, "b", so both fields are
    // set from it here.
    order.realMoney = order.money = textOf(request.parameters, "b");
    return os::Value::dict({{"z", 1}, {"b", "下单成功"}, {"c", walletOrderString(order)}});
  };
  routes_["Wxh5ptb/wxpay"] = [this](const Request& request) {
    PayOrder& order = addPayOrder(request, "", "c");
    // The same single amount as for the other top-up.
    order.realMoney = order.money = textOf(request.parameters, "b");
    return os::Value::dict(
        {{"z", 1}, {"b", "下单成功"}, {"c", baseURL() + kPayPagePrefix + "wx/" + order.number}});
  };
  // The result poll: "z" user name; "1" once a page order or a balance pay
  // of the account is paid.
  routes_["Pay/getUserSuccess"] = [this](const Request& request) {
    const std::string account = textOf(request.parameters, "z");
    // Looks at the whole list and not just the latest order: one paid order keeps the answer at
    // "1" until clearPayOrders.
    for (const auto& order : payOrders_) {
      if (isPolled(order) && order.account == account && order.paid) {
        return os::Value::dict({{"z", "1"}, {"b", "支付成功"}});
      }
    }
    return os::Value::dict({{"z", "0"}, {"b", "未支付"}});
  };
  // Pay records: "z" user name, "c" status ("1" the paid orders, "0" the
  // unpaid ones, any other value all), "d" page (1-based, pages of
  // pageSize rows, newest first). A row: "z" the order number (the "x" an
  // order pay sent, else the stand-in's own), "b" the real money,
  // "paytype" the path's kind ("ptb", "djq", "xb", "h5", "wx", "zfb"),
  // "create_time" and "d" the order's place as a time.
  routes_["pay/payRecords"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string account = textOf(p, "z");
    const std::string status = textOf(p, "c");
    // The pointers lead into payOrders_ and stay good because the list doesn't change while this
    // handler holds the lock.
    std::vector<const PayOrder*> listed;
    for (auto it = payOrders_.rbegin(); it != payOrders_.rend(); ++it) {
      if (it->account != account) continue;
      if ((status == "1" && !it->paid) || (status == "0" && it->paid)) continue;
      listed.push_back(&*it);
    }
    // atol gives 0 for empty or non-numeric text, and max raises that and negative pages to 1.
    const long page = std::max(1L, std::atol(textOf(p, "d").c_str()));
    std::vector<os::Value> rows;
    // With a pageSize_ of 10, page 2 starts at index 10. A page past the end yields an empty
    // "data" array, still with code "1".
    for (std::size_t i = static_cast<std::size_t>(page - 1) * pageSize_;
         i < listed.size() && rows.size() < static_cast<std::size_t>(pageSize_); ++i) {
      const PayOrder& order = *listed[i];
      // Counts down with the index, so newer rows have higher numbers: of three listed orders the
      // first gets 3 and the last 1. The count covers only the orders that passed the filters, so
      // the same order can show another time under another status.
      const std::string time = "2026-01-01 00:00:" + std::to_string(listed.size() - i);
      rows.push_back(os::Value::dict({{"z", order.number},
                                      {"b", order.realMoney},
                                      {"paytype", payType(order.path)},
                                      {"create_time", time},
                                      {"d", time}}));
    }
    return os::Value::dict({{"code", "1"}, {"msg", "获取成功"}, {"data", os::Value::array(rows)}});
  };
  // Balances: "z" app id, "b" user name.
  routes_["Ttbpay/getTTB"] = [this](const Request& request) {
    const Ledger& account = ledgers_[textOf(request.parameters, "b")];
    // The currency is a number in the ledger and is turned into text here; pay/getPayWayios sends
    // it without that conversion.
    return os::Value::dict(
        {{"z", "1"}, {"b", std::to_string(account.platformCurrency)}, {"c", "获取成功"}});
  };
  routes_["Ttbpay/getDJQ"] = [this](const Request& request) {
    const Ledger& account = ledgers_[textOf(request.parameters, "b")];
    // Vouchers are already kept as decimal text, the form in which balancePay writes them back,
    // and go out unchanged.
    return os::Value::dict({{"z", "1"}, {"b", account.vouchers}, {"c", "获取成功"}});
  };
}

#include "tests/servers/VoucherPageServer.h"

#include "os/media/testing/TrailerMuxer.h"
#include "tests/servers/HTMLText.h"

std::string VoucherPageServer::host() const {
  std::string base = baseURL();  // "http://127.0.0.1:<port>/"
  const std::string scheme = "http://";
  if (base.rfind(scheme, 0) == 0) base = base.substr(scheme.size());
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

void VoucherPageServer::addPage(const std::string& path, const std::string& html) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Keys are normalized, so "/a/b" and "a/b?q" name the same entry, and adding a path again
  // replaces its reply.
  files_[normalizedPath(path)] = Reply::raw(html);
}

void VoucherPageServer::addFile(const std::string& path, const os::Data& bytes,
                                const std::string& contentType) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[normalizedPath(path)] =
      Reply::raw(std::string(bytes.begin(), bytes.end()), 200, contentType);
}

bool VoucherPageServer::addTrailer(const std::string& path, double seconds) {
  // addFile() takes the lock, so none is held here. On failure nothing is stored, and an earlier
  // file at the path stays.
  auto bytes = os::media::testing::trailerBytes(seconds);
  if (!bytes) return false;
  addFile(path, *bytes, "video/x-matroska");
  return true;
}

std::string VoucherPageServer::voucherPageHTML() {
  // The body height in the style must agree with kVoucherPageHeight. The script comes last because
  // its message may be answered at once: the "role" element and CallbackFromIOS must exist by
  // then.
  return std::string(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<title>)") +
         kVoucherTitle +
         R"(</title>
<style>
  html, body { margin: 0; padding: 0; }
  body { height: 1000px; background: #fff4e0; font: 16px sans-serif; color: #8a4b00; }
  h1 { margin: 0; padding: 16px; font-size: 22px; }
  #role { padding: 0 16px; }
  .voucher { margin: 16px; height: 80px; border-radius: 8px; background: #ff9a3c; }
</style></head>
<body><h1>)" +
         kVoucherTitle +
         R"(</h1><div id="role">…</div>
<div class="voucher"></div><div class="voucher"></div>
<script>
  function CallbackFromIOS(text) {
    window.lastRemark = text;
    try {
      var answer = JSON.parse(text);
      document.getElementById('role').textContent = answer.data.role_name || '';
    } catch (e) {
      document.getElementById('role').textContent = 'bad answer';
    }
  }
  window.webkit.messageHandlers.eventComplete.postMessage(
      JSON.stringify({action: 'get_remark', data: '{}'}));
</script></body></html>
)";
}

std::string VoucherPageServer::noticePageHTML(const std::string& title, const std::string& link) {
  // The data is JSON text inside JSON, so it is encoded twice: link "a/b" gives
  // {"action":"openurl","data":"{\"link\":\"a/b\"}"}. The whole message then goes into the script
  // as a string value, so the page posts text, as the voucher page does.
  const std::string message = ScriptedJSONServer::jsonText(
      os::Value::dict({{"action", "openurl"},
                       {"data", ScriptedJSONServer::jsonText(os::Value::dict({{"link", link}}))}}));
  return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>)" +
         escapeHTML(title) + R"(</title>
<style>body { margin: 0; padding: 16px; font: 16px sans-serif; } button { font-size: 16px; }</style>
</head><body><p>)" +
         escapeHTML(title) + R"(</p><button id="open">查看详情</button>
<script>
  document.getElementById('open').onclick = function () {
    window.webkit.messageHandlers.eventComplete.postMessage()" +
         scriptJSON(os::Value(message)) + R"();
  };
</script></body></html>
)";
}

std::optional<ScriptedJSONServer::Reply> VoucherPageServer::defaultReply(
    const std::string& path, const os::testing::HttpRequestRecord&) {
  // The built-in page is tested first, so a file added at its path is not reached from here.
  if (path == kVoucherPagePath) return Reply::raw(voucherPageHTML());
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = files_.find(path);
  // The reply is copied while the lock is held, so a later add cannot change an answer under way.
  if (found != files_.end()) return found->second;
  return std::nullopt;
}

// VoucherPageServer: local stand-in of the store's voucher page host, over
// plain HTTP. The application reaches it by its host ("127.0.0.1:<port>",
// the configuration VoucherPageHost).
//
// Wire format: GET "128voucher/index.html" answers 200 with the voucher page
// (kVoucherTitle; "os_type" of the query is recorded like every query item).
// Its script asks the native side for the role context on load, posting the
// text {"action":"get_remark","data":"{}"} to the handler "eventComplete",
// and shows the "role_name" of the answer given to CallbackFromIOS in the
// element "role" (the raw answer in window.lastRemark); the page is
// kVoucherPageHeight high and has a viewport meta element. Notice pages,
// pictures and trailers are whatever a test gives (addPage, addFile,
// addTrailer), each at its path; noticePageHTML makes a notice page whose button "open" posts
// {"action":"openurl","data":"{\"link\":...}"}. Any other path answers 404
// with an empty body. Replies can be scripted and faulted per path like any
// ScriptedJSONServer's.
//
// What it does not do: no voucher of its own (the page shows no list, takes
// no order), no redirects, no TLS, no range requests (a trailer is sent
// whole).
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "os/base/Data.h"
#include "tests/servers/ScriptedJSONServer.h"

class VoucherPageServer : public ScriptedJSONServer {
 public:
  static constexpr const char* kVoucherPagePath = "128voucher/index.html";
  static constexpr const char* kVoucherTitle = "128代金券";
  static constexpr double kVoucherPageHeight = 1000;

  ~VoucherPageServer() override { stop(); }

  // "127.0.0.1:<port>".
  std::string host() const;

  // Serves the HTML at the path from now on.
  void addPage(const std::string& path, const std::string& html);
  // Serves the bytes with the content type at the path from now on.
  void addFile(const std::string& path, const os::Data& bytes, const std::string& contentType);
  // Serves a trailer of the given seconds (a Matroska file muxed here, see
  // os/media/testing/TrailerMuxer.h) at the path; false when it cannot be
  // made.
  bool addTrailer(const std::string& path, double seconds);

  static std::string voucherPageHTML();
  // A notice page titled title whose button "open" asks to open link.
  static std::string noticePageHTML(const std::string& title, const std::string& link);

 protected:
  std::optional<Reply> defaultReply(const std::string& path,
                                    const os::testing::HttpRequestRecord& request) override;

 private:
  std::mutex mutex_;
  std::map<std::string, Reply> files_;
};

// Small value types shared by the web views: navigation kinds, policies,
// content modes, the frame a request came from and window features.
#pragma once

#include <optional>
#include <string>

#include "os/base/URL.h"
#include "os/net/URLRequest.h"

namespace os::web {

// How a navigation of the newer web view came about (WKNavigationType).
enum class NavigationType : int {
  LinkActivated = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = -1,
};

// How a navigation of the older web view came about (UIWebViewNavigationType).
enum class LegacyNavigationType : int {
  LinkClicked = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = 5,
};

enum class NavigationActionPolicy : int { Cancel = 0, Allow = 1 };
enum class NavigationResponsePolicy : int { Cancel = 0, Allow = 1 };

// Which content a page is asked for (WKContentMode).
enum class ContentMode : int { Recommended = 0, Mobile = 1, Desktop = 2 };

enum class UserScriptInjectionTime : int { AtDocumentStart = 0, AtDocumentEnd = 1 };

// The origin a frame's document runs with (WKSecurityOrigin): its scheme,
// host and port (0: the scheme's default). A document that is not at an
// address of its own (about:blank, srcdoc, blob:) runs with its creator's.
struct SecurityOrigin {
  std::string protocol;
  std::string host;
  int port = 0;

  // The origin of an address's scheme, host and port (lowercase; the
  // scheme's default port as 0); empty for none.
  static SecurityOrigin of(const os::URLPtr& url);
  bool operator==(const SecurityOrigin&) const = default;
};

// The frame a navigation, message or panel comes from (WKFrameInfo). On the
// engine a sub-frame's script message and panel say so (with the frame's
// address and the origin its document runs with; a panel from a document
// the engine's relay never reached is a sub-frame's of no origin);
// navigations are told as the main frame's and a window's opener as a
// sub-frame of no origin, as the engine doesn't say which frame they come
// from. The scripted page's messages, panels and windows are the main
// frame's unless the test names a sub-frame.
struct FrameInfo {
  bool mainFrame = true;
  os::net::URLRequest request;
  SecurityOrigin securityOrigin;
};

// Features a page asks for when it opens a window (WKWindowFeatures); unset
// when the page doesn't say.
struct WindowFeatures {
  std::optional<double> x, y, width, height;
  std::optional<bool> menuBarVisibility, statusBarVisibility, toolbarsVisibility;
  std::optional<bool> allowsResizing;
};

// Error domain and codes of the newer web view's own failures.
inline constexpr const char* kWebErrorDomain = "WKErrorDomain";
// A failure the engine doesn't say more about.
inline constexpr long kWebErrorUnknown = 1;
// A response the engine can't show (its MIME type).
inline constexpr long kWebErrorCannotShowMIMEType = 100;
// A navigation the engine refused to show (a port it blocks).
inline constexpr long kWebErrorCannotShowURL = 101;
// A navigation stopped because its response was refused (a policy change).
inline constexpr long kWebErrorFrameLoadInterruptedByPolicyChange = 102;
// The engine's web process for the page ended (crashed, was killed, or was
// ended as hung): the navigation in progress fails with it, and so do
// evaluations in flight and those asked before the next load.
inline constexpr long kWebErrorWebContentProcessTerminated = 2;

}  // namespace os::web

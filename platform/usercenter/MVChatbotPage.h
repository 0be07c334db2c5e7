// MVChatbotPage: the address of the customer-service chatbot page, a secure
// page of an outside chatbot service:
//   https://<host>/webchatbot/h5chat.html?sysNum=<>&sourceId=<>&lang=zh_CN
// The host (with a port where needed) is configuration: "ChatbotPageHost" in
// Info.plist or --chatbot-page-host HOST; "sysNum" and "sourceId" are the
// deployment's account values in MV.plist. Values are escaped as query
// components. A host under ".invalid" (the shipped placeholder) or none is
// not configured. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

class MVChatbotPage {
 public:
  static constexpr const char* kHostKey = "ChatbotPageHost";
  static constexpr const char* kHostFlag = "--chatbot-page-host";
  static constexpr const char* kPath = "webchatbot/h5chat.html";

  static std::string host();
  static void setHost(std::string_view host);
  // From the application's Info.plist dictionary / the command line.
  static void configureWithDictionary(const os::Value& configuration);
  static void configureWithArguments(const std::vector<std::string>& arguments);
  static bool isConfigured();

  // The page's address ("" when no host is configured).
  static std::string address();

  MVChatbotPage() = delete;
};

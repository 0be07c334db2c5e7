// ASSDemoHelper: puts an error text into the security SDK's error log.
#pragma once

#include <string>

class ASSDemoHelper {
 public:
  static void presentErrorOnDemo(const std::string& text);
  static void presentStringOnDemo(const std::string& text);
  static void presentStringOnDemo(const std::string& text, const std::string& detail);
};

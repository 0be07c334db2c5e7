#include "VUDorUdedovuzIRE/Sources/ASSDemoHelper.h"

#include "VUDorUdedovuzIRE/Sources/ASSLogger.h"

void ASSDemoHelper::presentErrorOnDemo(const std::string& text) {
  ASSLogger::sharedInstance().addLogWithMessage(text);
}

void ASSDemoHelper::presentStringOnDemo(const std::string&) {}

void ASSDemoHelper::presentStringOnDemo(const std::string&, const std::string&) {}

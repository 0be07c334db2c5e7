/*
 * Turns a hardware identifier into a marketing name by testing fixed rules in order, and hands
 * back an identifier that matches none unchanged.
 */
#include "platform/net/DeveicePlatform.h"

#include "os/device/DeviceProfile.h"

std::string DeveicePlatform::platform() {
  return platformForIdentifier(os::device::DeviceProfile::current().model);
}

std::string DeveicePlatform::platformForIdentifier(const std::string& id) {
  // rfind starting at 0 can match at the front alone, so "iPhone6,2" passes for "iPhone6" without
  // a scan.
  auto startsWith = [&id](const char* prefix) { return id.rfind(prefix, 0) == 0; };
  if (startsWith("iPhone3")) return "iPhone 4";
  if (id == "iPhone4,1") return "iPhone 4S";
  if (id == "iPhone5,1" || id == "iPhone5,2") return "iPhone 5";
  if (id == "iPhone5,3" || id == "iPhone5,4") return "iPhone 5C";
  if (startsWith("iPhone6")) return "iPhone 5S";
  if (id == "iPhone7,1") return "iPhone 6 Plus";
  if (id == "iPhone7,2") return "iPhone 6";
  if (id == "i386" || id == "x86_64") return "Simulator";
  return id;
}

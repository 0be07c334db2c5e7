/*
 * Gathers device, system and application facts into five maps and merges them into one dictionary
 * for a report. generateStaticInfo starts afresh and fills the maps from the probes and the task
 * arguments; updateIC4 then adds a value that the hash covers too. The hash is taken over whatever
 * the maps hold at that moment, so getCurrentStaticInfoHash has to run before updateDynamicInfo
 * and updateUserID, whose values would otherwise enter it. collectAllStaticData supplies the
 * merged map to the hash as well as to callers.
 */
#include "VUDorUdedovuzIRE/Sources/ASSStaticInfoCollector.h"

#include <cstdio>

#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRDeviceInfoMXXTIY.h"
#include "os/base/Describe.h"
#include "os/dispatch/Clock.h"

using Probe = VadUzuRDeviceInfoMXXTIY;

namespace {

// "%f" gives six decimals, so 1.5 becomes "1.500000"; snprintf cuts a longer text to the buffer.
std::string formatDouble(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// An argument that is not a string gives an empty text, so a tid of the number 7 is reported as
// "".
std::string arg(const os::Value& args, const char* key) {
  return ASSCommonUtils::getValueFromDictionary(args, key, std::string());
}

}  // namespace

void ASSStaticInfoCollector::generateStaticInfo(const os::Value& args) {
  // New maps drop what an earlier run left behind, so IC4 and IC5 have to be set again after each
  // call.
  environmentInfo = os::MutableDict();
  deviceInfo = os::MutableDict();
  appInfo = os::MutableDict();
  customInfo = os::MutableDict();
  dynamicInfo = os::MutableDict();
  generateEnvironmentInfo();
  generateDeviceInfo(args);
  generateApplicationInfo();
  generateCustomInfo(args);
}

void ASSStaticInfoCollector::generateEnvironmentInfo() {
  environmentInfo.set("IE1", "ios");
  environmentInfo.set("IE4", Probe::machineIdentifier());
  environmentInfo.set("IE5", Probe::systemVersion());
  environmentInfo.set("IE6", Probe::kernelHostName());
  environmentInfo.set("IE7", Probe::machineModel());
  environmentInfo.set("IE8", verifyStringNotNil(Probe::carrierName()));
  environmentInfo.set("IE10", "deviceinfo-iossdk-v1001");
}

void ASSStaticInfoCollector::generateDeviceInfo(const os::Value& args) {
  deviceInfo.set("ID1", "");
  deviceInfo.set("ID2", "");
  deviceInfo.set("ID3", verifyStringNotNil(Probe::advertisingIdentifier()));
  deviceInfo.set("ID4", arg(args, "zurav"));
  deviceInfo.set("ID5", generateHashForSensors());
  deviceInfo.set("ID7", Probe::screenSize());
  deviceInfo.set("ID8", Probe::screenWidth());
  deviceInfo.set("ID9", Probe::screenHeight());
  deviceInfo.set("ID10", std::to_string(Probe::cpuCount()));
  deviceInfo.set("ID11", std::to_string(Probe::cpuFrequency()));
  deviceInfo.set("ID12", std::to_string(Probe::physicalMemory()));
  const os::Value disk = Probe::totalDiskSpace();
  // An unknown disk size is reported as the text "(null)", so the key is present in either case.
  deviceInfo.set("ID13", disk.isNil() ? std::string("(null)") : os::describe(disk));
  deviceInfo.set("ID15", "");
  deviceInfo.set("ID16", "");
  deviceInfo.set("ID17", verifyStringNotNil(Probe::vendorIdentifier()));
  deviceInfo.set("ID18", Probe::timeZoneDescription());
  deviceInfo.set("ID19", verifyStringNotNil(Probe::preferredLanguage()));
}

void ASSStaticInfoCollector::generateApplicationInfo() {
  appInfo.set("IA1", Probe::applicationIdentifier());
  appInfo.set("IA2", Probe::applicationBuild());
  appInfo.set("IA3", "VUDorUdedovuzIRE");
  appInfo.set("IA4", "1.3.4.20180409");
}

void ASSStaticInfoCollector::generateCustomInfo(const os::Value& args) {
  customInfo.set("IC1", arg(args, "tid"));
  customInfo.set("IC2", arg(args, "zurav"));
  customInfo.set("IC3", "");
}

// Without a value the key is removed, not set to an empty text, and the collected data then has no
// IC4 at all.
void ASSStaticInfoCollector::updateIC4(const std::optional<std::string>& value) {
  if (value)
    customInfo.set("IC4", *value);
  else
    customInfo.remove("IC4");
}

std::string ASSStaticInfoCollector::getCurrentStaticInfoHash() const {
  // Sorting by key makes the digest independent of the order in which the maps were filled.
  return ASSCommonUtils::sha1FromString(
      ASSCommonUtils::stringFromSortedDictionary(collectAllStaticData()));
}

void ASSStaticInfoCollector::updateDynamicInfo() {
  // These keys go into the environment map, so in the union they stand before the device keys.
  environmentInfo.set("IL3", currentBSSID());
  environmentInfo.set("IE11", Probe::bootTime());
  environmentInfo.set("IE12", Probe::upTime());
  environmentInfo.set("IE13", formatDouble(os::dispatch::now()));
}

// IC5 is kept in the device map and so follows ID19 in the union, ahead of the application keys.
void ASSStaticInfoCollector::updateUserID(const std::string& userID) {
  deviceInfo.set("IC5", userID);
}

os::Value ASSStaticInfoCollector::collectAllStaticData() const {
  os::MutableDict all;
  for (const os::MutableDict* map :
       {&environmentInfo, &deviceInfo, &appInfo, &customInfo, &dynamicInfo})
    all.addEntries(map->value());
  return all.value().copy();
}

// Only a digest of the sensor list is reported; a device without a gyroscope gets another ID5 than
// one with it.
std::string ASSStaticInfoCollector::generateHashForSensors() {
  return ASSCommonUtils::sha1FromString(Probe::sensorList());
}

std::string ASSStaticInfoCollector::verifyStringNotNil(const std::optional<std::string>& value) {
  return value.value_or("");
}

// A missing network or a BSSID that is not a string gives an empty text, so IL3 has a value to set
// either way.
std::string ASSStaticInfoCollector::currentBSSID() {
  const os::Value info = Probe::currentNetworkInfo();
  if (!info.isDict()) return "";
  const os::Value bssid = info["BSSID"];
  return bssid.isString() ? bssid.str() : "";
}

#include "os/device/DeviceProfile.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/TimeZone.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/NetworkReachability.h"

namespace os::device {

namespace {

using StringPairs = std::vector<std::pair<std::string, std::string>>;

// Visits every JSON-visible field of a profile as (key, field&). One list for
// reading and writing keeps the two in step.
template <typename P, typename F>
void visitFields(P& p, F&& f) {
  f("model", p.model);
  f("modelName", p.modelName);
  f("genericModel", p.genericModel);
  f("hardwareModel", p.hardwareModel);
  f("deviceName", p.deviceName);
  f("systemName", p.systemName);
  f("systemVersion", p.systemVersion);
  f("systemBuild", p.systemBuild);
  f("kernelRelease", p.kernelRelease);
  f("kernelVersion", p.kernelVersion);
  f("hostName", p.hostName);
  f("userInterfaceIdiom", p.userInterfaceIdiom);
  f("screenWidth", p.screenWidth);
  f("screenHeight", p.screenHeight);
  f("scale", p.scale);
  f("safeAreaInsets", p.safeAreaInsets);
  f("statusBarHeight", p.statusBarHeight);
  f("orientation", p.orientation);
  f("keyboardHeight", p.keyboardHeight);
  f("brightness", p.brightness);
  f("preferredLanguages", p.preferredLanguages);
  f("localeIdentifier", p.localeIdentifier);
  f("timeZone", p.timeZone);
  f("carrier", p.carrier);
  f("radioAccessTechnology", p.radioAccessTechnology);
  f("wifi", p.wifi);
  f("supportedInterfaces", p.supportedInterfaces);
  f("networkReachable", p.networkReachable);
  f("networkIsWWAN", p.networkIsWWAN);
  f("wifiIPAddress", p.wifiIPAddress);
  f("cellularIPAddress", p.cellularIPAddress);
  f("reachabilityFlags", p.reachabilityFlags);
  f("httpProxyHost", p.httpProxyHost);
  f("httpProxyPort", p.httpProxyPort);
  f("vpnActive", p.vpnActive);
  f("batteryLevel", p.batteryLevel);
  f("batteryState", p.batteryState);
  f("lowPowerMode", p.lowPowerMode);
  f("advertisingIdentifier", p.advertisingIdentifier);
  f("advertisingTrackingEnabled", p.advertisingTrackingEnabled);
  f("identifierForVendor", p.identifierForVendor);
  f("hasAccelerometer", p.hasAccelerometer);
  f("hasGyroscope", p.hasGyroscope);
  f("hasMagnetometer", p.hasMagnetometer);
  f("hasProximitySensor", p.hasProximitySensor);
  f("hasBarometer", p.hasBarometer);
  f("hasCamera", p.hasCamera);
  f("hasGPS", p.hasGPS);
  f("proximityState", p.proximityState);
  f("processorCount", p.processorCount);
  f("cpuFrequency", p.cpuFrequency);
  f("physicalMemory", p.physicalMemory);
  f("freeMemory", p.freeMemory);
  f("diskTotalSpace", p.diskTotalSpace);
  f("diskFreeSpace", p.diskFreeSpace);
  f("bootTime", p.bootTime);
  f("existingPaths", p.existingPaths);
  f("openableURLSchemes", p.openableURLSchemes);
  f("environment", p.environment);
  f("loadedLibraries", p.loadedLibraries);
  f("canWriteOutsideSandbox", p.canWriteOutsideSandbox);
  f("canFork", p.canFork);
  f("debuggerAttached", p.debuggerAttached);
  f("isSimulator", p.isSimulator);
}

template <typename T, typename F>
void visitCarrier(T& c, F&& f) {
  f("carrierName", c.carrierName);
  f("mobileCountryCode", c.mobileCountryCode);
  f("mobileNetworkCode", c.mobileNetworkCode);
  f("isoCountryCode", c.isoCountryCode);
  f("allowsVOIP", c.allowsVOIP);
}

template <typename T, typename F>
void visitWiFi(T& w, F&& f) {
  f("ssid", w.ssid);
  f("bssid", w.bssid);
}

template <typename T, typename F>
void visitInsets(T& e, F&& f) {
  f("top", e.top);
  f("left", e.left);
  f("bottom", e.bottom);
  f("right", e.right);
}

// Reads one JSON value into a field; records the first problem.
struct Reader {
  const Value& source;
  std::string prefix;
  std::string* problem;

  bool fail(const char* key, const char* expected) {
    if (problem->empty()) *problem = prefix + key + ": expected " + expected;
    return false;
  }

  void operator()(const char* key, std::string& out) {
    Value v = source[key];
    if (v.isNil()) return;
    if (!v.isString()) return void(fail(key, "a string"));
    out = v.str();
  }
  void operator()(const char* key, double& out) {
    Value v = source[key];
    if (v.isNil()) return;
    if (!v.isNumber() || v.isBool()) return void(fail(key, "a number"));
    out = v.doubleValue();
  }
  void operator()(const char* key, int& out) {
    Value v = source[key];
    if (v.isNil()) return;
    if (!(v.isInt() || v.isUInt())) return void(fail(key, "an integer"));
    out = v.intValue();
  }
  void operator()(const char* key, std::int64_t& out) {
    Value v = source[key];
    if (v.isNil()) return;
    if (!(v.isInt() || v.isUInt() || v.isDouble())) return void(fail(key, "an integer"));
    out = v.integerValue();
  }
  void operator()(const char* key, bool& out) {
    Value v = source[key];
    if (v.isNil()) return;
    if (!v.isBool()) return void(fail(key, "true or false"));
    out = v.asBool();
  }
  void operator()(const char* key, std::vector<std::string>& out) {
    Value v = source[key];
    if (v.isNil()) return;
    if (!v.isArray()) return void(fail(key, "an array of strings"));
    std::vector<std::string> result;
    for (const Value& item : v.items()) {
      if (!item.isString()) return void(fail(key, "an array of strings"));
      result.push_back(item.str());
    }
    out = std::move(result);
  }
  void operator()(const char* key, StringPairs& out) {
    Value v = source[key];
    if (v.isNil()) return;
    if (!v.isDict()) return void(fail(key, "an object of strings"));
    StringPairs result;
    for (const auto& [k, item] : v.entries()) {
      if (!item.isString()) return void(fail(key, "an object of strings"));
      result.emplace_back(k, item.str());
    }
    out = std::move(result);
  }
  void operator()(const char* key, EdgeInsets& out) {
    Value v = source[key];
    if (v.isNil()) return;
    if (!v.isDict()) return void(fail(key, "an object"));
    Reader inner{v, prefix + key + ".", problem};
    visitInsets(out, inner);
  }
  template <typename T, typename Visit>
  void readOptional(const char* key, std::optional<T>& out, Visit visit) {
    Value v = source[key];
    if (v.isNil()) return;
    if (v.isNull() || (v.isBool() && !v.asBool())) {
      out.reset();
      return;
    }
    if (!v.isDict()) return void(fail(key, "an object or null"));
    T value = out.value_or(T{});
    Reader inner{v, prefix + key + ".", problem};
    visit(value, inner);
    out = std::move(value);
  }
  void operator()(const char* key, std::optional<Carrier>& out) {
    readOptional(key, out, [](Carrier& c, Reader& r) { visitCarrier(c, r); });
  }
  void operator()(const char* key, std::optional<WiFi>& out) {
    readOptional(key, out, [](WiFi& w, Reader& r) { visitWiFi(w, r); });
  }
};

// Writes fields into a dictionary.
struct Writer {
  std::vector<std::pair<std::string, Value>> entries;

  void operator()(const char* key, const std::string& v) { entries.emplace_back(key, Value(v)); }
  void operator()(const char* key, const double& v) { entries.emplace_back(key, Value(v)); }
  void operator()(const char* key, const int& v) { entries.emplace_back(key, Value(v)); }
  void operator()(const char* key, const std::int64_t& v) { entries.emplace_back(key, Value(v)); }
  void operator()(const char* key, const bool& v) { entries.emplace_back(key, Value(v)); }
  void operator()(const char* key, const std::vector<std::string>& v) {
    std::vector<Value> items(v.begin(), v.end());
    entries.emplace_back(key, Value::array(std::move(items)));
  }
  void operator()(const char* key, const StringPairs& v) {
    std::vector<std::pair<std::string, Value>> items;
    for (const auto& [k, s] : v) items.emplace_back(k, Value(s));
    entries.emplace_back(key, Value::dict(std::move(items)));
  }
  void operator()(const char* key, const EdgeInsets& v) {
    Writer inner;
    visitInsets(v, inner);
    entries.emplace_back(key, Value::dict(std::move(inner.entries)));
  }
  void operator()(const char* key, const std::optional<Carrier>& v) {
    if (!v) return void(entries.emplace_back(key, Value::null()));
    Writer inner;
    visitCarrier(*v, inner);
    entries.emplace_back(key, Value::dict(std::move(inner.entries)));
  }
  void operator()(const char* key, const std::optional<WiFi>& v) {
    if (!v) return void(entries.emplace_back(key, Value::null()));
    Writer inner;
    visitWiFi(*v, inner);
    entries.emplace_back(key, Value::dict(std::move(inner.entries)));
  }
};

std::mutex& currentMutex() {
  static os::NoDestructor<std::mutex> m;
  return *m;
}

// Profiles replaced by setCurrent are kept alive so references handed out by
// current() stay valid for the life of the process (they are few and small).
std::vector<std::unique_ptr<DeviceProfile>>& profiles() {
  static os::NoDestructor<std::vector<std::unique_ptr<DeviceProfile>>> list([] {
    std::vector<std::unique_ptr<DeviceProfile>> l;
    l.push_back(std::make_unique<DeviceProfile>());
    return l;
  }());
  return *list;
}

}  // namespace

const DeviceProfile& DeviceProfile::current() {
  std::lock_guard<std::mutex> lock(currentMutex());
  return *profiles().back();
}

std::uint32_t DeviceProfile::networkReachabilityFlags() const {
  if (reachabilityFlags >= 0) return static_cast<std::uint32_t>(reachabilityFlags);
  if (!networkReachable) return 0;
  std::uint32_t flags = os::net::kReachabilityReachable;
  if (networkIsWWAN)
    flags |= os::net::kReachabilityIsWWAN | os::net::kReachabilityTransientConnection;
  return flags;
}

void DeviceProfile::setCurrent(DeviceProfile profile) {
  std::optional<std::uint32_t> flags = profile.networkReachabilityFlags();
  if (profile.reachabilityFlags < 0 && *flags == os::net::kReachabilityReachable)
    flags.reset();  // the default state: reachable over Wi-Fi
  {
    std::lock_guard<std::mutex> lock(currentMutex());
    auto& list = profiles();
    list.push_back(std::make_unique<DeviceProfile>(std::move(profile)));
  }
  // Outside the lock: scheduled reachability targets are called back.
  os::net::NetworkReachability::setSimulatedFlags(flags);
}

void DeviceProfile::reset() { setCurrent(DeviceProfile{}); }

std::optional<DeviceProfile> DeviceProfile::fromValue(const Value& value, std::string* error) {
  if (!value.isDict()) {
    if (error) *error = "device profile: expected a JSON object";
    return std::nullopt;
  }
  DeviceProfile profile;
  std::string problem;
  Reader reader{value, "", &problem};
  visitFields(profile, reader);
  if (!problem.empty()) {
    if (error) *error = "device profile: " + problem;
    return std::nullopt;
  }
  return profile;
}

std::optional<DeviceProfile> DeviceProfile::fromJSONData(const Data& json, std::string* error) {
  ErrorPtr parseError;
  Value value = foundation::JSONSerialization::JSONObjectWithData(json, 0, &parseError);
  if (value.isNil()) {
    if (error) {
      *error = "device profile: " +
               (parseError ? parseError->localizedDescription() : std::string("malformed JSON"));
    }
    return std::nullopt;
  }
  return fromValue(value, error);
}

std::optional<DeviceProfile> DeviceProfile::fromFile(const std::string& path, std::string* error) {
  ErrorPtr readError;
  auto data = foundation::FileManager::dataWithContentsOfFile(path, &readError);
  if (!data) {
    if (error) *error = "device profile: cannot read " + path;
    return std::nullopt;
  }
  return fromJSONData(*data, error);
}

bool DeviceProfile::loadFile(const std::string& path, std::string* error) {
  std::string file = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const bool namesJSON = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
  if ((exists && S_ISDIR(st.st_mode)) || (!exists && !namesJSON)) {
    // A device folder (perhaps not made yet): its profile when it has one.
    file = path + "/DeviceProfile.json";
    if (::stat(file.c_str(), &st) != 0) return true;
  }
  std::string problem;
  auto profile = fromFile(file, &problem);
  if (!profile) {
    os::log("%@", problem);
    if (error) *error = problem;
    return false;
  }
  setCurrent(std::move(*profile));
  applyToEnvironment();
  return true;
}

void DeviceProfile::applyToEnvironment() {
  const DeviceProfile& profile = current();
  if (!profile.preferredLanguages.empty()) {
    foundation::Environment::setPreferredLanguages(profile.preferredLanguages);
  }
  if (!profile.timeZone.empty()) {
    if (auto zone = TimeZone::timeZoneWithName(profile.timeZone)) {
      TimeZone::setSystemTimeZone(zone);
    } else {
      os::log("device profile: unknown time zone \"%@\"; the system time zone stays",
              profile.timeZone);
    }
  }
}

Value DeviceProfile::toValue() const {
  Writer writer;
  visitFields(*this, writer);
  return Value::dict(std::move(writer.entries));
}

}  // namespace os::device

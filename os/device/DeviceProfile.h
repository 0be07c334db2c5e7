// os::device::DeviceProfile: every fact about the phone this host pretends to
// be. The application loads it from a JSON file (the `--device` argument: a
// .json file, or the device folder holding "DeviceProfile.json"; see
// loadFile), tests set it with setCurrent; without either the
// defaults describe a common phone (an "iPhone10,3" on iOS 14.0, 375x812
// points at 3x).
//
// Facts with a real Linux counterpart (processor count, physical memory, boot
// time, host name, file-system sizes) are read from the machine unless the
// profile gives them: a field holding its "unset" value (0, -1 or "") asks for
// the real value; SystemInfo gives the resolved answers.
//
// JSON keys are the field names below (camelCase); nested structs are objects
// ("safeAreaInsets": {"top": 44, ...}, "carrier": {...} or null for none).
// Missing keys keep their defaults; a key of the wrong type is an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"

namespace os::device {

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// The platform's device orientation values.
enum DeviceOrientation : int {
  kDeviceOrientationUnknown = 0,
  kDeviceOrientationPortrait = 1,
  kDeviceOrientationPortraitUpsideDown = 2,
  kDeviceOrientationLandscapeLeft = 3,
  kDeviceOrientationLandscapeRight = 4,
  kDeviceOrientationFaceUp = 5,
  kDeviceOrientationFaceDown = 6,
};

// The platform's battery states.
enum BatteryState : int {
  kBatteryStateUnknown = 0,
  kBatteryStateUnplugged = 1,
  kBatteryStateCharging = 2,
  kBatteryStateFull = 3,
};

// The mobile carrier of the SIM.
struct Carrier {
  std::string carrierName = "T-Mobile";
  std::string mobileCountryCode = "310";
  std::string mobileNetworkCode = "260";
  std::string isoCountryCode = "us";
  bool allowsVOIP = true;
  bool operator==(const Carrier&) const = default;
};

// The Wi-Fi network the phone is joined to.
struct WiFi {
  std::string ssid = "HomeWiFi";
  std::string bssid = "a4:2b:b0:c1:d2:e3";
  bool operator==(const WiFi&) const = default;
};

struct DeviceProfile {
  // --- Identity -------------------------------------------------------------
  // Hardware model identifier (kernel "hw.machine"), e.g. "iPhone10,3".
  std::string model = "iPhone10,3";
  // Marketing name of the model ("iPhone X").
  std::string modelName = "iPhone X";
  // The generic model (UIDevice model / localizedModel): "iPhone", "iPad".
  std::string genericModel = "iPhone";
  // Kernel hardware model ("hw.model"), e.g. "D22AP".
  std::string hardwareModel = "D22AP";
  // The user-given device name ("iPhone").
  std::string deviceName = "iPhone";
  std::string systemName = "iOS";
  std::string systemVersion = "14.0";
  // Kernel build and versions ("kern.osversion", "kern.osrelease", "kern.version").
  std::string systemBuild = "18A373";
  std::string kernelRelease = "20.0.0";
  std::string kernelVersion =
      "Darwin Kernel Version 20.0.0: Fri Aug 28 23:07:00 PDT 2020; "
      "root:xnu-7195.0.46~41/RELEASE_ARM64_T8015";
  // Host name ("kern.hostname"); "" = the machine's real host name.
  std::string hostName;
  // User-interface idiom: 0 phone, 1 pad.
  int userInterfaceIdiom = 0;

  // --- Screen -----------------------------------------------------------------
  // Screen size in points, portrait.
  double screenWidth = 375;
  double screenHeight = 812;
  double scale = 3;
  // Safe-area insets in points, portrait.
  EdgeInsets safeAreaInsets{44, 0, 34, 0};
  // Status-bar height in points (portrait).
  double statusBarHeight = 44;
  // DeviceOrientation value (0-6).
  int orientation = kDeviceOrientationPortrait;
  // Software keyboard height in points when shown.
  double keyboardHeight = 291;
  // Screen brightness 0..1.
  double brightness = 0.5;

  // --- Locale -----------------------------------------------------------------
  // Preferred languages, most preferred first ("en-US").
  std::vector<std::string> preferredLanguages{"en-US"};
  // Locale identifier ("en_US").
  std::string localeIdentifier = "en_US";
  // Time zone name ("America/Los_Angeles").
  std::string timeZone = "America/Los_Angeles";

  // --- Network ----------------------------------------------------------------
  // The SIM carrier; absent when no SIM.
  std::optional<Carrier> carrier = Carrier{};
  // Radio access technology ("CTRadioAccessTechnologyLTE"), "" when none.
  std::string radioAccessTechnology = "CTRadioAccessTechnologyLTE";
  // The joined Wi-Fi network; absent when not on Wi-Fi.
  std::optional<WiFi> wifi = WiFi{};
  // The network interfaces that can have Wi-Fi information
  // (CNCopySupportedInterfaces), in order; the joined network is on the
  // first of them.
  std::vector<std::string> supportedInterfaces{"en0"};
  // Network reachability: whether any network is reachable and whether it is
  // over the cellular radio (WWAN) rather than Wi-Fi.
  bool networkReachable = true;
  bool networkIsWWAN = false;
  // IP addresses of the interfaces ("en0" Wi-Fi, "pdp_ip0" cellular).
  std::string wifiIPAddress = "192.168.1.23";
  std::string cellularIPAddress = "10.20.30.40";
  // Reachability flags (the platform's SCNetworkReachabilityFlags) reported
  // for every host and address; -1 derives them from the two facts above
  // (reachable: 0x2, over WWAN also 0x40000 and 0x1; unreachable: 0).
  std::int64_t reachabilityFlags = -1;
  // The flags the facts above give (reachabilityFlags when set).
  std::uint32_t networkReachabilityFlags() const;
  // Proxy settings: HTTP proxy host and port ("" / 0 = none).
  std::string httpProxyHost;
  int httpProxyPort = 0;
  // Whether a VPN interface (utun/ppp/ipsec) is up.
  bool vpnActive = false;

  // --- Power ------------------------------------------------------------------
  // Battery level 0..1 and BatteryState, as reported while battery
  // monitoring is on (see Device).
  double batteryLevel = 0.8;
  int batteryState = kBatteryStateUnplugged;
  bool lowPowerMode = false;

  // --- Identifiers --------------------------------------------------------------
  // Advertising identifier; all zeros when tracking is off.
  std::string advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
  bool advertisingTrackingEnabled = true;
  // Identifier for vendor.
  std::string identifierForVendor = "A5D59E4C-3F1B-4F37-9A4E-2C5D8E1F0B6A";

  // --- Sensors ------------------------------------------------------------------
  // Motion sensors, as MotionManager reports their availability
  // (accelerometer, gyroscope, magnetometer).
  bool hasAccelerometer = true;
  bool hasGyroscope = true;
  bool hasMagnetometer = true;
  bool hasProximitySensor = true;
  bool hasBarometer = true;
  bool hasCamera = true;
  bool hasGPS = true;
  // Proximity state (near) as the proximity sensor reports it.
  bool proximityState = false;

  // --- Hardware -----------------------------------------------------------------
  // These have real counterparts on the machine; the "unset" value (0, or -1
  // for free space) answers the machine's real value, anything else wins
  // (see SystemInfo).
  int processorCount = 0;
  // Physical memory in bytes.
  std::int64_t physicalMemory = 0;
  // Memory free for use now, in bytes (-1: the machine's MemAvailable).
  std::int64_t freeMemory = -1;
  // Size and free space of the file system holding the application's home,
  // in bytes.
  std::int64_t diskTotalSpace = 0;
  std::int64_t diskFreeSpace = -1;
  // Boot time, seconds since 1970 (whole seconds).
  double bootTime = 0;
  // CPU frequency in Hz ("hw.cpufrequency"); 0: the kernel does not answer
  // (as on the phones this profile describes), with no real counterpart used.
  std::int64_t cpuFrequency = 0;

  // --- Integrity probes ---------------------------------------------------------
  // What integrity (jailbreak-style) probes find. The defaults are a stock
  // phone's answers. Paths outside the application's folders that exist
  // ("/Applications/Installer.app" on a modified phone).
  std::vector<std::string> existingPaths;
  // URL schemes another installed application answers ("installer" on a modified
  // phone); see os::ui::Application for the scheme registry.
  std::vector<std::string> openableURLSchemes;
  // Environment variables the process sees (e.g. "DYLD_INSERT_LIBRARIES").
  std::vector<std::pair<std::string, std::string>> environment;
  // Loaded dynamic libraries' image names (beyond the system's own).
  std::vector<std::string> loadedLibraries;
  // Whether writing outside the sandbox ("/private/...") succeeds.
  bool canWriteOutsideSandbox = false;
  // Whether fork() succeeds (it fails inside the sandbox).
  bool canFork = false;
  // Whether a debugger is attached (sysctl P_TRACED).
  bool debuggerAttached = false;
  // Whether the phone runs in the simulator.
  bool isSimulator = false;

  // The current profile (the defaults until set). Thread-safe; the reference
  // stays valid for the life of the process (a later setCurrent does not
  // change what it shows).
  static const DeviceProfile& current();
  // Replaces the current profile (tests, --device) and hands its network
  // facts to os/net's reachability state, the one place every part of the
  // system reads reachability from (NetworkReachability, URL loads, which
  // fail with −1009 while unreachable, and NetworkInfo). The default facts
  // (reachable over Wi-Fi) clear os/net's simulated state, so loopback
  // addresses keep answering as local ones.
  static void setCurrent(DeviceProfile profile);
  // Back to the defaults.
  static void reset();

  // Reads a profile from JSON data / a value / a file. Missing keys keep the
  // defaults; answers nullopt and sets *error (when given) for malformed JSON
  // or a key of the wrong type.
  static std::optional<DeviceProfile> fromJSONData(const os::Data& json,
                                                   std::string* error = nullptr);
  static std::optional<DeviceProfile> fromValue(const os::Value& value,
                                                std::string* error = nullptr);
  static std::optional<DeviceProfile> fromFile(const std::string& path,
                                               std::string* error = nullptr);
  // fromFile, setCurrent and applyToEnvironment; false (nothing changed,
  // error logged) on failure.
  // A folder path (or a path that does not exist and does not end in
  // ".json") is a device folder: its "DeviceProfile.json" is read when there
  // is one; without it the current profile stays and the answer is true.
  static bool loadFile(const std::string& path, std::string* error = nullptr);

  // Hands the current profile's preferred languages and time zone to the
  // rest of the system (foundation::Environment::setPreferredLanguages,
  // TimeZone::setSystemTimeZone). setCurrent alone does not.
  static void applyToEnvironment();

  // The profile as a JSON-ready dictionary (the same keys fromValue reads).
  os::Value toValue() const;

  bool operator==(const DeviceProfile&) const = default;
};

}  // namespace os::device

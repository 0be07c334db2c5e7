/*
 * Builds the text record of one transaction and converts it to and from the form kept on disk.
 * Construction from the order text captures the time and the order, app, SDK and device groups
 * once; later entries only lengthen errorTrack, and a record counts as worth uploading once that
 * is non-empty. description() renders the groups as the log line, while archive() and unarchive()
 * share one field table, so a stored record comes back with the same fields. Nothing here locks;
 * VZPTrackManager guards the running record with its own mutex.
 */
#include "paysdk/VZPTrackModel.h"

#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <vector>

#include "ZURAVLib/ZURAVDevice.h"
#include "os/base/Date.h"
#include "os/base/DateFormatter.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/device/Device.h"
#include "os/device/DeviceProfile.h"
#include "os/foundation/Bundle.h"
#include "paysdk/APStoredSettings.h"
#include "paysdk/UIDevice+APEX.h"
#include "paysdk/VZPErrorTrack.h"
#include "paysdk/VZPTrackUtil.h"

namespace {

using Field = std::optional<std::string> VZPTrackModel::*;

// unarchive compares these bytes first, so changing them makes files already on disk unreadable.
constexpr const char* kArchiveMagic = "VZPTRACK 1\n";
// The archive's keys in their order; errorTrack is last (archivePrefix).
const std::array<std::pair<const char*, Field>, 7>& archiveFields() {
  // Writer and reader both walk this table, so reordering or renaming an entry changes the file
  // format.
  static const std::array<std::pair<const char*, Field>, 7> fields = {{
      {"logTime", &VZPTrackModel::logTime},
      {"orderInfo", &VZPTrackModel::orderInfo},
      {"appInfo", &VZPTrackModel::appInfo},
      {"sdkInfo", &VZPTrackModel::sdkInfo},
      {"tidInfo", &VZPTrackModel::tidInfo},
      {"devInfo", &VZPTrackModel::devInfo},
      {"errorTrack", &VZPTrackModel::errorTrack},
  }};
  return fields;
}

// The length is in bytes and precedes the value, so a value may itself contain newlines. "ab"
// under orderInfo becomes "orderInfo 2\nab\n"; an empty string gives "orderInfo 0\n\n" and an
// absent one "orderInfo -\n", which keeps the two apart.
void appendField(std::string& out, const char* key, const std::optional<std::string>& value) {
  out += key;
  if (!value) {
    out += " -\n";
    return;
  }
  out += " " + std::to_string(value->size()) + "\n";
  out += *value;
  out += "\n";
}

std::string safe(const std::optional<std::string>& text) { return VZPTrackUtil::safeString(text); }

// The region of a locale identifier ("zh_CN" → "CN"), "" without one.
std::string countryCode(const std::string& locale) {
  auto parts =
      os::componentsSeparatedByCharactersInSet(locale, os::CharacterSet::fromCharacters("_-@"));
  // Starts at 1 to skip the language. A script part fails both length tests: "zh-Hans_CN" passes
  // over "Hans" and yields "CN", and "es_419" yields "419".
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if ((p.size() == 2 && std::isalpha(static_cast<unsigned char>(p[0]))) ||
        (p.size() == 3 && std::isdigit(static_cast<unsigned char>(p[0])))) {
      return os::uppercaseASCII(p);
    }
  }
  return "";
}

// The placeholder carries its own parentheses because the fetched groups do too; item() returns a
// bare "-" since description() adds the parentheses around it.
std::string group(const std::optional<std::string>& value) {
  return value && !value->empty() ? *value : "(-)";
}

std::string item(const std::optional<std::string>& value) {
  return value && !value->empty() ? *value : "-";
}

}  // namespace

VZPTrackModel::VZPTrackModel(const std::optional<std::string>& orderInfoText)
    : logTime(date()),
      orderInfo(fetchOrderInfo(orderInfoText)),
      appInfo(fetchAppInfo()),
      sdkInfo(fetchSdkInfo()),
      tidInfo(fetchTidInfo()),
      devInfo(fetchDevInfo()) {}

void VZPTrackModel::addErrorTrack(const std::shared_ptr<VZPErrorTrack>& track) {
  errorTrack = appendTracks(errorTrack, track);
}

// "^" goes only between entries, so the first one is stored bare: "ne,a,-,-" followed by
// "wr,b,-,-" gives "ne,a,-,-^wr,b,-,-". A null track leaves the chain as it was.
std::optional<std::string> VZPTrackModel::appendTracks(
    const std::optional<std::string>& tracks, const std::shared_ptr<VZPErrorTrack>& track) {
  if (!track) return tracks;
  if (!tracks) return track->description();
  return *tracks + "^" + track->description();
}

// The last item is the time of this call, not a stored field, so two renderings of one record can
// differ there.
std::string VZPTrackModel::description() const {
  return "[(-," + item(logTime) + ")," + group(orderInfo) + "," + group(appInfo) + "," +
         group(sdkInfo) + "," + group(tidInfo) + "," + group(devInfo) + ",(-),(-),(" +
         item(errorTrack) + "),(-),(" + item(date()) + ")]";
}

std::optional<os::Data> VZPTrackModel::getTrackLogData() const {
  const std::string text = description();
  if (text.empty()) return std::nullopt;
  return os::Data(text.begin(), text.end());
}

bool VZPTrackModel::shouldUpload() const { return errorTrack && !errorTrack->empty(); }

std::string VZPTrackModel::date() {
  // nullptr time zone: the device's zone at each use.
  static os::NoDestructor<os::DateFormatter> formatter("yyyy-MM-dd HH:mm:ss:SSS");
  return formatter->stringFromDate(os::Date::now());
}

// Positions are fixed and a missing field becomes "-", so later ones never shift:
// trade_no="T9"&partner="2088" gives "(T9,-,-,2088,-,-,-)".
std::string VZPTrackModel::fetchOrderInfo(const std::optional<std::string>& orderInfoText) {
  std::map<std::string, std::string> fields;
  if (orderInfoText) {
    for (const std::string& piece : os::componentsSeparatedByString(*orderInfoText, "&")) {
      auto parts = os::componentsSeparatedByString(piece, "=");
      if (parts.size() < 2) continue;
      std::string value = os::stringByReplacingOccurrencesOfString(parts[1], "\"", "");
      // For a repeated key the last non-empty value wins; an empty one does not erase an earlier
      // value.
      if (!parts[0].empty() && !value.empty()) fields[parts[0]] = value;
    }
  }
  auto field = [&fields](const char* key) -> std::optional<std::string> {
    auto it = fields.find(key);
    if (it == fields.end()) return std::nullopt;
    return it->second;
  };
  return "(" + safe(field("trade_no")) + "," + safe(field("out_trade_no")) + "," +
         safe(field("user_id")) + "," + safe(field("partner")) + ",-," + safe(field("biz_type")) +
         ",-)";
}

std::string VZPTrackModel::fetchAppInfo() {
  auto bundle = os::foundation::Bundle::mainBundle();
  os::Value info = bundle ? bundle->infoDictionary() : os::Value();
  return "(" + safe(apStringOf(info[os::foundation::kCFBundleIdentifierKey])) + "," +
         safe(apStringOf(info[os::foundation::kCFBundleVersionKey])) + ",-,-,-)";
}

std::string VZPTrackModel::fetchSdkInfo() {
  const bool pad = os::device::Device::currentDevice()->userInterfaceIdiom() ==
                   os::device::kUserInterfaceIdiomPad;
  return "(" + safe(std::string(pad ? "ipad" : "iphone")) + ",3," +
         safe(UIDeviceAPEX::currentVersion()) + ",-," + safe(std::string("com.vedize.mcpay")) +
         "," + safe(std::string("5.0.0")) + ",-,-,-)";
}

std::string VZPTrackModel::fetchTidInfo() {
  return "(" + safe(UIDeviceAPEX::tid()) + "," + safe(ZURAVDevice::zurav()) + ",-,-,-)";
}

std::string VZPTrackModel::fetchDevInfo() {
  auto device = os::device::Device::currentDevice();
  return "(" + safe(countryCode(os::device::DeviceProfile::current().localeIdentifier)) + ",ios," +
         safe(device->systemVersion()) + "," + safe(UIDeviceAPEX::getPlatform()) + ",false,-," +
         safe(UIDeviceAPEX::networkType()) + ",-,-,-)";
}

// Ends just before errorTrack's length, so appending "4\nabcd\n" completes a valid archive without
// rebuilding the other fields. This works only while errorTrack is last in the table.
std::string VZPTrackModel::archivePrefix() const {
  std::string out = kArchiveMagic;
  for (const auto& [key, field] : archiveFields()) {
    if (field == &VZPTrackModel::errorTrack) break;
    appendField(out, key, this->*field);
  }
  return out + "errorTrack ";
}

std::string VZPTrackModel::archive() const {
  std::string out = kArchiveMagic;
  for (const auto& [key, field] : archiveFields()) appendField(out, key, this->*field);
  return out;
}

// All or nothing: a wrong magic, key, length or terminator gives nullptr, so a file cut off
// halfway is never returned as a partial record.
std::shared_ptr<VZPTrackModel> VZPTrackModel::unarchive(std::string_view bytes) {
  const std::string_view magic(kArchiveMagic);
  if (bytes.substr(0, magic.size()) != magic) return nullptr;
  bytes.remove_prefix(magic.size());
  auto track = std::make_shared<VZPTrackModel>();
  for (const auto& [key, field] : archiveFields()) {
    const std::string_view name(key);
    // The size test must come first, since it keeps the index of the separating space in range.
    if (bytes.size() < name.size() + 1 || bytes.substr(0, name.size()) != name ||
        bytes[name.size()] != ' ') {
      return nullptr;
    }
    bytes.remove_prefix(name.size() + 1);
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return nullptr;
    const std::string_view length = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    // An absent field has no value line, so the next key follows directly and the member stays
    // unset.
    if (length == "-") continue;
    // Plain decimal digits only, no sign, no leading zeros beyond "0".
    if (length.empty() || length.size() > 9 || (length.size() > 1 && length[0] == '0')) {
      return nullptr;
    }
    std::size_t n = 0;
    auto [ptr, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
    // from_chars succeeds on a leading number and stops there: "12x" parses as 12, and only the
    // end pointer shows the leftover "x".
    if (ec != std::errc() || ptr != length.data() + length.size()) return nullptr;
    // For "2\nab\n" the remaining bytes are "ab\n": n is 2, three bytes are needed, and the one at
    // index 2 must be the newline.
    if (bytes.size() < n + 1 || bytes[n] != '\n') return nullptr;
    track.get()->*field = std::string(bytes.substr(0, n));
    bytes.remove_prefix(n + 1);
  }
  // Bytes after the last field also make the archive invalid.
  if (!bytes.empty()) return nullptr;
  return track;
}

/*
 * Keeps the older names working by passing each call straight to the matching mk_ operation.
 * Nothing is computed or stored here, so both names give the same result and a change to an mk_
 * operation reaches the callers of either.
 */
#include "platform/net/NSString+MVExtension.h"
#include "platform/net/NSString+MVExtensionDeprecated_v_2_5_16.h"

using CurrentExtension = NSString_MVExtension;
using OlderExtension = NSString_MVExtensionDeprecated_v_2_5_16;

std::string OlderExtension::underlineFromCamel(std::string_view t) {
  return CurrentExtension::mk_underlineFromCamel(t);
}
std::string OlderExtension::camelFromUnderline(std::string_view t) {
  return CurrentExtension::mk_camelFromUnderline(t);
}
std::string OlderExtension::firstCharLower(std::string_view t) {
  return CurrentExtension::mk_firstCharLower(t);
}
std::string OlderExtension::firstCharUpper(std::string_view t) {
  return CurrentExtension::mk_firstCharUpper(t);
}
bool OlderExtension::isPureInt(std::string_view t) { return CurrentExtension::mk_isPureInt(t); }
os::URLPtr OlderExtension::url(std::string_view t) { return CurrentExtension::mk_url(t); }

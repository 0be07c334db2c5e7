#include "platform/net/NSString+MVExtension.h"
#include "platform/net/NSString+MVExtensionDeprecated_v_2_5_16.h"

using Current = NSString_MVExtension;
using Older = NSString_MVExtensionDeprecated_v_2_5_16;

std::string Older::underlineFromCamel(std::string_view t) {
  return Current::mk_underlineFromCamel(t);
}
std::string Older::camelFromUnderline(std::string_view t) {
  return Current::mk_camelFromUnderline(t);
}
std::string Older::firstCharLower(std::string_view t) { return Current::mk_firstCharLower(t); }
std::string Older::firstCharUpper(std::string_view t) { return Current::mk_firstCharUpper(t); }
bool Older::isPureInt(std::string_view t) { return Current::mk_isPureInt(t); }
os::URLPtr Older::url(std::string_view t) { return Current::mk_url(t); }

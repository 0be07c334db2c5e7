/*
 * Converts text between UTF-8 and the bytes of other encodings, with UTF-16 as the form in
 * between. encodeString reads its input strictly as UTF-8 and then writes the target's bytes;
 * decodeString reads bytes in the source encoding and writes UTF-8. The escaped ASCII form has its
 * own pair of functions, and both public functions must branch to them before asking ICU for a
 * converter. Converters are opened for each conversion and never shared, and a conversion that
 * fails gives nullopt. Character-set names are mapped to encodings and back separately, without
 * ICU.
 */
#include "os/foundation/StringEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace os::foundation {
namespace {

const char* icuName(StringEncoding e) {
  switch (e) {
    case StringEncoding::ASCII:
      return "US-ASCII";
    case StringEncoding::UTF8:
      return "UTF-8";
    case StringEncoding::ISOLatin1:
      return "ISO-8859-1";
    case StringEncoding::UTF16:
      return "UTF-16";
    case StringEncoding::UTF16BigEndian:
      return "UTF-16BE";
    case StringEncoding::UTF16LittleEndian:
      return "UTF-16LE";
    case StringEncoding::GB18030:
      return "GB18030";
    case StringEncoding::NonLossyASCII:
      break;  // written by hand below
  }
  // ucnv_open takes a null name to mean the default converter, not an error. This null must
  // therefore never reach openConverter, which is why callers handle NonLossyASCII first.
  return nullptr;
}

// Lets unique_ptr close the converter on every return path, including the early failures.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  return c;
}

// Strict UTF-8 to UTF-16 (invalid input fails rather than being replaced).
std::optional<icu::UnicodeString> fromUTF8(std::string_view utf8) {
  Converter c = openConverter("UTF-8");
  if (!c) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // ICU's default callback would put U+FFFD in place of bad bytes and report success. With the
  // stop callback, input such as "\xff" sets a failing status instead.
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  icu::UnicodeString out;
  // UTF-16 never needs more units than UTF-8 has bytes: one to three bytes give one unit, and four
  // bytes give two. The extra unit leaves room for the terminator.
  int32_t capacity = static_cast<int32_t>(utf8.size()) + 1;
  UChar* buffer = out.getBuffer(capacity);
  int32_t n = ucnv_toUChars(c.get(), buffer, capacity, utf8.data(),
                            static_cast<int32_t>(utf8.size()), &status);
  // The string cannot be used until its buffer is released, so this runs on failure as well. The
  // count is then not a length of valid text, hence 0.
  out.releaseBuffer(U_SUCCESS(status) ? n : 0);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

int hexDigit(std::uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Works on UTF-16 units, not characters, so one above U+FFFF comes out as two escapes, one for
// each surrogate.
std::optional<Data> encodeNonLossyASCII(std::string_view utf8) {
  auto text = fromUTF8(utf8);
  if (!text) return std::nullopt;
  Data out;
  out.reserve(utf8.size());
  for (int32_t i = 0; i < text->length(); ++i) {
    char16_t unit = text->charAt(i);
    // Tested before the plain ASCII case, which would also accept a backslash. Left single, a
    // backslash followed by "u" in the text would be read back as an escape.
    if (unit == u'\\') {
      out.push_back('\\');
      out.push_back('\\');
    } else if (unit < 0x80) {
      out.push_back(static_cast<std::uint8_t>(unit));
    } else {
      out.push_back('\\');
      out.push_back('u');
      // Takes four bits at a time from the top, so 0x4E2D gives 4, E, 2, D and small values keep
      // their leading zeros (0x00E9 gives 00E9).
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kUpperHex[(unit >> shift) & 0xF]);
    }
  }
  return out;
}

// Works in two passes: the first turns bytes and escapes into UTF-16 units, the second checks that
// surrogates pair up. Pairing is left to the end because the two halves come from separate
// escapes.
std::optional<std::string> decodeNonLossyASCII(const Data& bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint8_t b = bytes[i];
    if (b >= 0x80) return std::nullopt;
    if (b != '\\') {
      units.push_back(static_cast<char16_t>(b));
      continue;
    }
    // A doubled backslash is taken as a whole before escapes are considered, so two backslashes
    // followed by "u4E2D" read as a backslash and that plain text, not as one character.
    if (i + 1 < bytes.size() && bytes[i + 1] == '\\') {
      units.push_back(u'\\');
      ++i;
      continue;
    }
    // An escape takes six bytes. The length test comes first, so neither the "u" nor the digits
    // are read past the end, even when the backslash is the last byte.
    if (i + 6 > bytes.size() || bytes[i + 1] != 'u') return std::nullopt;
    char16_t unit = 0;
    for (std::size_t k = 2; k < 6; ++k) {
      int d = hexDigit(bytes[i + k]);
      if (d < 0) return std::nullopt;
      // For "4E2D" the value grows as 0x4, 0x4E, 0x4E2, 0x4E2D.
      unit = static_cast<char16_t>((unit << 4) | d);
    }
    units.push_back(unit);
    // Together with the loop's own step this moves past all six bytes.
    i += 5;
  }
  // Every surrogate must be half of a pair in the right order.
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
        return std::nullopt;
      // Skips the low half just checked, which would otherwise be rejected as unpaired on the next
      // turn.
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
  }
  std::string out;
  // This constructor refers to the units without copying them, and they outlive the temporary. The
  // explicit length keeps NUL units inside the text.
  icu::UnicodeString(false, units.data(), static_cast<int32_t>(units.size())).toUTF8String(out);
  return out;
}

}  // namespace

std::optional<Data> encodeString(std::string_view utf8, StringEncoding encoding, bool allowLossy) {
  if (encoding == StringEncoding::UTF8) {
    // The converted text is dropped; the call only proves the input valid, and the bytes are then
    // copied unchanged.
    if (!fromUTF8(utf8)) return std::nullopt;
    return Data(utf8.begin(), utf8.end());
  }
  if (encoding == StringEncoding::NonLossyASCII) return encodeNonLossyASCII(utf8);
  auto text = fromUTF8(utf8);
  if (!text) return std::nullopt;
  Converter c = openConverter(icuName(encoding));
  if (!c) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (allowLossy) {
    // The substitute replaces a whole character, so "a中" written as ASCII gives "a?", not one mark
    // for each byte.
    ucnv_setSubstChars(c.get(), "?", 1, &status);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                          &status);
  } else {
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  // An upper bound from the converter's largest character size; the buffer is cut to the written
  // length afterwards.
  int32_t capacity =
      UCNV_GET_MAX_BYTES_FOR_STRING(text->length(), ucnv_getMaxCharSize(c.get())) + 4;
  Data out(static_cast<std::size_t>(capacity));
  int32_t n = ucnv_fromUChars(c.get(), reinterpret_cast<char*>(out.data()), capacity,
                              text->getBuffer(), text->length(), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> decodeString(const Data& bytes, StringEncoding encoding) {
  if (encoding == StringEncoding::NonLossyASCII) return decodeNonLossyASCII(bytes);
  Converter c = openConverter(icuName(encoding));
  if (!c) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Makes malformed or truncated bytes fail, as in fromUTF8, instead of decoding to replacement
  // characters.
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString text;
  int32_t capacity = static_cast<int32_t>(bytes.size()) * 2 + 2;
  UChar* buffer = text.getBuffer(capacity);
  int32_t n = ucnv_toUChars(c.get(), buffer, capacity, reinterpret_cast<const char*>(bytes.data()),
                            static_cast<int32_t>(bytes.size()), &status);
  text.releaseBuffer(U_SUCCESS(status) ? n : 0);
  if (U_FAILURE(status)) return std::nullopt;
  // ASCII must be 7-bit (ICU's US-ASCII maps high bytes to substitutes).
  if (encoding == StringEncoding::ASCII &&
      std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; })) {
    return std::nullopt;
  }
  // A byte-order mark of the UTF-16 form is not part of the text.
  if (encoding == StringEncoding::UTF16 && text.length() > 0 && text.charAt(0) == 0xFEFF)
    text.remove(0, 1);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Folds the name to lower case with hyphens and then needs an exact match, so "UTF_16LE" is looked
// up as "utf-16le". Entries added to the table must be written in that folded form or they are
// never found.
std::optional<StringEncoding> encodingForIANAName(std::string_view name) {
  std::string n(name);
  std::transform(n.begin(), n.end(), n.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  std::replace(n.begin(), n.end(), '_', '-');
  static const std::pair<const char*, StringEncoding> kNames[] = {
      {"utf-8", StringEncoding::UTF8},
      {"utf8", StringEncoding::UTF8},
      {"utf-16", StringEncoding::UTF16},
      {"utf-16be", StringEncoding::UTF16BigEndian},
      {"utf-16le", StringEncoding::UTF16LittleEndian},
      {"gb18030", StringEncoding::GB18030},
      {"gbk", StringEncoding::GB18030},
      {"gb2312", StringEncoding::GB18030},
      {"us-ascii", StringEncoding::ASCII},
      {"ascii", StringEncoding::ASCII},
      {"iso-8859-1", StringEncoding::ISOLatin1},
      {"iso8859-1", StringEncoding::ISOLatin1},
      {"latin1", StringEncoding::ISOLatin1},
      {"l1", StringEncoding::ISOLatin1},
  };
  // Several names may lead to one encoding, so a name need not survive the trip back: "gbk" gives
  // GB18030, whose name is "gb18030".
  for (const auto& [known, encoding] : kNames) {
    if (n == known) return encoding;
  }
  return std::nullopt;
}

// Each name returned here other than "" must also be in the table of encodingForIANAName, so that
// an encoding can be recovered from its name.
std::string ianaNameForEncoding(StringEncoding encoding) {
  switch (encoding) {
    case StringEncoding::ASCII:
      return "us-ascii";
    case StringEncoding::UTF8:
      return "utf-8";
    case StringEncoding::ISOLatin1:
      return "iso-8859-1";
    case StringEncoding::UTF16:
      return "utf-16";
    case StringEncoding::UTF16BigEndian:
      return "utf-16be";
    case StringEncoding::UTF16LittleEndian:
      return "utf-16le";
    case StringEncoding::GB18030:
      return "gb18030";
    case StringEncoding::NonLossyASCII:
      return "";
  }
  return "";
}

}  // namespace os::foundation

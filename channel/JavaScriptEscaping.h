// Text put into a script that native code evaluates in a page.
//
// The game host and the store's voucher tab answer their pages by evaluating
// "CallbackFromIOS('<text>')". The
// text comes from servers and the page itself, so it is written as the body
// of a JavaScript single-quoted string literal: the page receives exactly the
// text, and no character of it can end the literal or the script.
#pragma once

#include <string>
#include <string_view>

// The body of a single-quoted JavaScript string literal (without the quotes)
// whose value is `text` (UTF-8). Escapes the backslash, both quotes, the line
// terminators (LF, CR, U+2028, U+2029) and the other control characters, and
// writes "</" as "<\/" so that the text cannot close a surrounding script
// element.
//
// Text that is not UTF-8 is read as os::toUTF16 reads it: every byte of an
// ill-formed sequence (a stray or truncated byte, an overlong form, a
// surrogate written as its three bytes, the only way a lone UTF-16 surrogate
// can sit in UTF-8 text) becomes U+FFFD, and the page receives exactly that
// text. The page never receives a lone surrogate. (A script engine refuses a
// script that is not UTF-8 as a whole: written as it is, such a text would
// lose the whole answer.)
std::string escapeJavaScriptSingleQuotedString(std::string_view text);

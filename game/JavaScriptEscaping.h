// Text put into a script the game host evaluates in the page.
//
// The host answers the page by evaluating "CallbackFromIOS('<text>')". The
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
std::string escapeJavaScriptSingleQuotedString(std::string_view text);

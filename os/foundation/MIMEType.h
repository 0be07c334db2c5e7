// The MIME type of a file extension (the preferred MIME type of the
// extension's uniform type identifier, UTTypeCopyPreferredTagWithClass):
// a fixed table of common types, compared without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os::foundation {

// "image/png" for "png" or "PNG"; nullopt for an extension the table does
// not know (callers fall back to "application/octet-stream").
std::optional<std::string> preferredMIMETypeForExtension(std::string_view extension);

}  // namespace os::foundation

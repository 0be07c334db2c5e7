// os::security::renameNoReplace: moves a file to a name that must still be
// free. Used where replacing would lose something (the keychain's key file,
// stores set aside for inspection).
#pragma once

#include <string>

namespace os::security {

// Renames `from` to `to` unless `to` exists; answers 0, or the errno
// (EEXIST when `to` is taken). Atomic where the file system supports it
// (renameat2 with RENAME_NOREPLACE); elsewhere a hard link and an unlink of
// the old name, which never replaces either.
int renameNoReplace(const std::string& from, const std::string& to);

}  // namespace os::security

// os::security::TrustedRoots: certificate authorities trusted beside the
// machine's CA store (what installing a profile with a root certificate does
// on a phone). Trust evaluation against the system's anchors and os/net's TLS
// checks both honour them; a trust with anchors of its own only
// (setAnchorCertificates) does not.
//
// Two places hold them:
//   - the device folder, "<device>/TrustedRoots/": every file there holding
//     one DER certificate or any number of PEM certificates (other files are
//     skipped). It survives a reinstall, like an installed profile; install()
//     and uninstall() write and remove files there, and a runner may drop a
//     PEM file there before the application starts. The folder is read at
//     every call of all(), so a change shows at the next connection. What
//     another user could have put there is never trusted: a folder that is
//     not this user's alone (os::foundation::PrivatePath: owned by another
//     user, writable by its group or others, or below a folder that is) is
//     refused whole, and so is each file that is not this user's alone; a
//     refusal is logged once, naming the folder or file and why.
//   - the process: add() and remove(), for tests, gone at exit.
// Any thread.
#pragma once

#include <string>
#include <vector>

#include "os/base/Data.h"

namespace os::security {

class TrustedRoots {
 public:
  // --- the process's own (tests) ---
  // Adds a DER certificate; false (nothing added) when the bytes are not one
  // certificate. Adding one twice keeps one.
  static bool add(const os::Data& der);
  static void remove(const os::Data& der);
  // Forgets the process's own; the device folder's stay.
  static void removeAll();

  // --- the device folder's ---
  // "<device>/TrustedRoots" (not made by asking).
  static std::string deviceFolder();
  // Writes a DER certificate into the device folder as
  // "<sha-256 of the DER in hex>.cer" (atomically); false when the bytes are
  // not one certificate, the file cannot be written ("cannot write in
  // FOLDER: <the system's reason>" in *why) or the folder would be refused
  // (why, as PrivatePath says it: "FOLDER is writable by its group (mode
  // 0775)").
  static bool install(const os::Data& der, std::string* why = nullptr);
  // Removes the file install() wrote for the certificate, if any.
  static void uninstall(const os::Data& der);

  // Every trusted root (DER): the process's own in the order added, then the
  // device folder's by file name; each certificate once.
  static std::vector<os::Data> all();
};

}  // namespace os::security

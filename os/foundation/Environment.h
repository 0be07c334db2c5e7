// os::foundation::Environment: the application-wide configuration of where
// things live: the bundle folder (--bundle), the application container
// (--container), the device folder that survives a reinstall (--device), and
// the user's preferred languages (from the device profile).
//
// The application's command-line parsing sets these once at start; tests set
// them to temporary folders. Reads and writes are thread-safe.
#pragma once

#include <string>
#include <vector>

namespace os::foundation {

class Environment {
 public:
  // The main bundle's folder; "" when none was given (the main bundle is then
  // an empty bundle that finds no resources).
  static std::string bundlePath();
  static void setBundlePath(std::string path);

  // The application container; default "<data home>/gamehost/Container",
  // where <data home> is $XDG_DATA_HOME, else <home>/.local/share with the
  // home $HOME names, else (HOME unset or empty) the one the password file
  // gives for the user: never a folder other users share. Read when the
  // default is asked for (setting "" restores the default); "" when there
  // is no home (missingFolders() says why).
  static std::string containerPath();
  static void setContainerPath(std::string path);

  // The device folder (keychain, named pasteboards, photo album); default
  // "<data home>/gamehost/Device" (read like the container's).
  static std::string devicePath();
  static void setDevicePath(std::string path);

  // The user's cache folder: $XDG_CACHE_HOME, else <home>/.cache with the
  // home found as for the container's default; "" when there is no home.
  static std::string cacheHome();

  // "" when the container and the device folder are known (set, or a data
  // home for their defaults); else the refusal a program that needs them
  // gives, naming what is missing: "no home folder to keep the container
  // and the device folder in: HOME is unset and the password file gives no
  // home for uid 1234 (set HOME or XDG_DATA_HOME, or give --container DIR
  // and --device DIR)".
  static std::string missingFolders();

  // The user's preferred languages, most preferred first (default {"en"}).
  static std::vector<std::string> preferredLanguages();
  static void setPreferredLanguages(std::vector<std::string> languages);

  // Reads "--bundle DIR", "--container DIR" and "--device DIR" (also in the
  // "--name=DIR" form) from the arguments, sets what it finds, and removes
  // them from the list; every other argument is kept in order.
  static void applyArguments(std::vector<std::string>& arguments);
};

}  // namespace os::foundation

// The project's source folder, where the end-to-end tests find resources/.
#pragma once

#include <cstdlib>
#include <string>

namespace e2e {

// GH_SOURCE_DIR (set by CTest), else the folder this binary was configured from.
inline std::string sourceDir() {
  if (const char* dir = std::getenv("GH_SOURCE_DIR")) return dir;
  return GH_SOURCE_DIR_FALLBACK;
}

}  // namespace e2e

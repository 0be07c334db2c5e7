// The project's source folder, where the end-to-end tests find resources/.
#pragma once

#include <string>

#include "os/testing/BuildTree.h"

namespace e2e {

// GH_SOURCE_DIR (set by CTest), else the folder this binary was configured from.
inline std::string sourceDir() { return os::testing::BuildTree::sourceFolder(); }

}  // namespace e2e

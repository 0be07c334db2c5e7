#include "os/testing/BuildTree.h"

#include <stdlib.h>

#include <cstdlib>

// Both given by os/testing/CMakeLists.txt.
#ifndef GH_BUILD_TREE_SOURCE_DIR
#error "GH_BUILD_TREE_SOURCE_DIR (the source folder) is not defined"
#endif
#ifndef GH_BUILD_TREE_BINARY_DIR
#error "GH_BUILD_TREE_BINARY_DIR (the build folder) is not defined"
#endif

namespace os::testing {
namespace {

constexpr const char* kSourceVariable = "GH_SOURCE_DIR";
constexpr const char* kBinaryVariable = "GH_BINARY_DIR";

std::string variableOr(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? value : fallback;
}

}  // namespace

const char* BuildTree::configuredSourceFolder() { return GH_BUILD_TREE_SOURCE_DIR; }
const char* BuildTree::configuredBinaryFolder() { return GH_BUILD_TREE_BINARY_DIR; }

std::string BuildTree::sourceFolder() {
  return variableOr(kSourceVariable, configuredSourceFolder());
}

std::string BuildTree::binaryFolder() {
  return variableOr(kBinaryVariable, configuredBinaryFolder());
}

void BuildTree::install() {
  // An empty value counts as unset, as sourceFolder() reads it.
  ::setenv(kSourceVariable, sourceFolder().c_str(), 1);
  ::setenv(kBinaryVariable, binaryFolder().c_str(), 1);
}

}  // namespace os::testing

// The sanitizers' defaults for every test binary (the runtime calls these
// before main; an option in the environment variable overrides its default).
// They live in this source because every test main links it.
extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "detect_leaks=1:abort_on_error=0";
}

// Third-party process-wide caches (fonts, the web engine's state) are not
// leaks: scripts/lsan.supp names them.
__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "suppressions=" GH_BUILD_TREE_SOURCE_DIR "/scripts/lsan.supp";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

}  // extern "C"

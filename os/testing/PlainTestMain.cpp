// main() of the test binaries of the folders below os/dispatch (which have no
// clock to switch): the process knows its source and build folders (see
// BuildTree) and gets a temporary home (see TemporaryHome) before anything
// runs, then GoogleTest runs the tests. Folders from
// os/dispatch up use TestMain.cpp, which adds the manual clock.
#include <gtest/gtest.h>

#include "os/testing/BuildTree.h"
#include "os/testing/TemporaryHome.h"

int main(int argc, char** argv) {
  os::testing::BuildTree::install();
  os::testing::TemporaryHome::install();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

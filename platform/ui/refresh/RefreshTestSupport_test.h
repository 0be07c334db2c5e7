// Shared set-up of the refresh-control tests: a temporary container and a
// main bundle carrying the ZURAR.bundle assembled in the build tree, the
// language "en", and a table of 44-point rows in a shown window.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/TableView.h"
#include "os/ui/Window.h"
#include "platform/ui/refresh/NSBundle+MVRefresh.h"

namespace refresh_test {

// The ZURAR.bundle of the build tree.
inline std::string builtZurarBundle() {
  const char* dir = std::getenv("GH_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/platform/ui/refresh/bundle/ZURAR.bundle";
}

// Rows of one section.
class Rows : public os::ui::TableViewDataSource {
 public:
  explicit Rows(long count) : count(count) {}
  long count;
  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override { return count; }
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView&,
                                                           const os::ui::IndexPath&) override {
    return std::make_shared<os::ui::TableViewCell>();
  }
};

class RefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_symlink(builtZurarBundle(), env.bundle() + "/ZURAR.bundle");
    os::foundation::Environment::setPreferredLanguages({"en"});
    MV_resetRefreshBundleCaches();
    window = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    table = makeTable(20);
    window->addSubview(table);
    os::testing::runUntilIdle();
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
    MV_resetRefreshBundleCaches();
  }
  // A 320 x 400 table of rows 44 points high, no safe-area adjustment.
  std::shared_ptr<os::ui::TableView> makeTable(long rows) {
    auto t = std::make_shared<os::ui::TableView>(os::ui::Rect(0, 0, 320, 400));
    t->setContentInsetAdjustmentBehavior(os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    t->setRowHeight(44);
    auto source = std::make_shared<Rows>(rows);
    sources.push_back(source);
    t->setDataSource(source);
    t->reloadData();
    t->layoutIfNeeded();
    return t;
  }
  // Drags the table to the offset, lets go and lets every animation end.
  void pullAndRelease(const std::shared_ptr<os::ui::TableView>& t, double offsetY) {
    ASSERT_TRUE(os::testing::dragScrollView(t, {0, offsetY}));
    ASSERT_TRUE(os::testing::releaseScrollView(t));
  }

  os::foundation::testsupport::ScopedEnvironment env;
  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<os::ui::TableView> table;
  std::vector<std::shared_ptr<Rows>> sources;
};

}  // namespace refresh_test

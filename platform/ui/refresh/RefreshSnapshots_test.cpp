// Snapshots of the controls in their states, kept in the build folder under
// CTest (elsewhere in the temporary folder) so they can be looked at.
#include <filesystem>

#include "os/ui/Snapshot.h"
#include "platform/ui/refresh/MVRefreshAutoNormalFooter.h"
#include "platform/ui/refresh/MVRefreshNormalHeader.h"
#include "platform/ui/refresh/RefreshTestSupport_test.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"

namespace refresh_test {
namespace {

// Joins the name to the folder without creating it, so the folder must exist already.
std::string snapshotPath(const std::string& name) {
  const char* dir = std::getenv("GH_BINARY_DIR");
  return (dir ? std::string(dir) : std::filesystem::temp_directory_path().string()) + "/" + name;
}

TEST_F(RefreshTest, SnapshotsOfAPullingAndARefreshingHeaderAndAFooterAtTheEnd) {
  window->setBackgroundColor(os::ui::Color::whiteColor());
  // No block is given, so nothing answers the refresh and the test ends it itself further down.
  auto header = MVRefreshNormalHeader::headerWithRefreshingBlock(nullptr);
  setMV_header(*table, header);
  auto footer = MVRefreshAutoNormalFooter::footerWithRefreshingBlock(nullptr);
  setMV_footer(*table, footer);
  os::testing::runUntilIdle();

  // A negative offset pulls the content down past its top, far enough to reach the pulling state;
  // letting go then starts the refresh.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, -80}));
  os::testing::runUntilIdle();
  ASSERT_EQ(header->state(), MVRefreshStatePulling);
  // The in-memory image is taken at scale 1 and checked against the 320 x 480 window; the file is
  // written at scale 2.
  auto pulling = os::ui::snapshotImage(*window, 1);
  ASSERT_TRUE(os::ui::snapshot(window, snapshotPath("refresh_header_pulling.png"), 2));
  ASSERT_TRUE(os::testing::releaseScrollView(table));
  os::testing::advance(1);
  ASSERT_EQ(header->state(), MVRefreshStateRefreshing);
  auto refreshing = os::ui::snapshotImage(*window, 1);
  ASSERT_TRUE(os::ui::snapshot(window, snapshotPath("refresh_header_refreshing.png"), 2));
  ASSERT_TRUE(pulling && refreshing);
  EXPECT_EQ(pulling->size(), (os::ui::Size{320, 480}));

  header->endRefreshing();
  footer->endRefreshingWithNoMoreData();
  os::testing::advance(1);
  // The 20 rows of 44 points make 880; less the table's height of 400, the last row ends at offset
  // 480, and 44 more brings the footer into view.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, 524}));
  os::testing::runUntilIdle();
  ASSERT_TRUE(os::ui::snapshot(window, snapshotPath("refresh_footer_no_more_data.png"), 2));
  // No title was set on this footer, so the text is its own, in the "en" chosen by the set-up.
  EXPECT_NE(os::testing::findViewByText(window, "Everything is loaded"), nullptr);
  os::testing::releaseScrollView(table);
}

}  // namespace
}  // namespace refresh_test

#include "channel/store/ZELTStoreResources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "channel/store/StoreTestSupport_test.h"
#include "os/dispatch/Queue.h"
#include "tests/servers/ImageServer.h"

namespace {

using store_testing::plist;
using store_testing::StoreTest;

class ZELTStoreResourcesTest : public StoreTest {
 protected:
  void TearDown() override {
    ZELTStoreResources::setRemoteExchangeTimeout(0);
    StoreTest::TearDown();
  }
};

TEST_F(ZELTStoreResourcesTest, ThePropertyListIsReadAtEachUse) {
  EXPECT_EQ(ZELTStoreResources::plistText("game_id"), "1001");
  EXPECT_EQ(ZELTStoreResources::plistText("openRecharge"), "(null)");
  env_.write(
      "Bundle/ZELTPLIST.plist",
      plist("<key>game_id</key><integer>7</integer><key>openRecharge</key><string>1</string>"));
  EXPECT_EQ(ZELTStoreResources::plistText("game_id"), "7");
  EXPECT_EQ(ZELTStoreResources::plistText("openRecharge"), "1");
  env_.write("Bundle/ZELTPLIST.plist", "not a property list");
  EXPECT_EQ(ZELTStoreResources::plistText("game_id"), "(null)");
}

TEST_F(ZELTStoreResourcesTest, ArtworkComesFromTheLightBundle) {
  EXPECT_TRUE(isArtwork(ZELTStoreResources::bundleImage("fixbtnbg"), "fixbtnbg"));
  EXPECT_EQ(ZELTStoreResources::bundleImage("nothere"), nullptr);
  env_.write("Bundle/ZELTLight.bundle/timepopbg.gif", "GIF89a");
  EXPECT_EQ(ZELTStoreResources::bundleData("timepopbg", "gif"), os::dataFromString("GIF89a"));
  EXPECT_FALSE(ZELTStoreResources::bundleData("timepopbg", "png"));
}

TEST_F(ZELTStoreResourcesTest, ARemoteIconIsReadInTheBackgroundAndSetOnMain) {
  // An image view that records on which thread its image is set.
  struct RecordingImageView : os::ui::ImageView {
    std::atomic<int> sets{0}, setsOffMain{0};
    void setImage(os::graphics::ImagePtr image) override {
      ++sets;
      if (!os::dispatch::isMainThread()) ++setsOffMain;
      os::ui::ImageView::setImage(std::move(image));
    }
  };
  // The icon's answer is held back until the test lets it go.
  os::testing::HttpFault held;
  held.steps = {0};
  held.times = 1;
  game_.fault("icons/gem.png", held);
  auto view = std::make_shared<RecordingImageView>();
  ZELTStoreResources::loadRemoteIcon(view, os::Value(game_.iconURL("gem")));
  EXPECT_EQ(view->image(), nullptr);  // nothing before the read ends
  // The request goes out while the main thread does nothing but wait here
  // (no main-queue work runs): it is read on a worker queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (game_.http().requestsHeldAtStep("/icons/gem.png") == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(game_.http().requestsHeldAtStep("/icons/gem.png"), 1u);
  EXPECT_EQ(view->sets, 0);
  game_.releaseStep("icons/gem.png");
  ASSERT_TRUE(waitFor([&] { return view->image() != nullptr; }));
  EXPECT_TRUE(isArtwork(view->image(), "gem"));
  EXPECT_EQ(view->sets, 1);
  EXPECT_EQ(view->setsOffMain, 0) << "the image is set on the main queue";
}

TEST_F(ZELTStoreResourcesTest, AnIconThatCannotBeReadLeavesTheViewEmpty) {
  const std::string addresses[] = {game_.url("icons/missing.jpg"), "", "(null)",
                                   game_.url("menu/new")};
  for (const auto& address : addresses) {
    SCOPED_TRACE(address);
    auto view = std::make_shared<os::ui::ImageView>(ZELTStoreResources::bundleImage("arrow"));
    bool done = false;
    ZELTStoreResources::readRemote(os::Value(address),
                                   [&](std::optional<os::Data>) { done = true; });
    ZELTStoreResources::loadRemoteIcon(view, os::Value(address));
    ASSERT_TRUE(waitFor([&] { return done; }));
    os::testing::runUntilIdle();
    EXPECT_TRUE(waitFor([&] { return view->image() == nullptr; }));
  }
}

// A server that streams without end, drips a byte at a time or sends a
// gzip bomb ends the read with nothing (the view keeps no picture), within
// the bound that stops it, and the next read works. The stream and the bomb
// are stopped by the body limit, so they end long before a whole-exchange
// bound of ten minutes; the drip only by the whole-exchange bound, made
// short here.
TEST_F(ZELTStoreResourcesTest, RemoteReadsAreBoundedAndTheNextReadWorks) {
  ImageServer images;
  ASSERT_TRUE(images.start());
  const os::Data gem = ChannelGameServer::iconPNG("gem");
  images.serve("/gem.png", gem, "image/png");
  struct Case {
    const char* name;
    os::Data fixture;
    ImageServer::Script script;
    double exchangeBound;
  };
  const Case cases[] = {
      {"endless, 64 KiB every 10 ms", os::Data(64 << 10, 0x89),
       ImageServer::endlessBody(0.01, 64 << 10), 600},
      {"a gzip bomb of 64 MiB", gem, ImageServer::gzipBomb(64u << 20), 600},
      {"1 byte every 50 ms, without end", os::Data(1, 0x89), ImageServer::endlessBody(0.05, 1),
       0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    images.serve("/fault.png", c.fixture, "image/png");
    images.script("/fault.png", c.script);
    ZELTStoreResources::setRemoteExchangeTimeout(c.exchangeBound);
    auto view = std::make_shared<os::ui::ImageView>(ZELTStoreResources::bundleImage("arrow"));
    struct Read {
      bool done = false;
      std::optional<os::Data> bytes;
    };
    auto read = std::make_shared<Read>();
    ZELTStoreResources::readRemote(os::Value(images.url("/fault.png")),
                                   [read](std::optional<os::Data> bytes) {
                                     read->done = true;
                                     read->bytes = std::move(bytes);
                                   });
    ZELTStoreResources::loadRemoteIcon(view, os::Value(images.url("/fault.png")));
    ASSERT_TRUE(os::testing::runMainUntil([&] { return read->done; }));
    EXPECT_FALSE(read->bytes);
    EXPECT_TRUE(waitFor([&] { return view->image() == nullptr; }));
    images.clearScript("/fault.png");

    auto next = std::make_shared<os::ui::ImageView>();
    ZELTStoreResources::loadRemoteIcon(next, os::Value(images.url("/gem.png")));
    ASSERT_TRUE(waitFor([&] { return next->image() != nullptr; }));
    EXPECT_TRUE(isArtwork(next->image(), "gem"));
  }
}

}  // namespace

/*
 * Tests the media classes against generated trailers, served from temporary files or a local HTTP
 * server. Loads finish on other queues, so the tests run the main queue until an item's status is
 * known and only then check it. Playback is then driven by advancing the test clock, which lets
 * exact times be compared without real waiting. The network tests set the process-wide load
 * timeout and the audio test changes a shared session, so each puts the default back at its end.
 */
#include "os/media/Player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "os/base/Strings.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/NotificationCenter.h"
#include "os/media/AudioSession.h"
#include "os/media/MediaProbe.h"
#include "os/media/PlayerViewController.h"
#include "os/media/testing/TrailerMuxer.h"
#include "os/net/URLError.h"
#include "os/testing/HttpServer.h"

namespace os::media {
namespace {

// Callers pass a bare file name, and using one name twice writes to the same path. The check is an
// EXPECT because the ASSERT macros cannot be used in a function that returns a value.
std::string writtenTrailer(const std::string& name, double seconds) {
  const std::string path =
      os::stringByAppendingPathComponent(os::foundation::FileManager::temporaryDirectory(), name);
  EXPECT_TRUE(testing::writeTrailer(path, seconds));
  return path;
}

// Runs the main queue because finish() can only settle the status there; blocking the thread
// instead would keep the item Unknown. Callers assert the result before they read anything that
// depends on the status.
bool waitForStatus(const PlayerItemPtr& item) {
  return os::testing::runMainUntil([&] { return item->status() != PlayerItemStatus::Unknown; });
}

TEST(MediaProbeTest, WrittenTrailersHaveTheirLengths) {
  // The tolerance of 1e-3 is one sample at the muxer's 1000 Hz.
  for (double seconds : {1.0, 10.5, 12.0, 60.0}) {
    auto bytes = testing::trailerBytes(seconds);
    ASSERT_TRUE(bytes) << seconds;
    auto found = MediaProbe::probe(*bytes);
    ASSERT_TRUE(found) << seconds;
    EXPECT_NEAR(found->duration, seconds, 1e-3);
    EXPECT_TRUE(found->hasPlayableStream);
  }
}

TEST(MediaProbeTest, BytesThatAreNoMediaGiveNothing) {
  auto trailer = testing::trailerBytes(2);
  ASSERT_TRUE(trailer);
  const std::string text = "<html>not a video</html>";
  // Three kinds of bad input: no bytes, HTML text, and a real trailer cut off after 20 bytes. The
  // probe may return nothing or a result without a playable stream, since PlayerItem fails the
  // item either way.
  for (const os::Data& bytes : {os::Data(), os::Data(text.begin(), text.end()),
                                os::Data(trailer->begin(), trailer->begin() + 20)}) {
    auto found = MediaProbe::probe(bytes);
    EXPECT_TRUE(!found || !found->hasPlayableStream);
  }
}

TEST(PlayerItemTest, AFileBecomesReadyWithItsDuration) {
  auto item = PlayerItem::playerItemWithURL(os::URL::fileURL(writtenTrailer("a.mkv", 12)));
  // This cannot race with the file read: the status changes in a main-queue block, and that queue
  // does not run until waitForStatus() below.
  EXPECT_EQ(item->status(), PlayerItemStatus::Unknown);
  EXPECT_TRUE(std::isnan(item->duration()));
  ASSERT_TRUE(waitForStatus(item));
  EXPECT_EQ(item->status(), PlayerItemStatus::ReadyToPlay);
  EXPECT_NEAR(item->duration(), 12, 1e-3);
  EXPECT_FALSE(item->error());
}

TEST(PlayerItemTest, FailuresAreReportedWithTheirError) {
  os::testing::HttpServer server;
  auto trailer = testing::trailerBytes(3);
  ASSERT_TRUE(trailer);
  const std::string trailerText(trailer->begin(), trailer->end());
  server.on("GET", "/trailer.mkv", [&](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, trailerText, "video/x-matroska");
  });
  server.on("GET", "/page.mkv", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse::text("no media here");
  });
  ASSERT_TRUE(server.start());
  const std::string missing = os::stringByAppendingPathComponent(
      os::foundation::FileManager::temporaryDirectory(), "missing.mkv");
  struct Case {
    os::URLPtr url;
    PlayerItemStatus status;
    const char* domain;
    std::int64_t code;
  };
  // No handler is registered for /gone.mkv, so that case rests on the server answering an unknown
  // path with a status of 400 or more. /page.mkv loads without a transfer error but carries plain
  // text, so it fails at the probe. The ready case's domain and code are placeholders that its
  // branch below does not read.
  const std::vector<Case> cases = {
      {os::URL::parse(server.url("/trailer.mkv")), PlayerItemStatus::ReadyToPlay, "", 0},
      {os::URL::fileURL(missing), PlayerItemStatus::Failed, os::kURLErrorDomain,
       os::net::kURLErrorFileDoesNotExist},
      {os::URL::parse(server.url("/gone.mkv")), PlayerItemStatus::Failed, kAVFoundationErrorDomain,
       kAVErrorServerIncorrectlyConfigured},
      {os::URL::parse(server.url("/page.mkv")), PlayerItemStatus::Failed, kAVFoundationErrorDomain,
       kAVErrorFileFormatNotRecognized},
      {nullptr, PlayerItemStatus::Failed, kAVFoundationErrorDomain, kAVErrorUnsupportedURL},
  };
  for (const Case& c : cases) {
    const std::string name = c.url ? c.url->absoluteString() : "(null)";
    int failures = 0;
    auto item = PlayerItem::playerItemWithURL(c.url);
    // Registering after the item is made loses nothing, because the failure is posted from a later
    // main-queue turn. Passing the item as the object limits the count to its own notifications.
    auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
        kPlayerItemFailedToPlayToEndTimeNotification, item.get(), nullptr,
        [&](const os::foundation::Notification&) { ++failures; });
    ASSERT_TRUE(waitForStatus(item)) << name;
    // Anything still queued runs before the count is read, so a second post would show up as 2.
    os::testing::runUntilIdle();
    EXPECT_EQ(item->status(), c.status) << name;
    if (c.status == PlayerItemStatus::Failed) {
      ASSERT_TRUE(item->error()) << name;
      EXPECT_EQ(item->error()->domain(), c.domain) << name;
      EXPECT_EQ(item->error()->code(), c.code) << name;
      EXPECT_EQ(failures, 1) << name;
    } else {
      EXPECT_NEAR(item->duration(), 3, 1e-3);
      EXPECT_EQ(failures, 0);
    }
  }
}

// A trailer host that streams without end, drips a byte at a time or sends
// a gzip bomb fails the item within the bound that stops it, and the next
// item loads. The stream and the bomb are stopped by the body limit, long
// before a whole-exchange bound of ten minutes; the drip only by the
// whole-exchange bound, made short here.
TEST(PlayerItemTest, NetworkLoadsAreBoundedAndTheNextLoadWorks) {
  auto trailer = testing::trailerBytes(3);
  ASSERT_TRUE(trailer);
  const std::string trailerText(trailer->begin(), trailer->end());
  // This is 128 MiB of zero bytes once unpacked, twice the limit. A run of one byte compresses to
  // a tiny fraction of that, so the limit trips only because it counts decoded bytes.
  const std::string bomb = os::testing::gzip(std::string(2 * PlayerItem::kMaxBytes, '\0'));
  os::testing::HttpServer server;  // stopped before the texts its handlers read go
  server.on("GET", "/trailer.mkv", [&](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, trailerText, "video/x-matroska");
  });
  server.on("GET", "/endless.mkv", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, std::string(128 << 10, 'v'), "video/x-matroska");
  });
  os::testing::HttpFault endless;
  endless.endlessBody = true;
  // 128 KiB every 5 ms reaches the 64 MiB limit after 512 chunks, about 2.6 seconds at that pace
  // and far inside the 600-second bound used for this case.
  endless.dripInterval = 0.005;
  endless.dripChunk = 128 << 10;
  server.setFault("/endless.mkv", endless);
  server.on("GET", "/bomb.mkv", [&](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, bomb, "video/x-matroska")
        .header("Content-Encoding", "gzip");
  });
  server.on("GET", "/drip.mkv", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, "v", "video/x-matroska");
  });
  os::testing::HttpFault drip;
  drip.endlessBody = true;
  // One byte every 50 ms keeps the transfer making progress, so a timeout for idle connections
  // does not end it. Only about 10 bytes arrive in the 0.5 seconds allowed, so the size limit
  // plays no part either.
  drip.dripInterval = 0.05;
  drip.dripChunk = 1;
  server.setFault("/drip.mkv", drip);
  ASSERT_TRUE(server.start());
  struct Case {
    const char* path;
    double loadTimeout;
    std::int64_t code;
  };
  const Case cases[] = {
      {"/endless.mkv", 600, os::net::kURLErrorDataLengthExceedsMaximum},
      {"/bomb.mkv", 600, os::net::kURLErrorDataLengthExceedsMaximum},
      {"/drip.mkv", 0.5, os::net::kURLErrorTimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // load() reads the setting while it builds the request, so it must be set before the item is
    // made. The follow-up trailer loads under the same bound, which in the drip case leaves it
    // half a second.
    PlayerItem::setLoadTimeout(c.loadTimeout);
    auto item = PlayerItem::playerItemWithURL(os::URL::parse(server.url(c.path)));
    ASSERT_TRUE(
        os::testing::runMainUntil([&] { return item->status() != PlayerItemStatus::Unknown; }));
    EXPECT_EQ(item->status(), PlayerItemStatus::Failed);
    ASSERT_TRUE(item->error());
    EXPECT_EQ(item->error()->domain(), os::kURLErrorDomain);
    // The code tells which bound stopped the load: a size error where the timeout is long, a
    // timeout where the body stays tiny.
    EXPECT_EQ(item->error()->code(), c.code);

    auto next = PlayerItem::playerItemWithURL(os::URL::parse(server.url("/trailer.mkv")));
    ASSERT_TRUE(waitForStatus(next));
    EXPECT_EQ(next->status(), PlayerItemStatus::ReadyToPlay);
    EXPECT_NEAR(next->duration(), 3, 1e-3);
  }
  // Zero restores the default, which also keeps the short bound of the last case from reaching
  // later tests in the same process.
  PlayerItem::setLoadTimeout(0);
  EXPECT_EQ(PlayerItem::loadTimeout(), PlayerItem::kLoadTimeout);
}

class PlayerTest : public ::testing::Test {
 protected:
  // Gives a player whose item has settled, with the main queue drained so that work queued by the
  // status change is done before the test acts. It uses EXPECT because it returns a value, so a
  // failed load is reported and the test goes on.
  PlayerPtr readyPlayer(double seconds) {
    auto player = Player::playerWithURL(os::URL::fileURL(writtenTrailer("p.mkv", seconds)));
    EXPECT_TRUE(waitForStatus(player->currentItem()));
    os::testing::runUntilIdle();
    return player;
  }
};

TEST_F(PlayerTest, TimeMovesWithTheClockWhilePlayingUpToTheDuration) {
  auto player = readyPlayer(5);
  EXPECT_EQ(player->status(), PlayerStatus::ReadyToPlay);
  os::testing::advance(1);
  EXPECT_EQ(player->currentTime(), 0);  // not playing yet
  player->play();
  os::testing::advance(1.5);
  EXPECT_NEAR(player->currentTime(), 1.5, 1e-9);
  player->pause();
  // Ten seconds pass while paused and must not be counted when playback resumes.
  os::testing::advance(10);
  EXPECT_NEAR(player->currentTime(), 1.5, 1e-9);
  // One clock second at rate 2 adds two seconds of playback, 1.5 + 2 = 3.5.
  player->setRate(2);
  os::testing::advance(1);
  EXPECT_NEAR(player->currentTime(), 3.5, 1e-9);

  int ends = 0;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      kPlayerItemDidPlayToEndTimeNotification, player->currentItem().get(), nullptr,
      [&](const os::foundation::Notification&) { ++ends; });
  // The 1.5 seconds left take 0.75 clock seconds at rate 2, so this runs well past the end and
  // checks that the time stops at 5 instead of overshooting.
  os::testing::advance(5);
  EXPECT_NEAR(player->currentTime(), 5, 1e-9);
  EXPECT_EQ(player->rate(), 0);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(ends, 1);
  player->play();
  os::testing::advance(5);
  EXPECT_NEAR(player->currentTime(), 5, 1e-9);
  EXPECT_EQ(ends, 1);
}

TEST_F(PlayerTest, PlayBeforeReadyStartsWhenTheItemIs) {
  auto player = Player::playerWithURL(os::URL::fileURL(writtenTrailer("w.mkv", 4)));
  player->play();
  // The rate records the request at once, while isPlaying() stays false until the item is ready.
  EXPECT_EQ(player->rate(), 1);
  EXPECT_FALSE(player->isPlaying());
  ASSERT_TRUE(waitForStatus(player->currentItem()));
  os::testing::runUntilIdle();
  EXPECT_TRUE(player->isPlaying());
  // Playback time counts from when playing began, not from the earlier play(), so it matches this
  // advance exactly.
  os::testing::advance(2);
  EXPECT_NEAR(player->currentTime(), 2, 1e-9);
}

TEST_F(PlayerTest, AFailedItemNeverPlays) {
  auto player = Player::playerWithURL(os::URL::fileURL("/nonexistent/trailer.mkv"));
  player->play();
  ASSERT_TRUE(waitForStatus(player->currentItem()));
  os::testing::runUntilIdle();
  EXPECT_EQ(player->status(), PlayerStatus::Failed);
  std::vector<double> seen;
  // An observer also hears playback start and stop, so an empty list shows that playing never
  // began, not merely that no interval passed.
  player->addPeriodicTimeObserverForInterval(1, nullptr, [&](double t) { seen.push_back(t); });
  os::testing::advance(5);
  EXPECT_EQ(player->currentTime(), 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(PlayerTest, ObserversHearEachIntervalAndStartAndStop) {
  // 3.5 is no multiple of the interval, so the call made at the end stands apart from the periodic
  // ones: 0 at the start, then 1, 2 and 3, then 3.5. The clock advances 10 seconds, yet nothing
  // follows the end.
  auto player = readyPlayer(3.5);
  std::vector<double> seen;
  auto token =
      player->addPeriodicTimeObserverForInterval(1, nullptr, [&](double t) { seen.push_back(t); });
  ASSERT_TRUE(token);
  player->play();
  os::testing::runUntilIdle();
  os::testing::advance(10);
  EXPECT_EQ(seen, (std::vector<double>{0, 1, 2, 3, 3.5}));

  auto second = readyPlayer(10);
  seen.clear();
  auto observer =
      second->addPeriodicTimeObserverForInterval(1, nullptr, [&](double t) { seen.push_back(t); });
  second->play();
  os::testing::advance(2.5);
  second->pause();
  // Observer calls arrive through the main queue, so it is drained before the list is compared;
  // the last entry, 2.5, comes from the pause.
  os::testing::runUntilIdle();
  EXPECT_EQ(seen, (std::vector<double>{0, 1, 2, 2.5}));
  second->removeTimeObserver(observer);
  second->play();
  // Playing on from 2.5 to 5.5 would bring a start call and the multiples 3, 4 and 5 if the
  // observer were still registered, so a count still at 4 proves the removal.
  os::testing::advance(3);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_FALSE(second->addPeriodicTimeObserverForInterval(0, nullptr, [](double) {}));
}

TEST(AudioSessionTest, KeepsTheCategoryAsked) {
  auto& session = AudioSession::sharedInstance();
  // The session is shared by the whole process, so it is reset here and again at the end to keep
  // tests independent of their order.
  session.reset();
  EXPECT_EQ(session.category(), kAudioSessionCategorySoloAmbient);
  os::ErrorPtr error;
  EXPECT_TRUE(session.setCategory(kAudioSessionCategoryPlayback, &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(session.category(), kAudioSessionCategoryPlayback);
  // An unknown category must be refused with an error and leave the earlier choice in place. The
  // error was checked to be empty above, so a value found now comes from this call.
  EXPECT_FALSE(session.setCategory("AVAudioSessionCategoryLoud", &error));
  EXPECT_TRUE(error);
  EXPECT_EQ(session.category(), kAudioSessionCategoryPlayback);
  session.reset();
}

TEST(PlayerViewControllerTest, KeepsItsSettingsOverABlackView) {
  auto controller = std::make_shared<PlayerViewController>();
  // A player without an item is enough here, since the controller only has to hand back the same
  // pointer.
  auto player = Player::playerWithPlayerItem(nullptr);
  EXPECT_EQ(player->status(), PlayerStatus::Unknown);
  controller->setPlayer(player);
  controller->setVideoGravity(kLayerVideoGravityResizeAspectFill);
  controller->setShowsPlaybackControls(false);
  EXPECT_EQ(controller->player(), player);
  EXPECT_EQ(controller->videoGravity(), kLayerVideoGravityResizeAspectFill);
  EXPECT_FALSE(controller->showsPlaybackControls());
  // The test never calls loadView() itself and relies on view() to have it built.
  EXPECT_EQ(controller->view()->backgroundColor(), os::ui::Color::blackColor());
}

}  // namespace
}  // namespace os::media

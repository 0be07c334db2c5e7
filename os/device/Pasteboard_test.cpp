/*
 * Exercises pasteboards through their public handles: text, raw data, several items, refused
 * values, persistence and damaged files. The fixture's ScopedEnvironment supplies a container and
 * a device folder, and the tests tell the two apart by throwing the container away while the
 * device folder stays. Handles made before and after a change, a removal or a switch of device
 * folder are compared, which shows that content belongs to the name and the device folder rather
 * than to the handle object.
 */
#include "os/device/Pasteboard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/foundation/Environment.h"
#include "os/foundation/TestSupport.h"

namespace os::device {
namespace {

using foundation::testsupport::ScopedEnvironment;

class PasteboardTest : public ::testing::Test {
 protected:
  // Starts the application again in a new, empty container; the device
  // folder stays.
  void reinstall() {
    // The old container goes before the path moves to Container2, so nothing found afterwards can
    // have come from container files. The process keeps running, so pasteboards held in memory are
    // not affected.
    std::filesystem::remove_all(env_.container());
    foundation::Environment::setContainerPath(env_.root() + "/Container2");
  }

  ScopedEnvironment env_;
};

TEST_F(PasteboardTest, GeneralPasteboardTextAndChangeCount) {
  auto general = Pasteboard::generalPasteboard();
  EXPECT_TRUE(general->isPersistent());
  EXPECT_FALSE(general->string().has_value());
  std::int64_t before = general->changeCount();

  general->setString("account-42");
  EXPECT_EQ(general->string(), "account-42");
  // Compared with a count read beforehand, since the starting value is not assumed to be zero; one
  // setString must count as exactly one change.
  EXPECT_EQ(general->changeCount(), before + 1);
  EXPECT_EQ(general->pasteboardTypes(), (std::vector<std::string>{kUTTypeUTF8PlainText}));
  EXPECT_EQ(general->dataForPasteboardType(kUTTypeUTF8PlainText), os::dataFromString("account-42"));

  // Another handle sees the same content; the copy survives a reinstall.
  reinstall();
  EXPECT_EQ(Pasteboard::generalPasteboard()->string(), "account-42");

  general->setStrings({"a", "b"});
  EXPECT_EQ(general->numberOfItems(), 2u);
  EXPECT_EQ(general->strings(), (std::vector<std::string>{"a", "b"}));
  general->setString(std::nullopt);
  EXPECT_EQ(general->numberOfItems(), 0u);
}

TEST_F(PasteboardTest, NamedPasteboardsAreFoundCreatedAndRemoved) {
  // Without create, an unused name answers null; the empty name is refused even with create.
  EXPECT_EQ(Pasteboard::pasteboardWithName("com.ZURAV.0", false), nullptr);
  EXPECT_EQ(Pasteboard::pasteboardWithName("", true), nullptr);

  auto slot = Pasteboard::pasteboardWithName("com.ZURAV.0", true);
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->isPersistent());
  slot->setData(os::dataFromString("archive"), "com.ZURAV");

  // With create false, a non-null handle can only be the pasteboard made above, not a fresh one.
  auto again = Pasteboard::pasteboardWithName("com.ZURAV.0", false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->dataForPasteboardType("com.ZURAV"), os::dataFromString("archive"));
  EXPECT_FALSE(again->dataForPasteboardType("other").has_value());
  // One match is enough: "x" is absent, yet the answer is true.
  EXPECT_TRUE(again->containsPasteboardTypes({"x", "com.ZURAV"}));

  Pasteboard::removePasteboardWithName("com.ZURAV.0");
  EXPECT_EQ(Pasteboard::pasteboardWithName("com.ZURAV.0", false), nullptr);
  // The old handle stays usable after the removal but no longer finds any content.
  EXPECT_FALSE(slot->dataForPasteboardType("com.ZURAV").has_value());

  auto unique1 = Pasteboard::pasteboardWithUniqueName();
  auto unique2 = Pasteboard::pasteboardWithUniqueName();
  EXPECT_NE(unique1->name(), unique2->name());
  EXPECT_NE(Pasteboard::pasteboardWithName(unique1->name(), false), nullptr);
}

TEST_F(PasteboardTest, PersistentPasteboardsSurviveANewContainerOthersStayInMemory) {
  auto kept = Pasteboard::pasteboardWithName("F_279741984", true);
  kept->setPersistent(true);
  kept->setData(os::dataFromString("packed"), "O_4986709815");
  auto transient = Pasteboard::pasteboardWithName("scratch/1", true);
  transient->setString("temp");

  // Persistent content lives in the device folder only.
  std::filesystem::path folder = env_.device() + "/Pasteboards";
  EXPECT_TRUE(std::filesystem::exists(folder / "F_279741984.plist"));
  // The slash would otherwise split the name into a folder and a file, so "scratch/1" is escaped
  // to "scratch%2F1". No such file may exist yet, because this pasteboard is not persistent.
  EXPECT_TRUE(std::filesystem::exists(folder / "scratch%2F1.plist") == false);

  reinstall();
  auto found = Pasteboard::pasteboardWithName("F_279741984", false);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->isPersistent());
  EXPECT_EQ(found->dataForPasteboardType("O_4986709815"), os::dataFromString("packed"));

  // Turning persistence off keeps the content, in memory.
  found->setPersistent(false);
  EXPECT_FALSE(std::filesystem::exists(folder / "F_279741984.plist"));
  EXPECT_EQ(found->dataForPasteboardType("O_4986709815"), os::dataFromString("packed"));
  // And back on writes it again, under an escaped file name when needed.
  transient->setPersistent(true);
  EXPECT_TRUE(std::filesystem::exists(folder / "scratch%2F1.plist"));
  EXPECT_EQ(Pasteboard::pasteboardWithName("scratch/1", false)->string(), "temp");

  // Another device folder has none of them.
  foundation::Environment::setDevicePath(env_.root() + "/OtherDevice");
  // At this point one pasteboard is in memory and the other on disk. Both must be missing, so the
  // device folder separates pasteboards in memory as well as stored ones.
  EXPECT_EQ(Pasteboard::pasteboardWithName("F_279741984", false), nullptr);
  EXPECT_EQ(Pasteboard::pasteboardWithName("scratch/1", false), nullptr);
}

TEST_F(PasteboardTest, ItemsAndValues) {
  auto board = Pasteboard::pasteboardWithName("items", true);
  board->setItems(Value::array({Value::dict({{"public.png", Value(os::Data{1, 2})}}),
                                Value::dict({{kUTTypePlainText, Value("second")}})}));
  board->addItems(Value::array({Value::dict({{"x", Value(7)}})}));
  EXPECT_EQ(board->numberOfItems(), 3u);
  // The first item holds only a PNG, so the search has to go on to the second.
  EXPECT_EQ(board->string(), "second");  // the first item with text
  EXPECT_EQ(board->valueForPasteboardType("x"), Value(7));

  // What a property list cannot hold is refused and changes nothing.
  std::int64_t count = board->changeCount();
  // Three refusals follow: an array element that is no dictionary, an explicit null and a
  // default-made Value. The change count is checked besides the item count, since a replacement of
  // equal size would show only there.
  board->setItems(Value::array({Value("not a dictionary")}));
  board->setValue(Value::null(), "y");
  board->setValue(Value(), "y");
  EXPECT_EQ(board->changeCount(), count);
  EXPECT_EQ(board->numberOfItems(), 3u);

  board->setValue(Value::dict({{"k", Value("v")}}), "com.example.dict");
  // setValue replaces the whole content, so three items become one.
  EXPECT_EQ(board->numberOfItems(), 1u);
  EXPECT_EQ(board->valueForPasteboardType("com.example.dict")["k"], Value("v"));
}

TEST_F(PasteboardTest, DamagedFileReadsAsEmpty) {
  auto board = Pasteboard::pasteboardWithName("damaged", true);
  board->setPersistent(true);
  board->setString("x");
  // Overwrites the stored file behind the handle's back, with bytes that are no property list.
  env_.write("Device/Pasteboards/damaged.plist", "garbage");
  auto again = Pasteboard::pasteboardWithName("damaged", false);
  // A damaged file still counts as an existing pasteboard: the lookup succeeds without create and
  // finds no items.
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->numberOfItems(), 0u);
  again->setString("fresh");
  // The older handle reads the new text, not the "x" it wrote itself, so handles keep no private
  // copy.
  EXPECT_EQ(board->string(), "fresh");
}

}  // namespace
}  // namespace os::device

/*
 * Checks the identifier lookup end to end, against the user defaults, pasteboards and identifier
 * store of the test environment. A typical case seeds slots or the local record, asks for the
 * identifier, then examines the answer, the error object and what was written back. The cache
 * hides storage from later calls, so seeding has to come before the first lookup, or after a call
 * that clears the cache.
 */
#include "ZURAVLib/ZURAVShareUDID.h"

#include <gtest/gtest.h>

#include "ZURAVLib/ZURAVMain.h"
#include "ZURAVLib/ZURAVTestSupport_test.h"
#include "ZURAVLib/ZURAVTypeConvert.h"
#include "os/device/Pasteboard.h"
#include "os/foundation/KeyedArchiver.h"

using os::device::Pasteboard;
using os::foundation::UserDefaults;

namespace {

// The helpers spell the stored keys out as literals instead of using the class's constants, so a
// changed constant, which would cut applications off from records already stored, fails here.
class ZURAVShareUDIDTest : public ZURAVTestBase {
 protected:
  // Writes through _setDict, so seeded slots have the same archive form as those the library
  // writes.
  static void putSlot(int index, const os::Value& record) {
    auto pb = Pasteboard::pasteboardWithName(ZURAVShareUDID::slotName(index), true);
    pb->setPersistent(true);
    ZURAVShareUDID::_setDict(record, pb);
  }
  // Tells two states apart: nil when the pasteboard does not exist, an empty dictionary when it
  // exists but cannot be read. Looking does not create it, so isNil on the result proves that a
  // slot was not claimed.
  static os::Value slot(int index) {
    auto pb = Pasteboard::pasteboardWithName(ZURAVShareUDID::slotName(index), false);
    if (!pb) return os::Value();
    return ZURAVShareUDID::_getDictFromPasteboard(pb);
  }
  static os::Value record() { return UserDefaults::standardUserDefaults()->objectForKey("ZURAV"); }
  static void setRecord(const os::Value& r) {
    UserDefaults::standardUserDefaults()->setObject(r, "ZURAV");
  }
  static os::Value other(const std::string& id, const std::string& app) {
    return os::Value::dict({{"ZURAV", id}, {"ZURAV_appUID", app}});
  }
  // Gives empty text when the store holds nothing, which lets a test show that the store was not
  // used.
  static std::string settingsIdentifier() {
    ZURAVMain store;
    store.testInit();
    return store.getZURAVFromOldKeyChain().value_or("");
  }
};

TEST_F(ZURAVShareUDIDTest, NothingAnywhereGeneratesAndStoresEverywhere) {
  os::ErrorPtr error;
  auto id = ZURAVShareUDID::valueWithError(&error);
  ASSERT_TRUE(id);
  // 24 characters is the Base64 length of 18 bytes: 18 / 3 * 4.
  EXPECT_EQ(id->size(), 24u);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "com.ZURAV");
  EXPECT_EQ(error->code(), 0);
  EXPECT_EQ(error->userInfo()["description"], os::Value("ShareUDID succesfully retrieved"));

  const os::Value r = record();
  EXPECT_EQ(r["ZURAV"], os::Value(*id));
  EXPECT_EQ(r["ZURAV_slot"], os::Value("com.ZURAV.0"));
  // The text form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(r["ZURAV_appUID"].str().size(), 36u);
  EXPECT_TRUE(r["ZURAV_createdTS"].isDate());
  // Whole records are compared, so this also fails if the slot is written before the slot name
  // enters the record.
  EXPECT_EQ(slot(0), r);
  EXPECT_TRUE(Pasteboard::pasteboardWithName("com.ZURAV.0", false)->isPersistent());
  EXPECT_TRUE(slot(1).isNil());
  EXPECT_EQ(settingsIdentifier(), *id);
  // The library never writes the top-level instance id.
  EXPECT_TRUE(UserDefaults::standardUserDefaults()->objectForKey("ZURAV_appUID").isNil());

  // The same error object is passed again, which shows that a cached answer replaces its contents.
  ZURAVShareUDID::valueWithError(&error);
  EXPECT_EQ(error->userInfo()["description"], os::Value("ShareUDID in cache from first call"));
}

// Slots 0 and 1 give A two votes against one for B, and slot 3 is the first one missing.
TEST_F(ZURAVShareUDIDTest, MajorityOfTheSlotsWinsAndTheFirstMissingSlotIsClaimed) {
  putSlot(0, other("AAAAAAAAAAAAAAAAAAAAAAAA", "app-1"));
  putSlot(1, other("AAAAAAAAAAAAAAAAAAAAAAAA", "app-2"));
  putSlot(2, other("BBBBBBBBBBBBBBBBBBBBBBBB", "app-3"));
  // Asked before value, while slot 3 is still missing; value would claim it.
  EXPECT_EQ(ZURAVShareUDID::getZURAVFromUIPasteboard(), "AAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_TRUE(slot(3).isNil());  // the vote alone claims nothing

  EXPECT_EQ(ZURAVShareUDID::value(), "AAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_EQ(record()["ZURAV"], os::Value("AAAAAAAAAAAAAAAAAAAAAAAA"));
  EXPECT_EQ(record()["ZURAV_slot"], os::Value("com.ZURAV.3"));
  EXPECT_EQ(slot(3), record());
  EXPECT_EQ(slot(2)["ZURAV"], os::Value("BBBBBBBBBBBBBBBBBBBBBBBB"));  // others untouched
  // The identifier store was not needed.
  EXPECT_EQ(settingsIdentifier(), "");
}

// Slots 2 and 5 vote B, slots 3 and 4 vote A. A reaches two votes first, at slot 4, yet B wins
// because it was met first, at slot 2.
TEST_F(ZURAVShareUDIDTest, EqualCountsGoToTheLowestSlotAndAnUnreadableSlotIsFree) {
  putSlot(2, other("BBBBBBBBBBBBBBBBBBBBBBBB", "app-2"));
  putSlot(3, other("AAAAAAAAAAAAAAAAAAAAAAAA", "app-3"));
  putSlot(4, other("AAAAAAAAAAAAAAAAAAAAAAAA", "app-4"));
  putSlot(5, other("BBBBBBBBBBBBBBBBBBBBBBBB", "app-5"));
  // Two kinds of unreadable content: slot 0 holds bytes that are not an archive, slot 1 a valid
  // archive whose root is text and not a dictionary. Both count as free and cast no vote, and the
  // lower one is claimed.
  Pasteboard::pasteboardWithName("com.ZURAV.0", true)->setPersistent(true);
  Pasteboard::pasteboardWithName("com.ZURAV.0", false)
      ->setData(os::dataFromString("not an archive"), "com.ZURAV");
  Pasteboard::pasteboardWithName("com.ZURAV.1", true)->setPersistent(true);
  Pasteboard::pasteboardWithName("com.ZURAV.1", false)
      ->setData(*os::foundation::KeyedArchiver::archivedDataWithRootObject(os::Value("text")),
                "com.ZURAV");
  EXPECT_EQ(ZURAVShareUDID::value(), "BBBBBBBBBBBBBBBBBBBBBBBB");
  // Slot 0 held nothing readable: it is taken over.
  EXPECT_EQ(record()["ZURAV_slot"], os::Value("com.ZURAV.0"));
  EXPECT_EQ(slot(0)["ZURAV"], os::Value("BBBBBBBBBBBBBBBBBBBBBBBB"));
}

// With 100 slots held, the scan reports no free slot; the record is still saved, but without a
// slot name.
TEST_F(ZURAVShareUDIDTest, AllSlotsTakenWritesNoSlot) {
  for (int n = 0; n < ZURAVShareUDID::kSlotCount; ++n) {
    putSlot(n, other("AAAAAAAAAAAAAAAAAAAAAAAA", "app-" + std::to_string(n)));
  }
  EXPECT_EQ(ZURAVShareUDID::value(), "AAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_TRUE(record().isDict());
  EXPECT_FALSE(record().contains("ZURAV_slot"));
  for (int n = 0; n < ZURAVShareUDID::kSlotCount; ++n) {
    // The application ids differ from slot to slot, so an overwritten slot would show even though
    // the identifiers are equal.
    EXPECT_EQ(slot(n)["ZURAV_appUID"], os::Value("app-" + std::to_string(n)));
  }
}

TEST_F(ZURAVShareUDIDTest, AnApplicationWritingAnotherSlotClaimsNoNewOne) {
  // Needed before the lookup: without a stored id, appUid would make up a new UUID and slot 1
  // would not be recognised as this application's.
  UserDefaults::standardUserDefaults()->setObject(os::Value("my-app"), "ZURAV_appUID");
  EXPECT_EQ(ZURAVShareUDID::appUid(), "my-app");
  putSlot(1, other("AAAAAAAAAAAAAAAAAAAAAAAA", "my-app"));
  EXPECT_EQ(ZURAVShareUDID::value(), "AAAAAAAAAAAAAAAAAAAAAAAA");
  // Slot 0 is free, but the scan found com.ZURAV.1 as the own slot, and the names differ, so
  // nothing is claimed.
  EXPECT_TRUE(slot(0).isNil());
  // The slot name enters the record when a slot is claimed; finding the own slot in the scan does
  // not add it.
  EXPECT_FALSE(record().contains("ZURAV_slot"));
  EXPECT_EQ(record()["ZURAV_appUID"], os::Value("my-app"));
}

TEST_F(ZURAVShareUDIDTest, TheLocalRecordAnswersUnchecked) {
  // 40 characters, unlike the 24 of a generated identifier, so the two cannot be confused further
  // down.
  setRecord(os::Value::dict({{"ZURAV", std::string(40, 'a')}}));
  os::ErrorPtr error;
  EXPECT_EQ(ZURAVShareUDID::valueWithError(&error), std::string(40, 'a'));
  EXPECT_EQ(error, nullptr);  // straight from the record: no error object
  // Slot 0 would have been claimed had the lookup gone on to the scan.
  EXPECT_TRUE(slot(0).isNil());
  EXPECT_EQ(ZURAVShareUDID::getZURAVFromNSUserDefaults(), std::string(40, 'a'));
  // On the first zurav of the process it is thrown away.
  ZURAVDevice::resetProcessStateForTesting();
  const std::string id = ZURAVDevice::zurav();
  EXPECT_EQ(id.size(), 24u);
  EXPECT_EQ(record()["ZURAV"], os::Value(id));
  EXPECT_EQ(settingsIdentifier(), id);
}

TEST_F(ZURAVShareUDIDTest, OptedOutRecordWithoutIdentifier) {
  const os::Date when = os::Date::now();
  // Holds the date and no identifier: the missing identifier lets the lookup pass the record, and
  // the date then selects the opted-out answer.
  setRecord(os::Value::dict({{"ZURAV_optOutTS", os::Value(when)}}));
  os::ErrorPtr error;
  EXPECT_EQ(ZURAVShareUDID::valueWithError(&error), std::string(40, '0'));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 1);
  // rfind at position 0 is a starts-with test. The instance id and the date vary from run to run,
  // so the fixed text around them is checked instead.
  EXPECT_EQ(error->userInfo()["description"].str().rfind("Application with unique id ", 0), 0u);
  EXPECT_NE(error->userInfo()["description"].str().find(" is opted-out from ShareUDID as of "),
            std::string::npos);
  // The record had no identifier, so the slot it claimed got none.
  EXPECT_EQ(record()["ZURAV_slot"], os::Value("com.ZURAV.0"));
  EXPECT_TRUE(slot(0).isDict());
  EXPECT_FALSE(slot(0).contains("ZURAV"));

  // zurav's first-call check throws the 40 "0" away with the record.
  ZURAVDevice::resetProcessStateForTesting();
  const std::string id = ZURAVDevice::zurav();
  EXPECT_EQ(id.size(), 24u);
  // The zeros are cut to 24 because the size has just been checked; 40 of them would differ by
  // length alone.
  EXPECT_NE(id, std::string(24, '0'));
  EXPECT_FALSE(record().contains("ZURAV_optOutTS"));
}

// setOptOut clears the cache, so both later calls read the record again, and its identifier ends
// the lookup before the opt-out date is looked at.
TEST_F(ZURAVShareUDIDTest, OptOutKeepsAnsweringTheRecordsIdentifier) {
  auto id = ZURAVShareUDID::value();
  ZURAVShareUDID::setOptOut(true);
  EXPECT_TRUE(record()["ZURAV_optOutTS"].isDate());
  EXPECT_EQ(ZURAVShareUDID::value(), id);
  ZURAVShareUDID::setOptOut(false);
  EXPECT_FALSE(record().contains("ZURAV_optOutTS"));
  EXPECT_EQ(ZURAVShareUDID::value(), id);
}

TEST_F(ZURAVShareUDIDTest, ResetRemovesSlotsAndRecordButLegacyStoresBringTheIdentifierBack) {
  // 18 bytes, packed behind a 4-byte model hash of 0 and encrypted. The expected answer further
  // down is the Base64 of these 18 bytes alone, without the hash.
  const os::Data legacy(18, 0x42);
  UserDefaults::standardUserDefaults()->setObject(os::Value(packWithModelHash(legacy, 0)),
                                                  ZURAVMain::kOldDefaultsKey);
  // Belongs to another application, to show that a reset clears foreign slots too. It also holds a
  // different identifier, which would win the vote if it survived.
  putSlot(5, other("AAAAAAAAAAAAAAAAAAAAAAAA", "someone"));
  UserDefaults::standardUserDefaults()->setObject(os::Value("x"), "ZURAV_appUID");
  ZURAVShareUDID::reset();
  EXPECT_TRUE(slot(5).isNil());
  EXPECT_TRUE(record().isNil());
  EXPECT_TRUE(UserDefaults::standardUserDefaults()->objectForKey("ZURAV_appUID").isNil());
  EXPECT_EQ(ZURAVShareUDID::value(), ZURAVTypeConvert::NSData2Base64(legacy));

  // A generated identifier does not survive a reset: it lived in the
  // settings store, which the reset empties.
  UserDefaults::standardUserDefaults()->removeObjectForKey(ZURAVMain::kOldDefaultsKey);
  // With the legacy entry gone, this reset also clears the record, cache and slot left by the
  // previous answer, so the next value has to generate. Otherwise fresh would be the legacy
  // identifier.
  ZURAVShareUDID::reset();
  auto fresh = ZURAVShareUDID::value();
  ZURAVShareUDID::reset();
  EXPECT_NE(ZURAVShareUDID::value(), fresh);
}

TEST_F(ZURAVShareUDIDTest, FreshShareUDIDForm) {
  const std::string u = ZURAVShareUDID::_generateFreshShareUDID();
  EXPECT_EQ(u.size(), 40u);
  // npos means that no character outside the lower-case hex digits was found.
  EXPECT_EQ(u.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(u, ZURAVShareUDID::_generateFreshShareUDID());
  // 99 is the highest index in use, as kSlotCount is 100 and numbering starts at 0.
  EXPECT_EQ(ZURAVShareUDID::slotName(99), "com.ZURAV.99");
  // A null pasteboard gives an empty dictionary and not nil, so callers can look up keys without a
  // check.
  EXPECT_EQ(ZURAVShareUDID::_getDictFromPasteboard(nullptr), os::Value::dict());
}

}  // namespace

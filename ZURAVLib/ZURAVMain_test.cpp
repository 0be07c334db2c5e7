/*
 * Checks which of three stores ZURAVMain answers from, what it writes while doing so, the bytes of
 * a generated identifier, and the hash, Base64 and HMAC helpers it builds on. The fixture plants
 * packed identifiers directly in user defaults, the settings store and the pasteboard; a new
 * ZURAVMain then looks one up, and the answer and the stores are compared with what was planted.
 * The order matters: the found text is cached for the process, so anything planted after a lookup
 * goes unseen until the cache is forgotten.
 */
#include "ZURAVLib/ZURAVMain.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ZURAVLib/ZURAVBaseUtils.h"
#include "ZURAVLib/ZURAVStringUtils.h"
#include "ZURAVLib/ZURAVTestSupport_test.h"
#include "ZURAVLib/ZURAVTypeConvert.h"
#include "os/crypto/Base64.h"
#include "os/device/DeviceProfile.h"
#include "os/device/Pasteboard.h"

using os::device::Pasteboard;
using os::foundation::UserDefaults;

namespace {

class ZURAVMainTest : public ZURAVTestBase {
 protected:
  // One test replaces the process-wide device profile; putting it back here keeps later tests
  // packing under the usual model hash.
  void TearDown() override {
    os::device::DeviceProfile::reset();
    ZURAVTestBase::TearDown();
  }

  static std::string textOf(const os::Data& identifier) {
    return ZURAVTypeConvert::NSData2Base64(identifier).value();
  }
  static std::int32_t thisModel() { return ZURAVHelper::modelHash(); }

  void putOldDefaults(const os::Data& packed) {
    UserDefaults::standardUserDefaults()->setObject(os::Value(packed), ZURAVMain::kOldDefaultsKey);
  }
  // Only commit() reaches the keychain and the file, so without it the ZURAVMain under test, which
  // opens a store object of its own, would not see the value.
  void putSettings(const os::Data& packed) {
    auto conf = ZURAVPersistentConf::initWithIdentifier(ZURAVMain::kConfIdentifier);
    conf->setObject(os::Value(packed), ZURAVMain::kConfKey);
    conf->commit();
  }
  void putOldPasteboard(const os::Data& packed) {
    auto pb = Pasteboard::pasteboardWithName(ZURAVMain::kOldPasteboardName, true);
    pb->setPersistent(true);
    pb->setData(packed, ZURAVMain::kOldPasteboardType);
  }
  // Opens another store object, so the answer is what was committed and not the in-memory
  // dictionary of the object under test.
  os::Value settingsC() {
    return ZURAVPersistentConf::initWithIdentifier(ZURAVMain::kConfIdentifier)
        ->objectForKey(ZURAVMain::kConfKey);
  }
};

// What each store holds for one row of the table.
enum class Held { Nothing, Valid, Undecryptable, OtherModel, ZeroModel };

// Each row plants up to three identifiers and names the one expected back. In "pasteboard when
// both others fail", defaults hold 32 bytes of 0x5a and settings a form for another model, so the
// third identifier is the answer and its packed form must then stand in the settings store.
TEST_F(ZURAVMainTest, StoresAreReadInOrderAndOnlyThePasteboardIsRepaired) {
  struct Row {
    const char* name;
    Held oldDefaults, settings, oldPasteboard;
    int winner;  // 1, 2, 3: that store's identifier; 0: a new one
    bool settingsRepaired;
  };
  const std::vector<Row> rows = {
      {"defaults wins over settings", Held::Valid, Held::Valid, Held::Valid, 1, false},
      {"settings when defaults undecryptable", Held::Undecryptable, Held::Valid, Held::Valid, 2,
       false},
      {"settings when defaults of another model", Held::OtherModel, Held::Valid, Held::Nothing, 2,
       false},
      {"model hash 0 is taken anywhere", Held::ZeroModel, Held::Valid, Held::Nothing, 1, false},
      {"pasteboard when both others fail", Held::Undecryptable, Held::OtherModel, Held::Valid, 3,
       true},
      {"pasteboard of model hash 0", Held::Nothing, Held::Nothing, Held::ZeroModel, 3, true},
      {"nothing valid: generated", Held::OtherModel, Held::Undecryptable, Held::OtherModel, 0,
       false},
      {"nothing at all: generated", Held::Nothing, Held::Nothing, Held::Nothing, 0, false},
  };
  // Numbers the device folders. A new container alone would not separate the rows, because the
  // keychain item lives in the device folder and would carry the previous row's settings over.
  int round = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row on a device and container of its own.
    os::foundation::Environment::setDevicePath(env_.root() + "/Device-" + std::to_string(++round));
    newContainer();

    std::vector<os::Data> ids = {identifier(1), identifier(2), identifier(3)};
    auto packedFor = [&](Held held, const os::Data& id) -> std::optional<os::Data> {
      switch (held) {
        case Held::Nothing:
          return std::nullopt;
        case Held::Valid:
          return packWithModelHash(id, thisModel());
        case Held::Undecryptable:
          // As long as a real packed form, so the size alone does not give it away; it fails on
          // its content.
          return os::Data(32, 0x5a);
        case Held::OtherModel:
          // Decrypts like a valid form and differs just in the model hash, which no longer equals
          // this device's.
          return packWithModelHash(id, thisModel() + 1);
        case Held::ZeroModel:
          return packWithModelHash(id, 0);
      }
      return std::nullopt;
    };
    auto d = packedFor(row.oldDefaults, ids[0]);
    auto s = packedFor(row.settings, ids[1]);
    auto p = packedFor(row.oldPasteboard, ids[2]);
    if (d) putOldDefaults(*d);
    if (s) putSettings(*s);
    if (p) putOldPasteboard(*p);

    ZURAVMain store;
    auto value = store.value();
    ASSERT_TRUE(value);
    if (row.winner > 0) {
      EXPECT_EQ(*value, textOf(ids[static_cast<std::size_t>(row.winner - 1)]));
    } else {
      for (const auto& id : ids) EXPECT_NE(*value, textOf(id));
    }
    // Legacy stores are never written; the settings store only on
    // generation or the pasteboard repair.
    EXPECT_EQ(UserDefaults::standardUserDefaults()->objectForKey(ZURAVMain::kOldDefaultsKey),
              d ? os::Value(*d) : os::Value());
    auto pb = Pasteboard::pasteboardWithName(ZURAVMain::kOldPasteboardName, false);
    ASSERT_TRUE(pb);  // created by the lookup in any case
    EXPECT_TRUE(pb->isPersistent());
    EXPECT_EQ(pb->dataForPasteboardType(ZURAVMain::kOldPasteboardType), p);
    if (row.settingsRepaired) {
      EXPECT_EQ(settingsC(), os::Value(*p));
    } else if (row.winner == 0) {
      ASSERT_TRUE(settingsC().isData());
      // One of these rows planted undecryptable bytes in the settings; a generated identifier
      // replaces them.
      EXPECT_NE(settingsC(), s ? os::Value(*s) : os::Value());
      EXPECT_EQ(ZURAVHelper().dePack(settingsC().data()), os::crypto::base64Decode(*value).value());
    } else {
      EXPECT_EQ(settingsC(), s ? os::Value(*s) : os::Value());
    }
  }
}

TEST_F(ZURAVMainTest, AFreshIdentifierAndItsPackedForm) {
  ZURAVMain store;
  auto text = store.value();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 24u);
  EXPECT_EQ(text->find('='), std::string::npos);
  auto bytes = os::crypto::base64Decode(*text);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 18u);
  EXPECT_EQ((*bytes)[8], 0x03);
  EXPECT_EQ((*bytes)[9], 0x00);
  // Bytes 0..3: the creation time, from the dispatch clock.
  const auto t = static_cast<std::uint32_t>(os::Date::now().timeIntervalSince1970);
  EXPECT_EQ(os::Data(bytes->begin(), bytes->begin() + 4), ZURAVIntUtils::bytes(t));
  // Bytes 14..17: the check field over bytes 0..13.
  const os::Data head(bytes->begin(), bytes->begin() + 14);
  // hashCode is signed; the cast keeps its 32 bits, so -61 would be written as FF FF FF C3.
  const auto check = static_cast<std::uint32_t>(
      ZURAVStringUtils::hashCode(ZURAVBaseUtils::hmacBase64Value(head, ZURAVMain::kIdentifierKey)));
  EXPECT_EQ(os::Data(bytes->begin() + 14, bytes->end()), ZURAVIntUtils::bytes(check));

  const os::Value c = settingsC();
  ASSERT_TRUE(c.isData());
  // The 18 identifier bytes and a 4-byte model hash make 22, which AES rounds up to two 16-byte
  // blocks.
  EXPECT_EQ(c.data().size(), 32u);
  EXPECT_EQ(ZURAVHelper().dePack(c.data()), *bytes);
  EXPECT_EQ(store.NSData2Str(c.data()), *text);
  // In spite of its name this reads the settings store, where value() has just saved the new
  // identifier.
  EXPECT_EQ(store.getZURAVFromOldKeyChain(), *text);
  EXPECT_EQ(store.getZURAVFromOldNSUserDefaults(), std::nullopt);

  // Cached for the process: another object answers the same, even after the
  // store changed underneath.
  putSettings(packWithModelHash(identifier(9), thisModel()));
  EXPECT_EQ(ZURAVMain().value(), text);
  // removeZurav forgets it: the settings store lost "c", so a new one comes.
  ZURAVMain remover;
  // removeZurav() works on the settings store, and this object has made no lookup that would have
  // opened it.
  remover.preInit();
  remover.removeZurav();
  EXPECT_TRUE(settingsC().isNil());
  auto next = ZURAVMain().value();
  ASSERT_TRUE(next);
  EXPECT_NE(*next, *text);
}

TEST_F(ZURAVMainTest, TextsOfTheStoresAndThePlaceholders) {
  ZURAVMain store;
  EXPECT_EQ(store.getZURAVFromOldUIPasteboard(), std::nullopt);
  putOldPasteboard(os::Data(32, 1));
  EXPECT_EQ(store.getZURAVFromOldUIPasteboard(), "eeeeeeeeee");
  putOldDefaults(packWithModelHash(identifier(7), 0));
  EXPECT_EQ(store.getZURAVFromOldNSUserDefaults(), textOf(identifier(7)));
  EXPECT_EQ(store.NSData2Str(os::Data(5, 1)), "dddddddddddddddddddddddd");
  EXPECT_EQ(store.NSData2Str(packWithModelHash(identifier(7), thisModel() ^ 1)),
            "dddddddddddddddddddddddd");
  EXPECT_FALSE(store.isZuravValid(std::nullopt));
  EXPECT_TRUE(store.isZuravValid(packWithModelHash(identifier(7), thisModel())));
}

TEST_F(ZURAVMainTest, AnotherModelRefusesWhatThisOnePacked) {
  ZURAVHelper helper;
  auto packed = helper.pack(identifier(4));
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->size(), 32u);
  EXPECT_EQ(helper.dePack(*packed), identifier(4));
  auto profile = os::device::DeviceProfile::current();
  profile.model = "iPad8,1";
  os::device::DeviceProfile::setCurrent(profile);
  // The same helper accepted these bytes a moment ago, so the model is read at each unpacking and
  // not kept from construction.
  EXPECT_EQ(helper.dePack(*packed), std::nullopt);
  EXPECT_EQ(helper.dePack(packWithModelHash(identifier(4), 0)), identifier(4));
  // Plain text of another length than 22 bytes is refused.
  auto shortPlain = ZURAVAES::AES256EncryptWithKey(os::Data(21, 0), helper.mAESKey());
  // 21 bytes fill the same two blocks as 22, so the refusal has to come from the length after
  // decryption.
  EXPECT_EQ(helper.dePack(*shortPlain), std::nullopt);
}

TEST_F(ZURAVMainTest, ConcurrentFirstLookupsMakeOneIdentifier) {
  // Sized before the threads start: each writes an element of its own, so no reallocation or lock
  // comes into play.
  std::vector<std::optional<std::string>> answers(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&answers, i] { answers[i] = ZURAVMain().value(); });
  }
  for (auto& t : threads) t.join();
  for (const auto& a : answers) {
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, *answers[0]);
  }
}

TEST(ZURAVStringUtilsTest, HashCode) {
  // Each step is h * 31 + c: 97, then 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354.
  EXPECT_EQ(ZURAVStringUtils::hashCode("abc"), 96354);
  EXPECT_EQ(ZURAVStringUtils::hashCode(""), 0);
  EXPECT_EQ(ZURAVStringUtils::hashCode("a"), 97);
  // Wraps at 32 bits.
  EXPECT_EQ(ZURAVStringUtils::hashCode("iPhone10,3"), 1814780907);
  EXPECT_EQ(ZURAVStringUtils::hashCode("zzzzzzzzzz"), -1580979136);
  // Bytes count as signed: "é" is C3 A9 in UTF-8 but one UTF-16 unit, so
  // only the first byte (-61) is taken.
  EXPECT_EQ(ZURAVStringUtils::hashCode("\xc3\xa9"), -61);
  EXPECT_TRUE(ZURAVStringUtils::isEmpty(std::nullopt));
  EXPECT_TRUE(ZURAVStringUtils::isEmpty(std::string()));
  EXPECT_FALSE(ZURAVStringUtils::isEmpty(std::string("x")));
}

TEST(ZURAVTypeConvertTest, Base64LinesOf64) {
  // 48 bytes give exactly 64 characters: a full line, and still no break, as a break comes only
  // before further text.
  EXPECT_EQ(ZURAVTypeConvert::NSData2Base64(os::Data(48, 0xff)), std::string(64, '/'));
  auto text = ZURAVTypeConvert::NSData2Base64(os::Data(49, 0xff));
  ASSERT_TRUE(text);
  // The 49th byte starts a second line: FF splits into 63 and 48, which are '/' and 'w', then two
  // pads.
  EXPECT_EQ(*text, std::string(64, '/') + "\r\n/w==");
  EXPECT_EQ(ZURAVTypeConvert::NSData2Base64(os::Data()), std::nullopt);
  EXPECT_EQ(ZURAVTypeConvert::NSData2Base64(std::nullopt), std::nullopt);
  std::size_t length = 0;
  EXPECT_EQ(ZURAVTypeConvert::newBase64Encode("ab", 2, false, &length), "YWI=");
  EXPECT_EQ(length, 4u);
  // 96 bytes: two full lines, one break between them, none at the end.
  EXPECT_EQ(ZURAVTypeConvert::NSData2Base64(os::Data(96, 0))->size(), 130u);
}

TEST(ZURAVBaseUtilsTest, FormsOfTheRandomAndHMACTexts) {
  const std::string id = ZURAVBaseUtils::uniqueID();
  EXPECT_EQ(id.size(), 24u);
  EXPECT_EQ(id.substr(22), "==");
  const std::string mac = ZURAVBaseUtils::hmacBase64Value(os::dataFromString("data"), "key");
  // SHA-1 gives 20 bytes, hence 28 characters with one pad.
  EXPECT_EQ(mac.size(), 28u);
  EXPECT_EQ(mac.back(), '=');
  // The key ends at its first zero byte.
  EXPECT_EQ(
      ZURAVBaseUtils::hmacBase64Value(os::dataFromString("data"), std::string_view("key\0more", 8)),
      mac);
  // No fixture sets the profile here, so this relies on the default one being in place, which
  // TearDown above restores.
  EXPECT_EQ(ZURAVBaseUtils::platform(), "iPhone10,3");
  EXPECT_EQ(ZURAVIntUtils::positive(-5), 5u);
  EXPECT_EQ(ZURAVIntUtils::positive(INT32_MIN), 2147483648u);
  EXPECT_EQ(ZURAVIntUtils::bytes(0x01020304), (os::Data{1, 2, 3, 4}));
}

}  // namespace

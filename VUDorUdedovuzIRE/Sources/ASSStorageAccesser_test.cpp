// The security SDK's primitives and store: AES with the storage key, the
// keychain facade (replace in one step), the utilities, the stored items and
// settings, and the two items written outside this application.
#include "VUDorUdedovuzIRE/Sources/ASSStorageAccesser.h"

#include <gtest/gtest.h>

#include "VUDorUdedovuzIRE/Sources/ASSApplistModel.h"
#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/ASSJsonWrapper.h"
#include "VUDorUdedovuzIRE/Sources/ASSSecurityBase64Codec.h"
#include "VUDorUdedovuzIRE/Sources/ASSSettingAccesser.h"
#include "VUDorUdedovuzIRE/Sources/ASSSettingModel.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRAES.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRFileOp.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRKCStoreQuery.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"
#include "os/crypto/Cipher.h"
#include "os/crypto/Digest.h"
#include "os/foundation/FileManager.h"
#include "os/security/SecItem.h"

namespace {

using os::Value;

// The query names the class alone, with no service or account, so the shared item goes together
// with the SDK's own ones.
void clearKeychain() {
  using namespace os::security;
  SecItemDelete(Value::dict({{kSecClass, kSecClassGenericPassword}}));
}

// An item as the outside security component writes it: web-safe Base64 of
// AES data of JSON text, with the chosen key.
std::string outsideItem(const Value& object) {
  // The stages run in the reverse order of decodeOutsideItem. The optionals are dereferenced
  // unchecked, so the object has to be one that converts to JSON.
  auto json = ASSJsonWrapper::convertToJsonDataWithDictionary(object);
  auto encrypted = aesEncryptWithKeyString(json, kVadUzuRStorageKey);
  return *ASSSecurityBase64Codec::stringByWebSafeEncodingData(*encrypted, true);
}

// Every test starts with an empty keychain, cleared settings and no private store file. The
// settings are process-wide and would otherwise carry over from one test to the next; the file has
// to go because getRandomizedID prefers it to a generated identifier.
class SecurityStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearKeychain();
    ASSSettingModel::clearSetting();
    ASSApplistModel::clearSetting();
    ASSCommon::resetForTesting();
    os::foundation::FileManager::defaultManager().removeItemAtPath(
        VadUzuRFileOp::getDocumentsPath() + "/" + ASSStorageAccesser::kPrivateStoreFile);
  }
  void TearDown() override { clearKeychain(); }
};

TEST(SecurityAESTest, SizesKeyAndFailures) {
  const os::Data sixteen(16, 'a');
  auto encrypted = aesEncryptWithKeyString(sixteen, kVadUzuRStorageKey);
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(encrypted->size(), 32u);  // a full padding block
  // Empty data encrypts to empty data, without a padding block. That is a success, unlike missing
  // data or an empty key, which give no result.
  EXPECT_EQ(aesEncryptWithKeyString(os::Data(), kVadUzuRStorageKey), os::Data());
  EXPECT_FALSE(aesEncryptWithKeyString(std::nullopt, kVadUzuRStorageKey));
  EXPECT_FALSE(aesEncryptWithKeyString(sixteen, ""));
  EXPECT_EQ(aesDecryptWithKeyString(encrypted, kVadUzuRStorageKey), sixteen);
  // The key is the first 16 bytes of the text; CBC with a zero IV.
  auto direct = os::crypto::aesCBCEncrypt(os::dataFromString("Tk8(Wm2]b!xQe7&L"), {}, sixteen);
  EXPECT_EQ(direct.value(), *encrypted);
  // CBC: a byte changed in the first block changes the same byte of the
  // second (padding) block's plain text. A last byte of 0x4a is no padding:
  // the decryption fails instead of giving bytes. A last byte of 0x01 is
  // padding that happens to pass: the wrong 31 bytes come back.
  const struct {
    // Position in the encrypted bytes: 14 and 15 are the last two of the first block and act on
    // the last two padding bytes of the second.
    std::size_t at;
    // Value XORed into that byte. Each padding byte is 0x10, the count of 16, so a flip of 0x10 ^
    // 0x4a makes the decrypted byte come out as 0x4a.
    std::uint8_t flip;
    std::optional<std::size_t> length;  // nullopt: fails
  } damages[] = {
      {15, 0x10 ^ 0x4a, std::nullopt},
      {15, 0x10 ^ 0x00, std::nullopt},  // a zero pad length
      {14, 0x10 ^ 0x11, std::nullopt},  // a pad byte that disagrees with the length
      {15, 0x10 ^ 0x01, 31},
  };
  for (const auto& d : damages) {
    // Damage is done to a fresh copy, so the rows do not add up.
    os::Data damaged = *encrypted;
    damaged[d.at] ^= d.flip;
    auto wrong = aesDecryptWithKeyString(damaged, kVadUzuRStorageKey);
    ASSERT_EQ(wrong.has_value(), d.length.has_value()) << d.at << " " << int(d.flip);
    if (wrong) {
      // The 32 decrypted bytes lose one byte of padding, which leaves 31. The first 16 of them are
      // scrambled as well, since the changed byte belongs to their own encrypted block.
      EXPECT_EQ(wrong->size(), *d.length);
      EXPECT_NE(*wrong, sixteen);
    }
  }
}

TEST(SecurityUtilsTest, BlankDictionaryAndSortedText) {
  struct {
    // Blank means absent, empty or made of spaces alone; a tab or a line break makes a text count
    // as filled.
    std::optional<std::string> text;
    bool blank;
  } blanks[] = {{std::nullopt, true}, {"", true},    {" ", true},  {"   ", true},
                {" a", false},        {"\t", false}, {"\n", false}};
  for (const auto& c : blanks)
    EXPECT_EQ(ASSCommonUtils::isBlankString(c.text), c.blank) << c.text.value_or("(absent)");

  const Value dict = Value::dict({{"n", 5}, {"s", "x"}});
  // A value of the wrong type gives the default, just as a container that is not a dictionary
  // does. The collector relies on this for its task arguments.
  EXPECT_EQ(ASSCommonUtils::getValueFromDictionary(dict, "n", std::string("d")), "d");
  EXPECT_EQ(ASSCommonUtils::getValueFromDictionary(dict, "s", std::string("d")), "x");
  EXPECT_EQ(ASSCommonUtils::getValueFromDictionary(Value(), "s", std::string("d")), "d");

  EXPECT_EQ(ASSCommonUtils::stringFromSortedDictionary(Value::dict({{"b", "2"}, {"A", "1"}})),
            "A=1&b=2&");
  // Keys are compared character by character, not by number: "ID10" comes before "ID2" because '1'
  // sorts before '2'. Each pair ends in "&", the last one included. The static-info hash is built
  // on this text, so a change of order or separator would change every hash.
  EXPECT_EQ(ASSCommonUtils::stringFromSortedDictionary(
                Value::dict({{"ID2", "c"}, {"IA1", "a"}, {"ID10", "b"}})),
            "IA1=a&ID10=b&ID2=c&");
  EXPECT_EQ(ASSCommonUtils::stringFromSortedDictionary(Value::dict({})), "");

  EXPECT_EQ(ASSCommonUtils::md5FromString(""), "d41d8cd98f00b204e9800998ecf8427e");
  // A missing text has no digest, while the empty text has one.
  EXPECT_FALSE(ASSCommonUtils::md5FromString(std::nullopt));
  EXPECT_EQ(ASSCommonUtils::sha1FromString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The explicit length 7 keeps the zero byte and "def" inside the string. The digest stops at the
  // zero byte all the same, so both sides are the digest of "abc".
  EXPECT_EQ(ASSCommonUtils::sha1FromString(std::string("abc\0def", 7)),
            ASSCommonUtils::sha1FromString("abc"));
}

TEST(SecurityUtilsTest, EncodingsAndJson) {
  // Empty input gives no result here, not an empty encoding, and gzip treats missing input alike.
  EXPECT_FALSE(ASSCommonUtils::encodeBase64Data(os::Data()));
  EXPECT_FALSE(ASSCommonUtils::gzipData(os::Data()));
  EXPECT_FALSE(ASSCommonUtils::gzipData(std::nullopt));
  // A body larger than the first buffer: the member inflates back whole.
  std::string big;
  // 7919 leaves 15 when divided by 26, so the letters move on by 15 places each time and pass
  // through the whole alphabet before they repeat. The largest product is about 317 million, which
  // fits an int.
  for (int i = 0; i < 40000; ++i) big += static_cast<char>('a' + (i * 7919) % 26);
  auto payload = ASSCommonUtils::gzipAndBase64String(big);
  ASSERT_TRUE(payload);
  // The payload uses the web-safe alphabet, in which '+' and '/' do not occur.
  EXPECT_EQ(payload->find_first_of("+/"), std::string::npos);
  auto raw = ASSSecurityBase64Codec::webSafeDecodeString(*payload);
  ASSERT_TRUE(raw);
  // Guards the indexed reads that follow. Bytes 0 to 3 are the literal text "gzip" put before the
  // data; bytes 4 and 5 are the two bytes with which a gzip stream begins.
  ASSERT_GT(raw->size(), 6u);
  EXPECT_EQ(std::string(raw->begin(), raw->begin() + 4), "gzip");
  EXPECT_EQ((*raw)[4], 0x1f);
  EXPECT_EQ((*raw)[5], 0x8b);

  // An array parses and comes back as an array in spite of the function's name, so callers have to
  // test for a dictionary themselves. Broken or missing text gives nil.
  EXPECT_TRUE(ASSJsonWrapper::convertoDictionaryWithJsonString("[1]").isArray());
  EXPECT_TRUE(ASSJsonWrapper::convertoDictionaryWithJsonString("{bad").isNil());
  EXPECT_TRUE(ASSJsonWrapper::convertoDictionaryWithJsonString(std::nullopt).isNil());
  EXPECT_EQ(ASSJsonWrapper::convertToJsonStringWithDictionary(Value::dict({{"a", "b"}})),
            "{\"a\":\"b\"}");
  // A bare text is not accepted as the top level of a JSON document.
  EXPECT_FALSE(ASSJsonWrapper::convertToJsonStringWithDictionary(Value("text")));

  // Stored text: round trip, and nothing for an empty plain text.
  auto sealed = ASSCommonUtils::encryptWithAESandBASE64("hello");
  EXPECT_EQ(ASSCommonUtils::decryptStringWithBASE64andAES(sealed), "hello");
  EXPECT_FALSE(
      ASSCommonUtils::decryptStringWithBASE64andAES(ASSCommonUtils::encryptWithAESandBASE64("")));
  // Text that is not Base64 gives no result instead of an error to handle.
  EXPECT_FALSE(ASSCommonUtils::decryptStringWithBASE64andAES("%%%"));
}

TEST_F(SecurityStoreTest, KeychainFacadeReplacesAndReports) {
  // The result is the length of the stored text, 5 and then 6. The second call replaces the item
  // of the same account, so loading gives "second".
  EXPECT_EQ(VadUzuRLocalStorage::saveStringToKeychain("acct", "first"), 5u);
  EXPECT_EQ(VadUzuRLocalStorage::saveStringToKeychain("acct", "second"), 6u);
  EXPECT_EQ(VadUzuRLocalStorage::loadStringFromKeychain("acct"), "second");
  // An empty text stores nothing and leaves the item alone.
  EXPECT_EQ(VadUzuRLocalStorage::saveStringToKeychain("acct", ""), 0u);
  EXPECT_EQ(VadUzuRLocalStorage::loadStringFromKeychain("acct"), "second");

  os::ErrorPtr error;
  EXPECT_FALSE(VadUzuRLocalStorage::loadStringFromKeychain("missing", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "com.vedize.vaduzur.kcstore");
  // -25300 is errSecItemNotFound of the Security framework, passed on unchanged as the code.
  EXPECT_EQ(error->code(), -25300);

  VadUzuRKCStoreQuery noAccount;
  noAccount.service = "s";
  noAccount.setPassword("x");
  error = nullptr;
  // A query without an account is refused with -1001, a code that errorKey names as bad arguments.
  EXPECT_FALSE(noAccount.save(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -1001);
  EXPECT_STREQ(VadUzuRKCStoreQuery::errorKey(-1001), "KCStoreErrorBadArguments");
  // A status without a name of its own gets a general key. Status 0 means success, so no error
  // object is made for it.
  EXPECT_STREQ(VadUzuRKCStoreQuery::errorKey(-12345), "errSecDefault");
  EXPECT_FALSE(VadUzuRKCStoreQuery::errorWithCode(0));

  // An item whose data is empty reads as absent.
  VadUzuRKCStoreQuery empty;
  // The item is written through a query because saveStringToKeychain stores nothing for an empty
  // text. It uses the service that the facade reads from, or the final check would pass for the
  // wrong reason.
  empty.service = VadUzuRLocalStorage::kService;
  empty.account = "empty";
  empty.passwordData = os::Data();
  EXPECT_TRUE(empty.save());
  EXPECT_FALSE(VadUzuRLocalStorage::loadStringFromKeychain("empty"));
}

TEST_F(SecurityStoreTest, FilePaths) {
  // The slash that begins the middle part is not doubled, and absent parts are left out without a
  // trailing slash.
  EXPECT_EQ(VadUzuRFileOp::getFullPathWithFolderPath("/lib", "/errorlog", "a.log"),
            "/lib/errorlog/a.log");
  EXPECT_EQ(VadUzuRFileOp::getFullPathWithFolderPath("/lib", std::nullopt, std::nullopt), "/lib");
  // Removing a file that does not exist counts as success, while saving empty data counts as
  // failure.
  EXPECT_TRUE(VadUzuRLocalStorage::removeFile("nothing.log", 1, "/errorlog"));
  EXPECT_FALSE(VadUzuRLocalStorage::saveDataToFile("x.log", os::Data(), 1, "/errorlog"));
  EXPECT_TRUE(VadUzuRLocalStorage::saveDataToFile("x.log", os::dataFromString("hi"), 1, "/t"));
  // Size and content are read back with the same name, directory number and folder as the save;
  // all three together select the file.
  EXPECT_EQ(VadUzuRLocalStorage::getFileSize("x.log", 1, "/t"), 2u);
  EXPECT_EQ(VadUzuRLocalStorage::loadDataFromFile("x.log", 1, "/t"), os::dataFromString("hi"));
}

TEST_F(SecurityStoreTest, DeviceRecordRoundTripAndNonJson) {
  // No item gives a null model, while the text that is not JSON at the end of this test gives a
  // model without fields. A pointer that is not null therefore does not show that the fields are
  // set.
  EXPECT_FALSE(ASSStorageAccesser::loadStorageModelFromKeychain());
  ASSStorageModel model;
  model.asdid = "A";
  model.localToken = "T";
  ASSStorageAccesser::saveStorageModel(model);
  auto loaded = ASSStorageAccesser::loadStorageModelFromKeychain();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->asdid, "A");
  EXPECT_EQ(loaded->localToken, "T");
  EXPECT_EQ(loaded->staticInfoHash, "");  // absent fields are stored as empty texts
  // The stored text is encrypted.
  auto stored = VadUzuRLocalStorage::loadStringFromKeychain(ASSStorageAccesser::kStorageAccount);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("asdid"), std::string::npos);

  // Written through saveEncrypted, so the text decrypts properly and only the JSON step fails.
  ASSStorageAccesser::saveEncrypted(ASSStorageAccesser::kStorageAccount, "not json");
  loaded = ASSStorageAccesser::loadStorageModelFromKeychain();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->asdid);
  EXPECT_FALSE(loaded->localToken);
}

// Goes through the sources of the identifier from the last to the first: a generated one, then the
// file, then the asdidc account.
TEST_F(SecurityStoreTest, RandomIdOrder) {
  // Nothing stored: a new UUID text, stable afterwards.
  const std::string first = ASSStorageAccesser::getRandomizedID();
  // A UUID text has 32 hex digits and 4 hyphens.
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(first, ASSStorageAccesser::getRandomizedID());
  // A generated identifier goes to the ranstr account only. The asdidc account stays absent, which
  // is why the file can still take over in the next step.
  EXPECT_FALSE(ASSStorageAccesser::loadAsdidc());

  // The private store file wins over "ranstr" and is copied into "asdidc".
  const std::string path =
      VadUzuRFileOp::getDocumentsPath() + "/" + ASSStorageAccesser::kPrivateStoreFile;
  os::foundation::FileManager::writeString(outsideItem(Value::dict({{"asdidc", "FILE-ID"}})), path);
  EXPECT_EQ(ASSStorageAccesser::getRandomizedID(), "FILE-ID");
  EXPECT_EQ(ASSStorageAccesser::loadAsdidc(), "FILE-ID");
  // The file now holds another identifier, but the earlier call has already copied "FILE-ID" into
  // the account that is asked first.
  os::foundation::FileManager::writeString(outsideItem(Value::dict({{"asdidc", "OTHER"}})), path);
  EXPECT_EQ(ASSStorageAccesser::getRandomizedID(), "FILE-ID");  // "asdidc" first
}

// An empty identifier in the file still ends the search: it is returned as it is and no UUID takes
// its place, but the asdidc account stays absent.
TEST_F(SecurityStoreTest, EmptyAsdidcInFileStoresNothing) {
  os::foundation::FileManager::writeString(
      outsideItem(Value::dict({{"asdidc", ""}})),
      VadUzuRFileOp::getDocumentsPath() + "/" + ASSStorageAccesser::kPrivateStoreFile);
  EXPECT_EQ(ASSStorageAccesser::getRandomizedID(), "");
  EXPECT_FALSE(ASSStorageAccesser::loadAsdidc());
}

TEST_F(SecurityStoreTest, PreviousAsdidAndClearing) {
  EXPECT_FALSE(ASSStorageAccesser::loadPreviousAsdid());
  VadUzuRKCStoreQuery shared;
  // Service and account are those loadPreviousAsdid asks for, not the SDK's own service.
  shared.service = ASSStorageAccesser::kSharedService;
  shared.account = ASSStorageAccesser::kSharedAccount;
  shared.setPassword(outsideItem(Value::dict({{"asdid", Value::dict({{"value", "PREV"}})}})));
  ASSERT_TRUE(shared.save());
  EXPECT_EQ(ASSStorageAccesser::loadPreviousAsdid(), "PREV");

  ASSStorageAccesser::saveTrustData("trust");
  // A missing value must not overwrite "trust"; the last check of this test depends on it as well.
  ASSStorageAccesser::saveTrustData(std::nullopt);
  ASSStorageAccesser::saveGID("gid");
  ASSStorageAccesser::saveCurrentLoginTime("1.000000");
  ASSStorageAccesser::clearStorage();
  // Clearing removes the shared item too, although the SDK otherwise only reads it.
  EXPECT_FALSE(ASSStorageAccesser::loadPreviousAsdid());
  EXPECT_FALSE(ASSStorageAccesser::loadGID());
  EXPECT_FALSE(ASSStorageAccesser::loadLastLoginTime());
  EXPECT_EQ(ASSStorageAccesser::loadTrustData(), "trust");  // kept
}

// Each row holds a reply, the four switches expected after it and whether a config item was
// written. An item is expected just in the rows where a switch leaves its default of on, off, off,
// on. In "1011" the first three characters turn gid on and the fourth is not read.
TEST_F(SecurityStoreTest, SwitchUpdatesFromReplies) {
  struct Case {
    const char* what;
    Value reply;
    bool token, data, gid, log;
    // False also covers a reply that is valid but repeats the current values, since nothing is
    // saved then.
    bool stored;
  } cases[] = {
      {"nothing", Value::dict({}), true, false, false, true, false},
      {"vkeyon 010", Value::dict({{"vkeyon", "010"}}), false, true, false, true, true},
      {"vkeyon too short", Value::dict({{"vkeyon", "01"}}), true, false, false, true, false},
      {"extra characters ignored", Value::dict({{"vkeyon", "1011"}}), true, false, true, true,
       true},
      {"logon 0", Value::dict({{"logon", "0"}}), true, false, false, false, true},
      {"logon 00 ignored", Value::dict({{"logon", "00"}}), true, false, false, true, false},
      {"same values", Value::dict({{"vkeyon", "100"}, {"logon", "1"}}), true, false, false, true,
       false},
  };
  for (const auto& c : cases) {
    // Keychain and switches both go back to the start for each row, so a stored item can come only
    // from the reply of that row.
    clearKeychain();
    ASSSettingModel::clearSetting();
    ASSSettingAccesser::updateSettingModel(c.reply);
    EXPECT_EQ(ASSSettingModel::getVkeySwitchInTokenMode(), c.token) << c.what;
    EXPECT_EQ(ASSSettingModel::getVkeySwitchInDataMode(), c.data) << c.what;
    EXPECT_EQ(ASSSettingModel::getGidSwitch(), c.gid) << c.what;
    EXPECT_EQ(ASSSettingModel::getLogUploadSwitch(), c.log) << c.what;
    EXPECT_EQ(
        VadUzuRLocalStorage::loadStringFromKeychain(ASSStorageAccesser::kConfigAccount).has_value(),
        c.stored)
        << c.what;
  }
}

TEST_F(SecurityStoreTest, StoredSwitchesLoadAndMissingKeysKeep) {
  ASSStorageAccesser::saveEncrypted(ASSStorageAccesser::kConfigAccount,
                                    "{\"vkeytokenon\":0,\"vkeydataon\":1,\"loguploadon\":0}");
  // On is the opposite of the default for gid, so the check below can tell a kept value from one
  // that was reset.
  ASSSettingModel::setGidSwitch(true);
  ASSSettingModel::initializeSettings();
  EXPECT_FALSE(ASSSettingModel::getVkeySwitchInTokenMode());
  EXPECT_TRUE(ASSSettingModel::getVkeySwitchInDataMode());
  EXPECT_FALSE(ASSSettingModel::getLogUploadSwitch());
  EXPECT_TRUE(ASSSettingModel::getGidSwitch());  // no "gidon": kept

  ASSApplistModel::setAppSchemeVersion("7");
  ASSApplistModel::saveSetting();
  // Memory is cleared between saving and loading, so the "7" checked below can come only from the
  // stored item.
  ASSApplistModel::clearSetting();
  ASSApplistModel::initializeSettings();
  EXPECT_EQ(ASSApplistModel::getAppSchemeVersion(), "7");
  // The stored version is "7", so "8" counts as an update and "7" does not. The first result also
  // needs that no app-list request is running.
  EXPECT_TRUE(ASSSettingAccesser::verifyVersionUpdated(Value::dict({{"appver", "8"}})));
  EXPECT_FALSE(ASSSettingAccesser::verifyVersionUpdated(Value::dict({{"appver", "7"}})));
}

// Modes 2 and 3 choose the second and third address. 0 and 1, as well as values outside the range
// such as 4 and -1, give the first one.
TEST_F(SecurityStoreTest, GatewayByMode) {
  ASSCommon::setGatewayURLs(
      {"https://on.example/mgw.htm", "http://t1.example/mgw.htm", "http://t2.example/mgw.htm"});
  struct {
    std::int32_t mode;
    const char* url;
  } cases[] = {{0, "https://on.example/mgw.htm"}, {1, "https://on.example/mgw.htm"},
               {2, "http://t1.example/mgw.htm"},  {3, "http://t2.example/mgw.htm"},
               {4, "https://on.example/mgw.htm"}, {-1, "https://on.example/mgw.htm"}};
  for (const auto& c : cases) {
    ASSCommon::setupEnvironmentMode(c.mode);
    EXPECT_EQ(ASSCommon::getRPCURL(), c.url) << c.mode;
  }
  ASSCommon::setupEnvironmentMode(2);
  // The host follows the current mode and comes without scheme and path.
  EXPECT_EQ(ASSCommon::getServerHost(), "t1.example");
}

}  // namespace

// The device-identifier library's readers of outside bytes, chosen by the
// first input byte:
//   0  aidFromJson: the aid service's reply text
//   1  dePack and NSData2Str: a packed zurav from a store
//   2  the slot reader: a pasteboard's "com.ZURAV" data
//   3  opening the settings store from any keychain service value and any
//      settings file (the rest split in two at its first byte)
// Each answers within its forms (an aid taken from the reply, 18 unpacked
// bytes or the placeholder text, a dictionary, an opened store whose value
// survives a commit and a fresh opening). Nothing crashes or leaks.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ZURAVLib/AidRequester.h"
#include "ZURAVLib/ZURAVHelper.h"
#include "ZURAVLib/ZURAVMain.h"
#include "ZURAVLib/ZURAVPersistentConf.h"
#include "ZURAVLib/ZURAVShareUDID.h"
#include "fuzz/FuzzCheck.h"
#include "os/device/Pasteboard.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/security/SecItem.h"

using namespace os::security;

namespace {

std::string gRoot;

void fuzzSettingsStore(const std::uint8_t* data, std::size_t size) {
  // The first byte says how many of the rest are the keychain's.
  os::Data service, file;
  if (size > 0) {
    const os::Data rest(data + 1, data + size);
    const std::size_t split = rest.empty() ? 0 : data[0] % (rest.size() + 1);
    service.assign(rest.begin(), rest.begin() + static_cast<long>(split));
    file.assign(rest.begin() + static_cast<long>(split), rest.end());
  }

  SecItemDelete(os::Value::dict({{kSecClass, kSecClassGenericPassword}}));
  const std::string folder = os::foundation::FileManager::documentsDirectory() + "/.UTSystemConfig";
  std::filesystem::remove_all(folder);
  if (!service.empty()) {
    SecItemAdd(os::Value::dict({{kSecClass, kSecClassGenericPassword},
                                {kSecAttrGeneric, "Nudre"},
                                {kSecAttrService, os::Value(service)},
                                {kSecValueData, os::Value(os::Data())}}));
  }
  if (!file.empty()) {
    std::filesystem::create_directories(folder);
    os::foundation::FileManager::writeData(file, folder + "/Nudre");
  }
  auto store = ZURAVPersistentConf::initWithIdentifier("Nudre");
  FUZZ_CHECK(store != nullptr);
  store->setObject(os::Value(os::Data(32, 7)), "c");
  store->commit();
  // Both copies now hold the value: a new opening finds it whatever came before.
  auto reopened = ZURAVPersistentConf::initWithIdentifier("Nudre");
  FUZZ_CHECK(reopened->objectForKey("c") == os::Value(os::Data(32, 7)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zurav-fuzz-XXXXXX";
  gRoot = mkdtemp(pattern);
  os::foundation::Environment::setContainerPath(gRoot + "/Container");
  os::foundation::Environment::setDevicePath(gRoot + "/Device");
  std::atexit([] { std::filesystem::remove_all(gRoot); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 4;
  ++data;
  --size;
  const os::Data bytes(data, data + size);
  switch (mode) {
    case 0: {
      const std::string reply(reinterpret_cast<const char*>(data), size);
      auto aid = AidRequester::aidFromJson(reply, "OLD");
      if (aid && *aid != "OLD" && !aid->empty()) {
        // The reader drops every quote before it looks for the key: `"ai"d:`
        // reads as "aid:".
        std::string unquoted = reply;
        std::erase(unquoted, '"');
        FUZZ_CHECK(unquoted.find("aid:") != std::string::npos);
        FUZZ_CHECK(aid->find(',') == std::string::npos);
      }
      break;
    }
    case 1: {
      static const ZURAVHelper helper;
      auto identifier = helper.dePack(bytes);
      FUZZ_CHECK(!identifier || identifier->size() == 18);
      ZURAVMain store;
      const std::string text = store.NSData2Str(bytes);
      FUZZ_CHECK(text.size() == 24);
      FUZZ_CHECK(identifier.has_value() == (text != ZURAVMain::kNotUnpackable));
      break;
    }
    case 2: {
      auto pasteboard = os::device::Pasteboard::pasteboardWithUniqueName();
      pasteboard->setData(bytes, ZURAVShareUDID::kPasteboardType);
      const os::Value dict = ZURAVShareUDID::_getDictFromPasteboard(pasteboard);
      FUZZ_CHECK(dict.isDict());
      os::device::Pasteboard::removePasteboardWithName(pasteboard->name());
      break;
    }
    default:
      fuzzSettingsStore(data, size);
      break;
  }
  return 0;
}

// The cashier gateway client's reply reader on any body, under a fixed
// request key. The first byte picks the form:
//   0, 1, 2  the rest is the body as it came, with that zip type;
//   3, 4     the rest is reply JSON, framed as the gateway frames it (3DES
//            under the key, gzipped for 4), so the fuzzer reaches the
//            decrypted and inflated paths with inputs of its own.
// Nothing crashes, and:
// - a body of fewer than 5 bytes with zip type 1 or 2 gives nil;
// - a reply object passed on is what the route reader accepts (nil or any
//   value), and the route command it gives is nil or a dictionary whose
//   "command" is "wappay", "h5pay" or "confirm".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "os/crypto/Cipher.h"
#include "paysdk/APayProcessor.h"

namespace {

constexpr const char* kKey = "0123456789abcdefghijklmn";

void appendLength(os::Data& out, std::size_t n) {
  char field[16];
  std::snprintf(field, sizeof field, "%05zu", n % 100000);
  out.insert(out.end(), field, field + 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  useTemporaryHome("paysdk-gateway-reply-fuzz");
  if (size == 0) return 0;
  APTaskInfoData info;
  for (std::size_t i = 0; i < APTaskInfoData::kKeyLength; ++i) {
    info.bytes[i] = static_cast<std::uint8_t>(kKey[i]);
  }
  const std::uint8_t form = data[0] % 5;
  os::Data rest(data + 1, data + size);
  os::Data body;
  std::int64_t zipType = form;
  if (form <= 2) {
    body = rest;
  } else {
    zipType = form == 4 ? kAPZipTypeGzip : kAPZipTypePlain;
    os::Data plain = rest;
    if (form == 4) {
      auto zipped = APayProcessor::gzipCompressWithData(rest);
      if (!zipped) return 0;
      plain = *zipped;
    }
    auto cipher = os::crypto::tripleDESECBEncrypt(std::string_view(kKey, 24), plain);
    if (!cipher) return 0;
    const std::string proto = "{\"data\":{}}";
    appendLength(body, proto.size());
    body.insert(body.end(), proto.begin(), proto.end());
    appendLength(body, cipher->size());
    body.insert(body.end(), cipher->begin(), cipher->end());
  }

  const os::Value reply = APayProcessor::processRepData(os::Value(body), zipType, info, true);
  if ((zipType == kAPZipTypePlain || zipType == kAPZipTypeGzip) && body.size() < 5) {
    FUZZ_CHECK(reply.isNil());
  }
  APayProcessor::DeviceWrites writes;
  const os::Value command = APayProcessor::processDataWithJson(reply, writes);
  if (!command.isNil()) {
    FUZZ_CHECK(command.isDict());
    const std::string name = command["command"].str();
    FUZZ_CHECK(name == "wappay" || name == "h5pay" || name == "confirm");
  }
  return 0;
}

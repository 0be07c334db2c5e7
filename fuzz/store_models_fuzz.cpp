// Store models and texts: arbitrary bytes, read as a JSON reply of
// "timestore/goodsnew", "levelstore/goodsnew" or "levelstore/report", go
// through the store's models (gift packs, level gifts, gift items, the
// offer's "items" text) and the texts made from them (remark, padded remark,
// both countdowns). No crash, no hang; the texts keep their shapes.
//
// The models and texts need only os/base; they are compiled in here, as
// the rest of channel/ is not part of the fuzz build.
#include <cstddef>
#include <cstdint>
#include <string>

#include "channel/ZELTDataFormat.cpp"
#include "channel/store/ZELTFixedGiftModel.cpp"
#include "channel/store/ZELTLevelModel.h"
#include "channel/store/ZELTStoreModel.cpp"
#include "channel/store/ZELTStoreTexts.cpp"
#include "channel/store/ZELTTimeStoreModel.cpp"
#include "fuzz/FuzzCheck.h"
#include "os/base/Describe.h"
#include "os/base/Value.h"
#include "os/foundation/JSONSerialization.h"

namespace {

using os::Value;

Value parse(const std::string& text) {
  return os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(text.begin(), text.end()), os::foundation::kJSONReadingMutableContainers);
}

std::size_t fields(const std::string& remark) {
  std::size_t n = 1;
  for (char c : remark) n += c == '|';
  return n;
}

void gifts(const Value& list, std::string* remark) {
  if (!list.isArray()) return;
  for (std::size_t i = 0; i < list.count() && i < 64; ++i) {
    auto gift = ZELTFixedGiftModel::modelWithDictionary(list[i]);
    (void)os::describe(gift->amount);
    (void)os::describe(gift->name);
    (void)os::describe(gift->icon);
    if (remark) *remark = os::format("%@|%@", *remark, gift->mid);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const Value reply = parse(std::string(reinterpret_cast<const char*>(data), size));
  const Value body = reply["data"];
  const Value list = body["list"];
  for (std::size_t i = 0; list.isArray() && i < list.count() && i < 64; ++i) {
    ZELTTimeStoreModel pack;
    pack.setValuesForKeysWithDictionary(list[i]);
    const long optional = pack.optionalCount();
    FUZZ_CHECK(optional >= 0 && optional <= ZELTTimeStoreModel::kMaxOptionalCount);
    std::string remark = os::describe(pack.good_id);
    gifts(pack.fixed_gift, &remark);
    gifts(pack.optional_gift, &remark);
    const std::string padded = ZELTStoreTexts::paddedRemark(remark);
    FUZZ_CHECK(fields(padded) == std::max<std::size_t>(fields(remark), 5));
    FUZZ_CHECK(padded.compare(0, remark.size(), remark) == 0);

    ZELTLevelModel level;
    level.setValuesForKeysWithDictionary(list[i]);
    const double lost = level.lost_time.doubleValue();
    const std::string clock = ZELTStoreTexts::hoursMinutesSeconds(os::format("%f", lost));
    FUZZ_CHECK(clock.size() >= 8 && clock[clock.size() - 3] == ':');
    gifts(parse(os::describe(level.items)), nullptr);
    FUZZ_CHECK(ZELTStoreTexts::refreshCountdown(lost).rfind("倒计时", 0) == 0);
  }
  // The level-up offer: its "items" text, and the refresh time of "menu/new".
  gifts(parse(os::describe(body["items"])), nullptr);
  (void)ZELTStoreTexts::refreshCountdown(reply["time"]["time_shop_refresh"].doubleValue());
  return 0;
}

// What the platform's list pages take from one big reply: the rows of a page
// of 100,000 or 1,000,000 rows mapped to their models (a page keeps the first
// MVBaseResponse::kShownRowCount), and a 3 MB text cut for a label. The time
// stays that of a page of kShownRowCount rows whatever the reply's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/usercenter/MVListPaging.h"
#include "platform/usercenter/MVSuCouponModel.h"

namespace {

os::Value bigPage(std::int64_t rows) {
  std::vector<os::Value> list;
  list.reserve(static_cast<std::size_t>(rows));
  for (std::int64_t i = 0; i < rows; ++i) {
    list.push_back(os::Value::dict({{"id", i},
                                    {"coupon_money", "5"},
                                    {"pay_money", "50"},
                                    {"gamename", "游戏"},
                                    {"end_time", "2026-12-31"}}));
  }
  return os::Value::dict(
      {{"lists", os::Value::array(std::move(list))}, {"now_page", 1}, {"total_page", 1}});
}

void BM_BigListReplyRows(benchmark::State& state) {
  // The model class registers itself in its own object file: keep it linked.
  static bool (MVSuCouponModel::*volatile keep)() const = &MVSuCouponModel::isGot;
  benchmark::DoNotOptimize(keep);
  MVListPaging paging;
  paging.layout = MVListPaging::Layout::Lists;
  paging.modelClass = "MVSuCouponModel";
  const os::Value reply = bigPage(state.range(0));
  for (auto _ : state) {
    os::Value rows = paging.rowsOf(reply);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_BigListReplyRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BigLabelText(benchmark::State& state) {
  const os::Value text(std::string(3 << 20, 'w'));
  for (auto _ : state) {
    std::string shown = MVBaseResponse::labelText(text);
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_BigLabelText)->Unit(benchmark::kMicrosecond);

}  // namespace

// What the platform's list pages take from one big reply: the rows of a page
// of 100,000 or 1,000,000 rows mapped to their models (a page keeps the first
// MVBaseResponse::kShownRowCount), and a 3 MB text cut for a label. The time
// stays that of a page of kShownRowCount rows whatever the reply's size.
// Each checks what it measures before and after its timed loop: a page of
// kShownRowCount models of the page's class, a label of kShownLabelLength
// units and "…".
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Strings.h"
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

// Empty when `rows` is a page as the list shows it: kShownRowCount models of
// the class, the last one the reply's row of that index; else what is wrong.
std::string pageProblem(const os::Value& rows) {
  if (!rows.isArray()) return "the rows are no list";
  if (rows.count() != MVBaseResponse::kShownRowCount) {
    return "the page has " + std::to_string(rows.count()) + " rows, not " +
           std::to_string(MVBaseResponse::kShownRowCount);
  }
  for (std::size_t i : {std::size_t{0}, MVBaseResponse::kShownRowCount - 1}) {
    auto model = std::dynamic_pointer_cast<MVSuCouponModel>(rows[i].object());
    if (!model) return "row " + std::to_string(i) + " is no coupon model";
    if (model->gamename.str() != "游戏") return "row " + std::to_string(i) + " lost its fields";
  }
  return {};
}

// Empty when `shown` is the 3 MB text cut as a label shows it.
std::string labelProblem(const std::string& shown) {
  const std::string ellipsis = "…";
  if (os::length16(shown) != MVBaseResponse::kShownLabelLength + 1 ||
      shown.size() != MVBaseResponse::kShownLabelLength + ellipsis.size() ||
      shown.compare(shown.size() - ellipsis.size(), ellipsis.size(), ellipsis) != 0) {
    return "the label text has " + std::to_string(os::length16(shown)) +
           " units, not the cut text of " + std::to_string(MVBaseResponse::kShownLabelLength) +
           " and \"…\"";
  }
  return {};
}

void BM_BigListReplyRows(benchmark::State& state) {
  // The model class registers itself in its own object file: keep it linked.
  static bool (MVSuCouponModel::*volatile keep)() const = &MVSuCouponModel::isGot;
  benchmark::DoNotOptimize(keep);
  MVListPaging paging;
  paging.layout = MVListPaging::Layout::Lists;
  paging.modelClass = "MVSuCouponModel";
  const os::Value reply = bigPage(state.range(0));
  if (auto problem = pageProblem(paging.rowsOf(reply)); !problem.empty())
    return state.SkipWithError(problem.c_str());
  os::Value rows;
  for (auto _ : state) {
    rows = paging.rowsOf(reply);
    benchmark::DoNotOptimize(rows);
  }
  if (auto problem = pageProblem(rows); !problem.empty()) state.SkipWithError(problem.c_str());
}
BENCHMARK(BM_BigListReplyRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BigLabelText(benchmark::State& state) {
  const os::Value text(std::string(3 << 20, 'w'));
  if (auto problem = labelProblem(MVBaseResponse::labelText(text)); !problem.empty())
    return state.SkipWithError(problem.c_str());
  std::string shown;
  for (auto _ : state) {
    shown = MVBaseResponse::labelText(text);
    benchmark::DoNotOptimize(shown);
  }
  if (auto problem = labelProblem(shown); !problem.empty()) state.SkipWithError(problem.c_str());
}
BENCHMARK(BM_BigLabelText)->Unit(benchmark::kMicrosecond);

}  // namespace

// Random mutations of the codec's mutable dictionary and array, checked
// against a plain model after every step (lookups, order, counts, copies).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/ZELTJSON.h"
#include "os/base/Log.h"

namespace {

// Traps instead of using assert, so a mismatch stops the run in builds with NDEBUG too, and the
// fuzzer keeps the input as a crash.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Cursor over the fuzzer's bytes, which it borrows and doesn't own. Reading past the end gives 0,
// so an operation cut short by the end of input still runs, with key "k0" or index 0.
struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  bool empty() const { return n == 0; }
  std::uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  os::testing::LogCapture quiet;  // misuse messages are expected here
  Reader in{data, size};
  os::Value dictValue = mutableObjectFromJSONString(R"({"k1":1,"k2":2,"k3":3})");
  os::Value arrayValue = mutableObjectFromJSONString("[0,1,2]");
  // These pointers share storage with dictValue and arrayValue, so each change made through them
  // also shows in the two values. The comparison with the copies at the end relies on that.
  auto dict = std::dynamic_pointer_cast<ZJDictionary>(dictValue.dictStorage());
  auto array = std::dynamic_pointer_cast<ZJArray>(arrayValue.arrayStorage());
  check(dict && array);
  std::vector<std::pair<std::string, std::int64_t>> model = {{"k1", 1}, {"k2", 2}, {"k3", 3}};
  std::vector<std::int64_t> arrayModel = {0, 1, 2};

  // The cap bounds the cost of long inputs, since each step rechecks both containers in full. The
  // step number is also the value stored, so a stale entry from an earlier step can be told apart.
  for (std::int64_t step = 0; !in.empty() && step < 4096; ++step) {
    std::uint8_t op = in.byte();
    // Few distinct keys so that probe clusters form and break up.
    std::string key = "k" + std::to_string(in.byte() % 40);
    auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == key; });
    // The key byte is consumed for array operations too, so they use up input they don't need. Two
    // of the six cases set a key, which makes setting twice as likely as removing.
    switch (op % 6) {
      case 0:
      case 1:
        check(dict->setObject(os::Value(step), key));
        // Setting an existing key keeps its place in the order, while a new key goes to the end.
        // The ordered walk below depends on this.
        if (it != model.end()) {
          it->second = step;
        } else {
          model.emplace_back(key, step);
        }
        break;
      case 2:
        // Removing a key that is absent must report success as well, so the result is checked
        // before the model is consulted.
        check(dict->removeObjectForKey(key));
        if (it != model.end()) model.erase(it);
        break;
      case 3: {
        // The range goes one past the last valid position. With three elements the index is 0 to
        // 4: 3 appends and 4 must be refused.
        std::size_t index = in.byte() % (arrayModel.size() + 2);
        bool ok = array->insertObject(os::Value(step), index);
        check(ok == (index <= arrayModel.size()));
        if (ok) arrayModel.insert(arrayModel.begin() + static_cast<std::ptrdiff_t>(index), step);
        break;
      }
      case 4: {
        // Adding one allows an index equal to the size, which must be refused, and keeps the
        // modulo from dividing by zero when the array is empty.
        std::size_t index = in.byte() % (arrayModel.size() + 1);
        bool ok = array->removeObjectAtIndex(index);
        check(ok == (index < arrayModel.size()));
        if (ok) arrayModel.erase(arrayModel.begin() + static_cast<std::ptrdiff_t>(index));
        break;
      }
      case 5:
        // The top bit picks the container. An op of 5 clears the array, while 131 (also 5 modulo
        // 6, with the top bit set) clears the dictionary.
        if (op & 0x80) {
          dict->removeAll();
          model.clear();
        } else {
          array->removeAll();
          arrayModel.clear();
        }
        break;
    }
    // Every key of the model is found, in order; absent keys are not.
    check(dict->count() == model.size());
    std::size_t i = 0;
    dict->forEach([&](const std::string& k, const os::Value& v) {
      check(i < model.size() && model[i].first == k && v.asInt() == model[i].second);
      ++i;
      return true;
    });
    // The bound must match the modulo that builds the keys above, or some keys would never be
    // looked up.
    for (int k = 0; k < 40; ++k) {
      std::string name = "k" + std::to_string(k);
      auto m = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == name; });
      const os::Value* found = dict->find(name);
      check((m == model.end()) == (found == nullptr));
      if (found) check(found->asInt() == m->second);
    }
    check(dict->capacity() >= dict->count());
    check(array->count() == arrayModel.size());
    for (std::size_t a = 0; a < arrayModel.size(); ++a)
      check(array->at(a).asInt() == arrayModel[a]);
  }
  check(os::Value(dict->copy(false)).isEqual(dictValue));
  check(os::Value(array->copy(true)).isEqual(arrayValue));
  return 0;
}

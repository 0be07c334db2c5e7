// ZELTGIFWeakProxy: forwards calls to an object it holds weakly. The GIF
// image aims its delayed calls at one, and the GIF view its display link,
// so that neither keeps its owner alive. Once the target has ended, a call
// through the proxy does nothing and answers zero (a value-initialised
// result).
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "os/base/Value.h"

class ZELTGIFWeakProxy {
 public:
  static std::shared_ptr<ZELTGIFWeakProxy> weakProxyForObject(
      const std::shared_ptr<os::Object>& object);

  explicit ZELTGIFWeakProxy(std::weak_ptr<os::Object> target) : target_(std::move(target)) {}

  // The target (forwardingTargetForSelector:), nullptr once it has ended.
  std::shared_ptr<os::Object> target() const { return target_.lock(); }

  // Calls fn with the target as a T while the target lives (and is a T);
  // otherwise answers the zero of fn's result.
  template <class T, class F>
  auto send(F&& fn) const -> std::invoke_result_t<F, T&> {
    using R = std::invoke_result_t<F, T&>;
    auto object = std::dynamic_pointer_cast<T>(target_.lock());
    if (!object) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return R{};
      }
    }
    return std::forward<F>(fn)(*object);
  }

 private:
  std::weak_ptr<os::Object> target_;
};

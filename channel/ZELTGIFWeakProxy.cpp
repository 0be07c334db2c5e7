/*
 * Makes a shared proxy whose only hold on the given object is weak.
 */
#include "channel/ZELTGIFWeakProxy.h"

std::shared_ptr<ZELTGIFWeakProxy> ZELTGIFWeakProxy::weakProxyForObject(
    const std::shared_ptr<os::Object>& object) {
  return std::make_shared<ZELTGIFWeakProxy>(object);
}

/*
 * Keeps one process-wide list of rules, each holding the property defaults of a class name, either
 * plain or limited to a set of container class names. Writers reach a rule through ruleFor(),
 * which creates it on first request. Readers go through candidates(), which ranks the rules
 * fitting an object's class chain and its place in the view tree. applyTo() walks that ranking
 * backwards and writes through the runtime's properties.
 */
#include "os/ui/Appearance.h"

#include <algorithm>
#include <mutex>

#include "os/base/NoDestructor.h"
#include "os/runtime/Class.h"
#include "os/ui/Types.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

namespace os::ui {

namespace {

struct Rule {
  std::string className;
  std::vector<std::string> containers;  // empty: the plain defaults
  // Held by pointer so that the references ruleFor() hands out survive growth of the vector;
  // resetAll() ends them.
  std::unique_ptr<Appearance> appearance;
};

std::vector<Rule>& rules() {
  static os::NoDestructor<std::vector<Rule>> r;
  return *r;
}

// Sorting makes the container list order-free: {"UITabBar", "UINavigationBar"} and the reverse
// find the same rule. A lookup that finds nothing adds an empty rule, so merely asking for a class
// registers it.
Appearance& ruleFor(std::string_view className, std::vector<std::string> containers) {
  std::sort(containers.begin(), containers.end());
  for (auto& r : rules()) {
    if (r.className == className && r.containers == containers) return *r.appearance;
  }
  rules().push_back(
      Rule{std::string(className), std::move(containers), std::make_unique<Appearance>()});
  return *rules().back().appearance;
}

bool chainHas(const std::vector<std::string>& chain, const std::string& name) {
  return std::find(chain.begin(), chain.end(), name) != chain.end();
}

// Whether a superview of the context (or its controller) is of a container class.
bool contained(const View* context, const std::vector<std::string>& containers) {
  if (!context) return false;
  // The walk starts at the superview, so a view is not its own container. One matching container
  // name is enough.
  for (auto v = context->superview(); v; v = v->superview()) {
    auto chain = Appearance::classChain(*v);
    if (auto vc = v->viewController()) {
      auto more = Appearance::classChain(*vc);
      chain.insert(chain.end(), more.begin(), more.end());
    }
    for (auto& c : containers) {
      if (chainHas(chain, c)) return true;
    }
  }
  return false;
}

}  // namespace

Appearance& Appearance::appearance(std::string_view className) { return ruleFor(className, {}); }

Appearance& Appearance::appearanceWhenContainedIn(std::string_view className,
                                                  std::vector<std::string> containerClasses) {
  return ruleFor(className, std::move(containerClasses));
}

void Appearance::remove(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

std::vector<std::string> Appearance::keys() const {
  std::vector<std::string> out;
  for (auto& [k, v] : values_) out.push_back(k);
  return out;
}

std::vector<std::string> Appearance::classChain(const os::Object& object) {
  // className() goes first because it may differ from the registered name; the check below keeps a
  // shared name from appearing twice.
  std::vector<std::string> chain{object.className()};
  if (const auto* cls = runtime::Class::of(object)) {
    for (const auto* c : cls->chain()) {
      if (!chainHas(chain, c->name())) chain.push_back(c->name());
    }
  }
  return chain;
}

std::vector<const Appearance*> Appearance::candidates(const std::vector<std::string>& classChain,
                                                      const View* context) {
  std::vector<const Appearance*> out;
  // Contained-in defaults first (more containers listed first), then plain
  // ones; within each, the most derived class first.
  std::vector<const Rule*> matching;
  for (auto& r : rules()) {
    if (!r.containers.empty() && chainHas(classChain, r.className) &&
        contained(context, r.containers)) {
      matching.push_back(&r);
    }
  }
  // Depth is the position in the class chain, 0 being the most derived. The stable sort leaves
  // rules of equal depth in the order they were created.
  auto depth = [&](const Rule* r) {
    return std::find(classChain.begin(), classChain.end(), r->className) - classChain.begin();
  };
  std::stable_sort(matching.begin(), matching.end(),
                   [&](const Rule* a, const Rule* b) { return depth(a) < depth(b); });
  for (auto* r : matching) out.push_back(r->appearance.get());
  for (auto& name : classChain) {
    for (auto& r : rules()) {
      if (r.containers.empty() && r.className == name) out.push_back(r.appearance.get());
    }
  }
  return out;
}

std::vector<std::string> Appearance::applyTo(os::Object& object, const View* context) {
  std::vector<std::string> written;
  const auto* cls = runtime::Class::of(object);
  if (!cls) return written;
  auto chain = classChain(object);
  auto list = candidates(chain, context);
  // Apply the least specific first, so the more specific values end up set.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    for (auto& [key, any] : (*it)->values_) {
      Value v;
      // Only os::Value and Color defaults can go through a property; values of other types stay
      // readable through get().
      if (const Value* p = std::any_cast<Value>(&any)) {
        v = *p;
      } else if (const Color* c = std::any_cast<Color>(&any)) {
        v = toValue(*c);
      } else {
        continue;
      }
      const auto* prop = cls->property(key);
      if (!prop || prop->isReadOnly()) continue;
      if (prop->set(object, v)) {
        // A key set by several rules is written several times but reported once.
        if (std::find(written.begin(), written.end(), key) == written.end()) written.push_back(key);
      }
    }
  }
  return written;
}

void Appearance::resetAll() { rules().clear(); }

}  // namespace os::ui

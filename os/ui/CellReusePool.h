// CellReusePool: the registrations and the waiting cells of a list view
// (table or collection view), by reuse identifier.
//
// A registration makes new cells for an identifier: a factory, a class
// registered with os/runtime by name, or a scene's instantiation. Cells that
// scroll out of sight wait in the pool under their identifier; dequeue hands
// a waiting cell out again (after prepareForReuse, with whatever state it
// kept) before it makes a new one, so reuse really reuses.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Log.h"
#include "os/runtime/Class.h"
#include "os/ui/View.h"

namespace os::ui {

template <typename Cell>
class CellReusePool {
 public:
  using CellPtr = std::shared_ptr<Cell>;
  using Factory = std::function<CellPtr(const std::string& reuseIdentifier)>;

  // `owner` names the list view's class in log lines ("UITableView").
  explicit CellReusePool(const char* owner) : owner_(owner) {}

  // An empty factory forgets the identifier's registration.
  void registerFactory(const std::string& reuseIdentifier, Factory factory) {
    if (factory) {
      factories_[reuseIdentifier] = std::move(factory);
    } else {
      factories_.erase(reuseIdentifier);
    }
  }

  // A class registered with os/runtime by name. False (logged) when there is
  // no such class or it cannot make instances.
  bool registerClass(const std::string& className, const std::string& reuseIdentifier) {
    const runtime::Class* cls = runtime::Class::named(className);
    if (!cls || !cls->hasFactory()) {
      os::log("%s: no class %@ to register for %@", owner_, className, reuseIdentifier);
      return false;
    }
    registerFactory(reuseIdentifier, [cls](const std::string&) -> CellPtr {
      return std::dynamic_pointer_cast<Cell>(cls->createInstance());
    });
    return true;
  }

  // A scene: the function makes its top-level view, which must be a cell.
  // An empty function forgets the registration.
  void registerNib(std::function<ViewPtr()> instantiate, const std::string& reuseIdentifier) {
    if (!instantiate) {
      registerFactory(reuseIdentifier, nullptr);
      return;
    }
    registerFactory(reuseIdentifier, [instantiate](const std::string&) -> CellPtr {
      return std::dynamic_pointer_cast<Cell>(instantiate());
    });
  }

  // A waiting cell of the identifier (prepared for reuse), else a new one
  // from the registration, else nullptr.
  CellPtr dequeue(const std::string& reuseIdentifier) {
    auto it = pool_.find(reuseIdentifier);
    if (it != pool_.end() && !it->second.empty()) {
      auto cell = it->second.back();
      it->second.pop_back();
      cell->prepareForReuse();
      return cell;
    }
    auto f = factories_.find(reuseIdentifier);
    if (f == factories_.end()) return nullptr;
    auto cell = f->second(reuseIdentifier);
    if (!cell) {
      os::log("%s: the registration for %@ made no cell", owner_, reuseIdentifier);
      return nullptr;
    }
    cell->setReuseIdentifier(reuseIdentifier);
    return cell;
  }

  // Puts a cell out of sight back to wait under its identifier (once); a
  // cell without an identifier is not kept.
  void enqueue(const CellPtr& cell) {
    if (!cell || cell->reuseIdentifier().empty()) return;
    auto& list = pool_[cell->reuseIdentifier()];
    if (std::find(list.begin(), list.end(), cell) == list.end()) list.push_back(cell);
  }

 private:
  const char* owner_;
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::vector<CellPtr>> pool_;
};

}  // namespace os::ui

// Shared by the controller tests: a controller that records its life cycle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/ui/ViewController.h"

namespace os::ui::testsupport {

using Log = std::shared_ptr<std::vector<std::string>>;

// Writes each callback to a log as "name.event". Controllers given the same log interleave their
// entries, so a test can check the order between parent and child.
class RecordingController : public ViewController {
 public:
  RecordingController(std::string name, Log log) : name_(std::move(name)), log_(std::move(log)) {
    setTitle(name_);
  }
  void viewDidLoad() override { add("viewDidLoad"); }
  void viewWillAppear(bool) override { add("willAppear"); }
  void viewDidAppear(bool) override { add("didAppear"); }
  void viewWillDisappear(bool) override { add("willDisappear"); }
  void viewDidDisappear(bool) override { add("didDisappear"); }
  // A null parent means removal from the parent, and is logged under its own name to tell the two
  // directions apart.
  void willMoveToParentViewController(ViewController* p) override {
    add(p ? "willMove" : "willMove(nil)");
  }
  void didMoveToParentViewController(ViewController* p) override {
    add(p ? "didMove" : "didMove(nil)");
  }
  std::string className() const override { return "RecordingController"; }

 private:
  // Dereferences the log unchecked, so the constructor needs a non-null one.
  void add(const std::string& what) { log_->push_back(name_ + "." + what); }
  std::string name_;
  Log log_;
};

inline Log makeLog() { return std::make_shared<std::vector<std::string>>(); }

}  // namespace os::ui::testsupport

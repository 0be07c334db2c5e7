// Nib (UINib and the bundle's loadNibNamed): a scene file holding one or
// more top-level objects (views, usually one). Each instantiation makes new
// objects, connects the owner's outlets and actions, and calls awake-from-nib.
// The format is described in os/ui/SCENES.md; a nib file is
// "<name>.nib.json" in the bundle.
//
// A nib holding a cell can be registered with a table or collection view:
//   table->registerNib(nib->viewFactory(), "Cell");
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Error.h"
#include "os/foundation/Bundle.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

namespace os::ui {

class Nib;
using NibPtr = std::shared_ptr<Nib>;

class Nib : public os::Object {
 public:
  // nibWithNibName:bundle: (nullptr: the main bundle). nullptr and an error
  // when the file is missing or not a scene.
  static NibPtr nibWithNibName(const std::string& name,
                               std::shared_ptr<foundation::Bundle> bundle = nullptr,
                               ErrorPtr* error = nullptr);
  // A nib from its description (the parsed JSON).
  static NibPtr nibWithDescription(Value description, std::string name,
                                   std::shared_ptr<foundation::Bundle> bundle = nullptr,
                                   ErrorPtr* error = nullptr);

  // instantiateWithOwner:options: the top-level objects in file order; empty
  // and an error when a class, outlet or action is missing.
  std::vector<std::shared_ptr<os::Object>> instantiateWithOwner(
      const std::shared_ptr<os::Object>& owner, ErrorPtr* error = nullptr) const;
  // The first top-level view (nullptr when none, or on failure, logged).
  ViewPtr instantiateFirstView(const std::shared_ptr<os::Object>& owner = nullptr) const;
  // A function making a new first top-level view each time (cell
  // registration with table and collection views).
  std::function<ViewPtr()> viewFactory() const;

  // loadNibNamed:owner:options: of a bundle.
  static std::vector<std::shared_ptr<os::Object>> loadNibNamed(
      const std::string& name, const std::shared_ptr<os::Object>& owner,
      std::shared_ptr<foundation::Bundle> bundle = nullptr, ErrorPtr* error = nullptr);

  // initWithNibName:bundle: of a controller: the nib (default: named after
  // the controller's registered class) gives the controller its view through
  // the owner's "view" outlet. False and an error on failure.
  static bool loadControllerView(ViewController& controller, std::string nibName = "",
                                 std::shared_ptr<foundation::Bundle> bundle = nullptr,
                                 ErrorPtr* error = nullptr);

  const std::string& name() const { return name_; }
  std::string className() const override { return "UINib"; }

  Nib(Value description, std::string name, std::shared_ptr<foundation::Bundle> bundle)
      : description_(std::move(description)), name_(std::move(name)), bundle_(std::move(bundle)) {}

 private:
  Value description_;
  std::string name_;
  std::shared_ptr<foundation::Bundle> bundle_;
};

}  // namespace os::ui

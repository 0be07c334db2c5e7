// Storyboard (UIStoryboard): a scene file holding controller scenes by
// identifier ("<name>.storyboard.json" in the bundle; format in
// os/ui/SCENES.md). Each instantiation makes a new controller with its view
// tree, outlets and actions connected; the view is installed when the
// controller's view is first asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/base/Error.h"
#include "os/foundation/Bundle.h"
#include "os/ui/ViewController.h"

namespace os::ui {

class Storyboard;
using StoryboardPtr = std::shared_ptr<Storyboard>;

class Storyboard : public os::Object {
 public:
  // storyboardWithName:bundle: (nullptr: the main bundle); nullptr and an
  // error when the file is missing or not a storyboard.
  static StoryboardPtr storyboardWithName(const std::string& name,
                                          std::shared_ptr<foundation::Bundle> bundle = nullptr,
                                          ErrorPtr* error = nullptr);
  static StoryboardPtr storyboardWithDescription(Value description, std::string name,
                                                 std::shared_ptr<foundation::Bundle> bundle,
                                                 ErrorPtr* error = nullptr);

  // A new controller of the scene; nullptr and an error (also logged) when
  // the identifier is unknown or a class, outlet or action is missing.
  ViewControllerPtr instantiateViewControllerWithIdentifier(const std::string& identifier,
                                                            ErrorPtr* error = nullptr) const;
  // The scene named by "initialScene".
  ViewControllerPtr instantiateInitialViewController(ErrorPtr* error = nullptr) const;
  std::vector<std::string> identifiers() const;

  const std::string& name() const { return name_; }
  std::string className() const override { return "UIStoryboard"; }

  Storyboard(Value description, std::string name, std::shared_ptr<foundation::Bundle> bundle)
      : description_(std::move(description)), name_(std::move(name)), bundle_(std::move(bundle)) {}

 private:
  ViewControllerPtr instantiate(const std::string& identifier, ErrorPtr* error, int depth) const;
  Value description_;
  std::string name_;
  std::shared_ptr<foundation::Bundle> bundle_;
};

}  // namespace os::ui

// SceneLoader: builds the objects of a scene (os/ui/SCENES.md) from its JSON
// description: instantiates each object through os/runtime by class name,
// sets its properties by name, builds subviews, constraints and cell
// prototypes, then connects outlets and actions and calls the
// awake-from-nib hook on every object made. Nib and Storyboard use it.
//
// Failures (a class that is not registered, a property, outlet or action the
// class does not have, an unknown object id, an unreadable value) stop the
// load and are reported as an os::Error in kSceneErrorDomain whose
// description names the scene, the object and what is missing.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/foundation/Bundle.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

namespace os::ui {

inline constexpr const char* kSceneErrorDomain = "OSUISceneErrorDomain";
enum SceneErrorCode : std::int64_t {
  kSceneNotFound = 1,       // no such file in the bundle / no such scene identifier
  kSceneUnreadable = 2,     // not JSON, or not laid out as a scene
  kSceneMissingClass = 3,   // a class that is not registered (or cannot be made)
  kSceneMissingOutlet = 4,  // an outlet naming a property the object does not have
  kSceneMissingAction = 5,  // an action naming a method the target does not have
  kSceneBadProperty = 6,    // a property the class does not have, or a refused value
  kSceneUnknownObject = 7,  // a reference to an id that is not in the scene
};

class SceneLoader {
 public:
  // sceneName names the scene in error messages ("MVUserShow/MVLoginVC");
  // images named in the scene are looked up in the bundle first (nullptr:
  // the main bundle only). The owner is what "owner" refers to (the nib's
  // owner, or a storyboard scene's controller).
  SceneLoader(std::string sceneName, std::shared_ptr<foundation::Bundle> bundle,
              std::shared_ptr<os::Object> owner);

  void setOwner(std::shared_ptr<os::Object> owner) { owner_ = std::move(owner); }
  // Resolves {"scene": "identifier"} references to other scenes (storyboards).
  using SceneResolver = std::function<std::shared_ptr<os::Object>(const std::string&, ErrorPtr*)>;
  void setSceneResolver(SceneResolver r) { resolver_ = std::move(r); }

  // Makes an object and everything inside it; nullptr after a failure.
  std::shared_ptr<os::Object> build(const Value& description);
  // Connections made from the owner ({"outlets": {...}, "actions": [...]}).
  bool addOwnerConnections(const Value& connections);
  // Connects outlets and actions, activates constraints, gives controllers
  // their views (installed on first use, installSceneView) and calls the
  // awake-from-nib hooks. False after a failure.
  bool finish();

  const ErrorPtr& error() const { return error_; }
  // Objects by id.
  const std::map<std::string, std::shared_ptr<os::Object>>& objects() const { return ids_; }

  // Reads a scene file: <name>.<kind>.json (or <name>.<kind>) from the bundle
  // (nullptr: the main bundle). kind is "storyboard" or "nib".
  static Value readSceneFile(const std::string& name, const std::string& kind,
                             const std::shared_ptr<foundation::Bundle>& bundle, ErrorPtr* error);
  static ErrorPtr makeError(std::int64_t code, const std::string& message);

 private:
  struct Outlet {
    std::shared_ptr<os::Object> source;
    std::string property;
    std::string ref;
    std::string where;
  };
  struct Action {
    std::shared_ptr<os::Object> control;
    unsigned events;
    std::string selector;
    std::string ref;
    std::string where;
  };
  struct Constraint {
    std::shared_ptr<os::Object> view;
    Value description;
    std::string where;
  };
  bool fail(std::int64_t code, const std::string& message);
  std::string describe(const Value& description, const std::string& className) const;
  Value resolveValue(const Value& v);
  std::shared_ptr<os::Object> lookup(const std::string& ref, const std::string& where);
  bool buildView(View& view, const Value& description, const std::string& where);
  bool buildController(ViewController& controller, const Value& description,
                       const std::string& where);
  bool readConnections(const std::shared_ptr<os::Object>& source, const Value& description,
                       const std::string& where);
  bool registerPrototypes(View& view, const Value& prototypes, const std::string& where);

  std::string sceneName_;
  std::shared_ptr<foundation::Bundle> bundle_;
  std::shared_ptr<os::Object> owner_;
  SceneResolver resolver_;
  ErrorPtr error_;
  std::map<std::string, std::shared_ptr<os::Object>> ids_;
  std::vector<std::shared_ptr<os::Object>> made_;
  std::vector<Outlet> outlets_;
  std::vector<Action> actions_;
  std::vector<Constraint> constraints_;
  std::vector<std::pair<std::shared_ptr<ViewController>, ViewPtr>> controllerViews_;
  std::vector<std::function<bool()>> containment_;
};

// Gives a controller its view from a scene: the view is installed when the
// controller's view is first asked for, then viewDidLoad runs (a phone loads
// a storyboard controller's view lazily too). Installed, the view takes the
// main screen's size from its canvas (its frame as the scene gives it) as
// its autoresizing mask says.
void installSceneView(ViewController& controller, const ViewPtr& view);

}  // namespace os::ui

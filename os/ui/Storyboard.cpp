/*
 * Turns a parsed scene description into controllers, one new controller for each request. Both
 * public ways of instantiating end in the private instantiate, which looks the scene up and drives
 * a SceneLoader: resolver first, then build, owner and finish. A scene that contains another comes
 * back into instantiate through the resolver, one level deeper. Failures give nullptr and an error
 * when the caller asked for one.
 */
#include "os/ui/Storyboard.h"

#include "os/base/Log.h"
#include "os/ui/SceneLoader.h"

namespace os::ui {

StoryboardPtr Storyboard::storyboardWithName(const std::string& name,
                                             std::shared_ptr<foundation::Bundle> bundle,
                                             ErrorPtr* error) {
  Value d = SceneLoader::readSceneFile(name, "storyboard", bundle, error);
  if (d.isNil()) return nullptr;
  return storyboardWithDescription(std::move(d), name, std::move(bundle), error);
}

StoryboardPtr Storyboard::storyboardWithDescription(Value description, std::string name,
                                                    std::shared_ptr<foundation::Bundle> bundle,
                                                    ErrorPtr* error) {
  // Checking "scenes" here lets the later lookups treat it as a dictionary.
  if (!description.isDict() || !description["scenes"].isDict()) {
    if (error) {
      *error = SceneLoader::makeError(kSceneUnreadable,
                                      "Storyboard \"" + name + "\" has no \"scenes\" object");
    }
    return nullptr;
  }
  return std::make_shared<Storyboard>(std::move(description), std::move(name), std::move(bundle));
}

std::vector<std::string> Storyboard::identifiers() const { return description_["scenes"].keys(); }

ViewControllerPtr Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier,
                                                                      ErrorPtr* error) const {
  // A local error is used so the failure can be logged even when the caller passed no error
  // pointer.
  ErrorPtr err;
  auto c = instantiate(identifier, &err, 0);
  if (!c) {
    if (err) os::log("%@", err->localizedDescription());
    if (error) *error = err;
  }
  return c;
}

ViewControllerPtr Storyboard::instantiateInitialViewController(ErrorPtr* error) const {
  Value initial = description_["initialScene"];
  if (!initial.isString()) {
    if (error) {
      *error = SceneLoader::makeError(kSceneNotFound,
                                      "Storyboard \"" + name_ + "\" has no initial scene");
    }
    return nullptr;
  }
  return instantiateViewControllerWithIdentifier(initial.str(), error);
}

ViewControllerPtr Storyboard::instantiate(const std::string& identifier, ErrorPtr* error,
                                          int depth) const {
  Value scene = description_["scenes"][identifier];
  std::string sceneName = name_ + "/" + identifier;
  if (scene.isNil()) {
    if (error) {
      *error = SceneLoader::makeError(
          kSceneNotFound,
          "Storyboard \"" + name_ + "\" has no scene with identifier \"" + identifier + "\"");
    }
    return nullptr;
  }
  // Depths 0 to 16 are built, so 17 scenes may nest. A scene that contains itself would otherwise
  // recurse without end.
  if (depth > 16) {
    if (error) {
      *error = SceneLoader::makeError(kSceneUnreadable,
                                      "Scene \"" + sceneName + "\": scenes refer to each other");
    }
    return nullptr;
  }
  SceneLoader loader(sceneName, bundle_, nullptr);
  // The resolver holds a shared pointer to the storyboard, so the storyboard lives as long as the
  // loader keeps the resolver. shared_from_this needs the storyboard to be owned by a shared_ptr
  // already.
  auto self = std::static_pointer_cast<const Storyboard>(shared_from_this());
  loader.setSceneResolver([self, depth](const std::string& id, ErrorPtr* e) {
    return std::static_pointer_cast<os::Object>(self->instantiate(id, e, depth + 1));
  });
  auto object = loader.build(scene);
  auto controller = std::dynamic_pointer_cast<ViewController>(object);
  // Only an object of the wrong kind is reported here. When build gave nothing, the check below
  // passes on the loader's own error.
  if (object && !controller) {
    if (error) {
      *error = SceneLoader::makeError(
          kSceneUnreadable, "Scene \"" + sceneName + "\": its object is not a controller");
    }
    return nullptr;
  }
  // The scene's controller is the owner its objects refer to.
  loader.setOwner(controller);
  // finish runs after the owner is set, because the scene's connections refer to it. If it fails,
  // the controller already built is dropped.
  if (!controller || !loader.finish()) {
    if (error) *error = loader.error();
    return nullptr;
  }
  return controller;
}

}  // namespace os::ui

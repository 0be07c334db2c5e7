/*
 * Turns a scene description into live objects, and can give a controller its view that way. A nib
 * keeps only the description, its name and its bundle; each instantiation runs a new SceneLoader
 * over them, so no objects are shared between calls. Loading by name reads the file, checks its
 * form, builds the objects and then connects the owner.
 */
#include "os/ui/Nib.h"

#include "os/base/Log.h"
#include "os/runtime/Class.h"
#include "os/ui/SceneLoader.h"

namespace os::ui {

NibPtr Nib::nibWithNibName(const std::string& name, std::shared_ptr<foundation::Bundle> bundle,
                           ErrorPtr* error) {
  Value d = SceneLoader::readSceneFile(name, "nib", bundle, error);
  if (d.isNil()) return nullptr;
  return nibWithDescription(std::move(d), name, std::move(bundle), error);
}

NibPtr Nib::nibWithDescription(Value description, std::string name,
                               std::shared_ptr<foundation::Bundle> bundle, ErrorPtr* error) {
  // Checked here once, so instantiation can walk "objects" as an array without testing it again.
  if (!description.isDict() || !description["objects"].isArray()) {
    if (error) {
      *error = SceneLoader::makeError(kSceneUnreadable,
                                      "Scene \"" + name + "\": a nib lists its \"objects\"");
    }
    return nullptr;
  }
  return std::make_shared<Nib>(std::move(description), std::move(name), std::move(bundle));
}

std::vector<std::shared_ptr<os::Object>> Nib::instantiateWithOwner(
    const std::shared_ptr<os::Object>& owner, ErrorPtr* error) const {
  SceneLoader loader(name_, bundle_, owner);
  std::vector<std::shared_ptr<os::Object>> top;
  for (auto& d : description_["objects"].items()) {
    auto object = loader.build(d);
    // The first object that fails ends the building; the loader's error is looked at after the
    // loop.
    if (!object) break;
    top.push_back(object);
  }
  // Added after the loop, when the objects that the owner's connections may refer to have been
  // built.
  if (!loader.error()) loader.addOwnerConnections(description_["owner"]);
  if (loader.error() || !loader.finish()) {
    if (error) *error = loader.error();
    // A failure gives no objects at all, even if some were built before it.
    return {};
  }
  return top;
}

ViewPtr Nib::instantiateFirstView(const std::shared_ptr<os::Object>& owner) const {
  ErrorPtr error;
  auto objects = instantiateWithOwner(owner, &error);
  if (error) os::log("%@", error->localizedDescription());
  for (auto& o : objects) {
    if (auto v = std::dynamic_pointer_cast<View>(o)) return v;
  }
  return nullptr;
}

std::function<ViewPtr()> Nib::viewFactory() const {
  // The function holds a strong reference, so the nib lives as long as a table or view keeps the
  // factory. The nib must itself be owned by a shared_ptr.
  auto self = std::static_pointer_cast<const Nib>(shared_from_this());
  return [self] { return self->instantiateFirstView(); };
}

std::vector<std::shared_ptr<os::Object>> Nib::loadNibNamed(
    const std::string& name, const std::shared_ptr<os::Object>& owner,
    std::shared_ptr<foundation::Bundle> bundle, ErrorPtr* error) {
  auto nib = nibWithNibName(name, std::move(bundle), error);
  if (!nib) return {};
  return nib->instantiateWithOwner(owner, error);
}

bool Nib::loadControllerView(ViewController& controller, std::string nibName,
                             std::shared_ptr<foundation::Bundle> bundle, ErrorPtr* error) {
  auto owner = std::static_pointer_cast<os::Object>(controller.shared_from_this());
  // Without a name, the registered class name is used, or className() when the class is not
  // registered.
  if (nibName.empty()) {
    const auto* cls = runtime::Class::of(controller);
    nibName = cls ? cls->name() : controller.className();
  }
  auto nib = nibWithNibName(nibName, std::move(bundle), error);
  if (!nib) return false;
  // The owner's "view" outlet sets the view at once; it is taken back and
  // installed the way scenes install controller views.
  ErrorPtr err;
  auto objects = nib->instantiateWithOwner(owner, &err);
  if (err) {
    if (error) *error = err;
    return false;
  }
  auto view = controller.viewIfLoaded();
  if (!view) {
    if (error) {
      *error = SceneLoader::makeError(kSceneMissingOutlet, "Scene \"" + nibName +
                                                               "\": the owner's \"view\" outlet "
                                                               "is not connected");
    }
    return false;
  }
  // The local reference keeps the view alive while the controller lets go of it.
  controller.setView(nullptr);
  installSceneView(controller, view);
  return true;
}

}  // namespace os::ui

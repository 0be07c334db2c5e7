/*
 * Turns the JSON description of a scene into live objects in two phases. The build phase walks the
 * description recursively, creating objects by class name and setting their properties, while
 * outlets, actions, constraint details, containment and controller views are put aside in member
 * lists. The finish phase plays those lists back once the ids are known, which is why an object
 * may refer to one written after it. The first failure is kept in error_, and neither phase starts
 * once it is set. Cell prototypes become factories that run a separate loader for each cell.
 */
#include "os/ui/SceneLoader.h"

#include <map>

#include "os/base/Log.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/JSONSerialization.h"
#include "os/runtime/KeyValueCoding.h"
#include "os/ui/CollectionView.h"
#include "os/ui/Control.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/PendingSceneView.h"
#include "os/ui/Presentation.h"
#include "os/ui/SceneKeyPath.h"
#include "os/ui/SceneValues.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/TableView.h"

namespace os::ui {

namespace {

// Spellings accepted for an action's "event", matched exactly, case included. The map is built on
// the first call and shared by later ones, so the reference and its iterators stay valid.
const std::map<std::string, ControlEvents>& eventNames() {
  static const std::map<std::string, ControlEvents> names = {
      {"touchDown", kControlEventTouchDown},
      {"touchDownRepeat", kControlEventTouchDownRepeat},
      {"touchDragInside", kControlEventTouchDragInside},
      {"touchDragOutside", kControlEventTouchDragOutside},
      {"touchDragEnter", kControlEventTouchDragEnter},
      {"touchDragExit", kControlEventTouchDragExit},
      {"touchUpInside", kControlEventTouchUpInside},
      {"touchUpOutside", kControlEventTouchUpOutside},
      {"touchCancel", kControlEventTouchCancel},
      {"valueChanged", kControlEventValueChanged},
      {"primaryActionTriggered", kControlEventPrimaryActionTriggered},
      {"editingDidBegin", kControlEventEditingDidBegin},
      {"editingChanged", kControlEventEditingChanged},
      {"editingDidEnd", kControlEventEditingDidEnd},
      {"editingDidEndOnExit", kControlEventEditingDidEndOnExit},
      {"allTouchEvents", kControlEventAllTouchEvents},
      {"allEditingEvents", kControlEventAllEditingEvents},
      {"allEvents", kControlEventAllEvents},
  };
  return names;
}

// Spellings accepted for a constraint's "attribute" and "toAttribute". buildView checks the first
// against this map and finish checks the second, so a name added here is accepted in both places.
const std::map<std::string, LayoutAttribute>& attributeNames() {
  static const std::map<std::string, LayoutAttribute> names = {
      {"left", LayoutAttribute::Left},
      {"right", LayoutAttribute::Right},
      {"top", LayoutAttribute::Top},
      {"bottom", LayoutAttribute::Bottom},
      {"leading", LayoutAttribute::Leading},
      {"trailing", LayoutAttribute::Trailing},
      {"width", LayoutAttribute::Width},
      {"height", LayoutAttribute::Height},
      {"centerX", LayoutAttribute::CenterX},
      {"centerY", LayoutAttribute::CenterY},
      {"notAnAttribute", LayoutAttribute::NotAnAttribute},
  };
  return names;
}

// The awake-from-nib hook: the C++ virtual where the class has one,
// else a registered "awakeFromNib" method.
template <typename T>
bool callAwakeHook(T* object) {
  // Decided at compile time: for a class without an awakeFromNib member the call is not compiled
  // at all and the function returns false. A null object, which is what a failed dynamic_cast in
  // awake gives, also returns false, so the caller goes on to its next choice.
  if constexpr (requires(T & x) { x.awakeFromNib(); }) {
    if (object) {
      object->awakeFromNib();
      return true;
    }
  }
  (void)object;
  return false;
}

// Runs at most one hook per object. A view or controller whose C++ hook ran returns early, so a
// registered method of the same name is not performed on top of it. Objects that are neither, such
// as constraints, reach the selector check, and having no hook is not an error.
void awake(os::Object& object) {
  if (callAwakeHook(dynamic_cast<View*>(&object))) return;
  if (callAwakeHook(dynamic_cast<ViewController*>(&object))) return;
  if (runtime::respondsToSelector(object, "awakeFromNib")) runtime::perform(object, "awakeFromNib");
}

}  // namespace

void installSceneView(ViewController& controller, const ViewPtr& view) {
  detail::setPendingSceneView(controller, view);
}

SceneLoader::SceneLoader(std::string sceneName, std::shared_ptr<foundation::Bundle> bundle,
                         std::shared_ptr<os::Object> owner)
    : sceneName_(std::move(sceneName)), bundle_(std::move(bundle)), owner_(std::move(owner)) {}

// Adds no scene name, because readSceneFile uses it before there is a loader; fail adds the name
// for errors raised during a load.
ErrorPtr SceneLoader::makeError(std::int64_t code, const std::string& message) {
  return Error::withDescription(kSceneErrorDomain, code, message);
}

// Keeps the first error and ignores later ones, so the message names the root cause even when
// callers report again on the way out. For example, a constraint with an unknown "item" fails in
// lookup and once more in finish, and the text about the missing id is the one that stays. The
// result is false in both cases, so that callers can write "return fail(...)".
bool SceneLoader::fail(std::int64_t code, const std::string& message) {
  if (!error_) error_ = makeError(code, "Scene \"" + sceneName_ + "\": " + message);
  return false;
}

// Text used as "where" in messages: a UILabel-like class Label with id "title" gives Label
// "title", and without a string id just Label.
std::string SceneLoader::describe(const Value& d, const std::string& className) const {
  if (d["id"].isString()) return className + " \"" + d["id"].str() + "\"";
  return className;
}

// Returns a nil Value on failure. The error, if the caller passed a place for it, tells a file
// that was not found (kSceneNotFound) from one that cannot be read or does not hold a JSON object
// (kSceneUnreadable).
Value SceneLoader::readSceneFile(const std::string& name, const std::string& kind,
                                 const std::shared_ptr<foundation::Bundle>& bundle,
                                 ErrorPtr* error) {
  auto b = bundle ? bundle : foundation::Bundle::mainBundle();
  std::string path;
  if (b) {
    // The type passed is the kind plus ".json" first: name "Main" and kind "storyboard" look for
    // Main.storyboard.json, then for Main.storyboard. When both exist the .json file wins.
    path = b->pathForResource(name, kind + ".json");
    if (path.empty()) path = b->pathForResource(name, kind);
  }
  if (path.empty()) {
    if (error) {
      *error = makeError(kSceneNotFound, "Could not find a " + kind + " named \"" + name +
                                             "\" in bundle " + (b ? b->bundlePath() : "(none)"));
    }
    return Value();
  }
  ErrorPtr readError;
  auto data = foundation::FileManager::dataWithContentsOfFile(path, &readError);
  if (!data) {
    if (error) *error = makeError(kSceneUnreadable, "Could not read " + path);
    return Value();
  }
  ErrorPtr jsonError;
  Value json = foundation::JSONSerialization::JSONObjectWithData(*data, 0, &jsonError);
  // Also catches valid JSON whose top level is something else, such as a list. The parser may have
  // no error to give then, so its description is added only when there is one.
  if (!json.isDict()) {
    if (error) {
      *error = makeError(kSceneUnreadable,
                         "The " + kind + " " + path + " is not a JSON object" +
                             (jsonError ? ": " + jsonError->localizedDescription() : ""));
    }
    return Value();
  }
  return json;
}

// Tagged values: {"@image": "name"} and {"@color": ...}.
Value SceneLoader::resolveValue(const Value& v) {
  // Only a dictionary with exactly one entry can be a tag; one with two or more keys is passed on
  // unchanged as plain data. Tags nested deeper inside a value are not searched for.
  if (!v.isDict() || v.count() != 1) return v;
  if (v["@image"].isString()) {
    const std::string& name = v["@image"].str();
    ImagePtr image;
    // The scene's own bundle comes first, then the default lookup. A missing image is logged and
    // gives nil instead of stopping the load, so the property is then set to nil. A color that
    // cannot be read gives nil as well, without a log line.
    if (bundle_) image = graphics::Image::imageNamed(name, *bundle_);
    if (!image) image = graphics::Image::imageNamed(name);
    if (!image) {
      os::log("Scene \"%@\": no image named \"%@\"", sceneName_, name);
      return Value();
    }
    return Value(std::const_pointer_cast<graphics::Image>(image));
  }
  if (v.contains("@color")) {
    auto c = scene::colorFrom(v["@color"]);
    return c ? os::ui::toValue(*c) : Value();
  }
  return v;
}

// Creates one object, then its contents by calling itself through buildView and buildController.
// Nothing is connected here, so the result is usable only after finish. After a failure it returns
// nullptr, and every later call does the same because error_ stays set.
std::shared_ptr<os::Object> SceneLoader::build(const Value& d) {
  if (error_) return nullptr;
  // A reference to another scene, unless a "class" key is present, which makes it an ordinary
  // object. The resolved object is returned as it is: it does not enter ids_ or made_, so this
  // loader neither finds it by id nor calls its awake hook.
  if (d.isDict() && d["scene"].isString() && !d.contains("class")) {
    if (!resolver_) {
      fail(kSceneUnknownObject,
           "a reference to scene \"" + d["scene"].str() + "\" outside a storyboard");
      return nullptr;
    }
    ErrorPtr err;
    auto object = resolver_(d["scene"].str(), &err);
    if (!object) {
      if (!error_) error_ = err;
      return nullptr;
    }
    return object;
  }
  if (!d.isDict() || !d["class"].isString()) {
    fail(kSceneUnreadable, "an object without a \"class\": " + os::describe(d));
    return nullptr;
  }
  const std::string& className = d["class"].str();
  std::string where = describe(d, className);
  const runtime::Class* cls = runtime::Class::named(className);
  if (!cls) {
    fail(kSceneMissingClass, "class \"" + className + "\" is not registered");
    return nullptr;
  }
  auto object = cls->createInstance();
  if (!object) {
    fail(kSceneMissingClass, "class \"" + className + "\" cannot be instantiated");
    return nullptr;
  }
  if (d["id"].isString()) {
    const std::string& id = d["id"].str();
    // "owner" is reserved because lookup answers it before it consults ids_. The id is entered
    // before the children are built, so a child that repeats its parent's id is caught here.
    if (id == "owner" || ids_.count(id)) {
      fail(kSceneUnreadable, "the id \"" + id + "\" is used twice");
      return nullptr;
    }
    ids_[id] = object;
  }
  // Added before the contents are built, so made_ lists a parent ahead of its children, and finish
  // calls the awake hooks in that order.
  made_.push_back(object);

  // Properties, in the order written.
  Value props = d["properties"];
  if (!props.isNil() && !props.isDict()) {
    fail(kSceneUnreadable, where + ": \"properties\" is not an object");
    return nullptr;
  }
  for (auto& [key, raw] : props.entries()) {
    ErrorPtr err;
    // A key may be a dotted path ("layer.borderUIColor"), and name a
    // property that a category declares (os/ui/SceneKeyPath.h).
    if (!setValueForKeyPath(*object, key, resolveValue(raw), &err)) {
      fail(kSceneBadProperty, where + ": property \"" + key + "\" cannot be set (" +
                                  (err ? err->localizedDescription() : std::string("refused")) +
                                  ")");
      return nullptr;
    }
  }
  // An object that is neither a view nor a controller passes both casts by; it can still have
  // properties, outlets and actions.
  if (auto view = std::dynamic_pointer_cast<View>(object)) {
    if (!buildView(*view, d, where)) return nullptr;
  }
  if (auto controller = std::dynamic_pointer_cast<ViewController>(object)) {
    if (!buildController(*controller, d, where)) return nullptr;
  }
  if (!readConnections(object, d, where)) return nullptr;
  return object;
}

// Checks the layout of "outlets" and "actions" and records them for finish. Whether the ids exist,
// the class has the property or the source is a control is not known to be right until finish
// tests it.
bool SceneLoader::readConnections(const std::shared_ptr<os::Object>& source, const Value& d,
                                  const std::string& where) {
  Value outlets = d["outlets"];
  if (!outlets.isNil() && !outlets.isDict()) {
    return fail(kSceneUnreadable, where + ": \"outlets\" is not an object");
  }
  for (auto& [property, ref] : outlets.entries()) {
    if (!ref.isString()) {
      return fail(kSceneUnreadable, where + ": outlet \"" + property + "\" names no object");
    }
    outlets_.push_back(Outlet{source, property, ref.str(), where});
  }
  Value actions = d["actions"];
  if (!actions.isNil() && !actions.isArray()) {
    return fail(kSceneUnreadable, where + ": \"actions\" is not a list");
  }
  for (auto& a : actions.items()) {
    // Defaults keep the common case short: {"selector": "save"} becomes touchUpInside with target
    // "owner". A value that is not a string falls back to the default too, while an unknown event
    // name is an error.
    std::string event = a["event"].isString() ? a["event"].str() : "touchUpInside";
    auto it = eventNames().find(event);
    if (it == eventNames().end()) {
      return fail(kSceneUnreadable, where + ": unknown control event \"" + event + "\"");
    }
    if (!a["selector"].isString() || a["selector"].str().empty()) {
      return fail(kSceneUnreadable, where + ": an action without a \"selector\"");
    }
    std::string target = a["target"].isString() ? a["target"].str() : "owner";
    actions_.push_back(Action{source, it->second, a["selector"].str(), target, where});
  }
  return true;
}

bool SceneLoader::addOwnerConnections(const Value& connections) {
  if (connections.isNil()) return true;
  if (!connections.isDict()) return fail(kSceneUnreadable, "\"owner\" is not an object");
  // The owner may be absent (nib loaded without one): its connections are
  // then skipped at finish; the source is resolved then.
  Value outlets = connections["outlets"];
  if (!outlets.isNil() && !outlets.isDict()) {
    return fail(kSceneUnreadable, "owner: \"outlets\" is not an object");
  }
  for (auto& [property, ref] : outlets.entries()) {
    if (!ref.isString()) return fail(kSceneUnreadable, "owner: outlet \"" + property + "\"");
    // The null source marks the outlet as the owner's. finish puts the current owner_ in its
    // place, so setOwner may still be called after this.
    outlets_.push_back(Outlet{nullptr, property, ref.str(), "owner"});
  }
  return true;
}

// Adds subviews in the order listed, building each one completely before it is attached.
// Constraints follow, and only their ids are registered here, as their items may lie in parts of
// the scene that are not built yet.
bool SceneLoader::buildView(View& view, const Value& d, const std::string& where) {
  Value subviews = d["subviews"];
  if (!subviews.isNil() && !subviews.isArray()) {
    return fail(kSceneUnreadable, where + ": \"subviews\" is not a list");
  }
  for (auto& s : subviews.items()) {
    auto child = build(s);
    if (!child) return false;
    auto childView = std::dynamic_pointer_cast<View>(child);
    if (!childView) {
      return fail(kSceneUnreadable,
                  where + ": subview of class \"" + s["class"].str() + "\" is not a view");
    }
    view.addSubview(childView);
  }
  Value constraints = d["constraints"];
  if (!constraints.isNil() && !constraints.isArray()) {
    return fail(kSceneUnreadable, where + ": \"constraints\" is not a list");
  }
  for (auto& c : constraints.items()) {
    // This check is what allows finish to call attributeNames().at() on "attribute" without a
    // test; at() throws for a name the map lacks.
    if (!c.isDict() || !c["attribute"].isString() ||
        !attributeNames().count(c["attribute"].str())) {
      return fail(kSceneUnreadable, where + ": a constraint without a known \"attribute\"");
    }
    auto self = std::static_pointer_cast<os::Object>(view.shared_from_this());
    // The constraint object exists now (so outlets can name it).
    auto constraint = std::make_shared<LayoutConstraint>();
    if (c["id"].isString()) {
      if (ids_.count(c["id"].str())) {
        return fail(kSceneUnreadable, "the id \"" + c["id"].str() + "\" is used twice");
      }
      ids_[c["id"].str()] = constraint;
    }
    constraints_.push_back(Constraint{self, c, where});
    made_.push_back(constraint);
  }
  if (!d["prototypes"].isNil()) return registerPrototypes(view, d["prototypes"], where);
  return true;
}

bool SceneLoader::registerPrototypes(View& view, const Value& prototypes,
                                     const std::string& where) {
  if (!prototypes.isArray())
    return fail(kSceneUnreadable, where + ": \"prototypes\" is not a list");
  auto* table = dynamic_cast<TableView*>(&view);
  auto* collection = dynamic_cast<CollectionView*>(&view);
  if (!table && !collection) {
    return fail(kSceneUnreadable, where + ": only table and collection views have prototypes");
  }
  for (auto& p : prototypes.items()) {
    if (!p["reuseIdentifier"].isString()) {
      return fail(kSceneUnreadable, where + ": a prototype without a \"reuseIdentifier\"");
    }
    // Checked now so that a wrong class name stops the load. Other mistakes in a prototype show up
    // only when a cell is made, where they are logged and give a null view.
    if (!p["class"].isString() || !runtime::Class::named(p["class"].str())) {
      return fail(kSceneMissingClass,
                  where + ": prototype class \"" + p["class"].str() + "\" is not registered");
    }
    std::string id = p["reuseIdentifier"].str();
    // Held weakly because the factory is stored in the table or collection view, and a strong
    // pointer could keep the owner alive through its own view. owner_ is read at this point, so a
    // setOwner after the view is built does not reach the cells.
    std::weak_ptr<os::Object> owner = owner_;
    std::string name = sceneName_ + "/" + id;
    auto bundle = bundle_;
    Value description = p;
    // Each cell gets a new loader, so the ids inside a prototype are private to that cell and the
    // same description can be built many times. That loader has no scene resolver, so a {"scene":
    // ...} reference inside a prototype fails.
    auto make = [description, owner, name, bundle]() -> ViewPtr {
      SceneLoader loader(name, bundle, owner.lock());
      auto object = loader.build(description);
      if (!object || !loader.finish()) {
        os::log("%@", loader.error() ? loader.error()->localizedDescription() : name);
        return nullptr;
      }
      if (auto cell = std::dynamic_pointer_cast<TableViewCell>(object)) {
        // An identifier that the prototype's own properties have set is kept. Otherwise it comes
        // from the end of the loader's name: "Users/UserCell" gives "UserCell".
        if (cell->reuseIdentifier().empty())
          cell->setReuseIdentifier(name.substr(name.rfind('/') + 1));
      }
      return std::dynamic_pointer_cast<View>(object);
    };
    if (table) table->registerNib(make, id);
    if (collection) collection->registerNib(make, id);
  }
  return true;
}

// Builds the controller's view and contained controllers now but only records how they belong
// together; finish does the containment and hands over the views. The bar items are filled in at
// once.
bool SceneLoader::buildController(ViewController& controller, const Value& d,
                                  const std::string& where) {
  auto self = std::static_pointer_cast<ViewController>(controller.shared_from_this());
  if (!d["view"].isNil()) {
    auto object = build(d["view"]);
    if (!object) return false;
    auto view = std::dynamic_pointer_cast<View>(object);
    if (!view) return fail(kSceneUnreadable, where + ": its \"view\" is not a view");
    controllerViews_.emplace_back(self, view);
  }
  for (const char* key : {"navigationItem", "tabBarItem"}) {
    Value item = d[key];
    if (item.isNil()) continue;
    if (!item.isDict()) return fail(kSceneUnreadable, where + ": \"" + key + "\" is not an object");
    std::shared_ptr<os::Object> target =
        std::string(key) == "navigationItem"
            ? std::static_pointer_cast<os::Object>(navigationItem(controller))
            : std::static_pointer_cast<os::Object>(tabBarItem(controller));
    // These keys are plain property names, set with setValueForKey, not the dotted paths that an
    // object's "properties" allow. Tagged images and colors are resolved in the same way.
    for (auto& [k, v] : item.entries()) {
      ErrorPtr err;
      if (!runtime::setValueForKey(*target, k, resolveValue(v), &err)) {
        return fail(kSceneBadProperty,
                    where + ": " + key + " property \"" + k + "\" cannot be set");
      }
    }
  }
  // Contained controllers: a navigation controller's root, a container's
  // controllers.
  std::vector<ViewControllerPtr> children;
  Value list = d["viewControllers"];
  // Treated as a list of one, and it replaces "viewControllers" when both are written.
  if (!d["rootViewController"].isNil()) list = Value::array({d["rootViewController"]});
  if (!list.isNil() && !list.isArray()) {
    return fail(kSceneUnreadable, where + ": \"viewControllers\" is not a list");
  }
  for (auto& c : list.items()) {
    auto object = build(c);
    if (!object) return false;
    auto child = std::dynamic_pointer_cast<ViewController>(object);
    if (!child) return fail(kSceneUnreadable, where + ": a contained object is not a controller");
    children.push_back(child);
  }
  if (!children.empty()) {
    // The step holds shared pointers to the parent and the children, so they stay alive until it
    // has run. Navigation and tab bar controllers take the whole list in one call; any other
    // controller gets each child added and then told of its new parent. The children's views are
    // not placed here.
    containment_.push_back([self, children] {
      if (auto nav = std::dynamic_pointer_cast<NavigationController>(self)) {
        nav->setViewControllers(children, false);
      } else if (auto tab = std::dynamic_pointer_cast<TabBarController>(self)) {
        tab->setViewControllers(children, false);
      } else {
        for (auto& c : children) {
          self->addChildViewController(c);
          c->didMoveToParentViewController(self.get());
        }
      }
      return true;
    });
  }
  return true;
}

// Returns null in two cases: an unknown id, which also records an error, and "owner" when there is
// none, which does not. Callers that accept a missing owner must look at error_ to tell them
// apart.
std::shared_ptr<os::Object> SceneLoader::lookup(const std::string& ref, const std::string& where) {
  if (ref == "owner") return owner_;
  auto it = ids_.find(ref);
  if (it == ids_.end()) {
    fail(kSceneUnknownObject, where + ": no object with id \"" + ref + "\"");
    return nullptr;
  }
  return it->second;
}

// Call it once, after everything is built: the lists are not emptied, so a second call would add
// the action targets again. It stops at the first failure and does not undo the steps already
// done.
bool SceneLoader::finish() {
  if (error_) return false;
  // Constraints first, so outlets see them active.
  for (auto& c : constraints_) {
    const Value& d = c.description;
    // Without "item" the constraint applies to the view that lists it. Without "toItem" there is
    // no second view: {"attribute": "width", "constant": 44} on a view gives its width, Equal, no
    // second item, NotAnAttribute, multiplier 1.0 and constant 44.
    ViewPtr first = std::dynamic_pointer_cast<View>(c.view);
    if (d["item"].isString()) {
      first = std::dynamic_pointer_cast<View>(lookup(d["item"].str(), c.where));
      if (!first) return fail(kSceneUnknownObject, c.where + ": constraint item is not a view");
    }
    ViewPtr second;
    if (d["toItem"].isString()) {
      second = std::dynamic_pointer_cast<View>(lookup(d["toItem"].str(), c.where));
      if (!second) return fail(kSceneUnknownObject, c.where + ": constraint toItem is not a view");
    }
    LayoutAttribute toAttribute = LayoutAttribute::NotAnAttribute;
    if (d["toAttribute"].isString()) {
      auto it = attributeNames().find(d["toAttribute"].str());
      if (it == attributeNames().end()) {
        return fail(kSceneUnreadable, c.where + ": unknown constraint attribute");
      }
      toAttribute = it->second;
    }
    LayoutRelation relation = LayoutRelation::Equal;
    if (d["relation"].isString()) {
      const std::string& r = d["relation"].str();
      if (r == "lessThanOrEqual") {
        relation = LayoutRelation::LessThanOrEqual;
      } else if (r == "greaterThanOrEqual") {
        relation = LayoutRelation::GreaterThanOrEqual;
      } else if (r != "equal") {
        return fail(kSceneUnreadable, c.where + ": unknown constraint relation \"" + r + "\"");
      }
    }
    auto made = LayoutConstraint::constraintWithItem(
        first, attributeNames().at(d["attribute"].str()), relation, second, toAttribute,
        d["multiplier"].isNumber() ? d["multiplier"].doubleValue() : 1.0,
        d["constant"].doubleValue());
    // The object registered under the id (if any) takes the made one's values.
    std::shared_ptr<LayoutConstraint> target = made;
    // The values are copied into the registered object, not the pointer replaced, because made_
    // and ids_ already share that object and outlets will be given it.
    if (d["id"].isString()) {
      target = std::dynamic_pointer_cast<LayoutConstraint>(ids_[d["id"].str()]);
      *target = *made;
    }
    if (d["identifier"].isString()) target->setIdentifier(d["identifier"].str());
    if (d["priority"].isNumber()) target->setPriority(d["priority"].doubleValue());
    // Activation comes last, when identifier and priority are in place, and on the target, so the
    // object an outlet holds is the active one. Leaving out "active" means active.
    if (!d.contains("active") || d["active"].boolValue()) target->setActive(true);
  }
  for (auto& o : outlets_) {
    auto source = o.source ? o.source : owner_;
    if (!source) continue;  // no owner: its outlets are not connected
    auto destination = lookup(o.ref, o.where);
    if (!destination) return false;
    ErrorPtr err;
    if (!runtime::setValueForKey(*source, o.property, Value(destination), &err)) {
      std::string sourceClass = source->className();
      if (const auto* cls = runtime::Class::of(*source)) sourceClass = cls->name();
      // An unknown key means the class has no such property; other errors are reported as a
      // property that cannot hold the destination's class. Both use kSceneMissingOutlet, and only
      // the text differs.
      if (err && err->code() == runtime::kUnknownKey) {
        return fail(kSceneMissingOutlet, o.where + ": outlet \"" + o.property + "\": class " +
                                             sourceClass + " has no property of that name");
      }
      return fail(kSceneMissingOutlet, o.where + ": outlet \"" + o.property + "\" of class " +
                                           sourceClass + " cannot hold a " +
                                           destination->className());
    }
  }
  for (auto& a : actions_) {
    auto control = std::dynamic_pointer_cast<Control>(a.control);
    if (!control) return fail(kSceneUnreadable, a.where + ": only controls have actions");
    auto target = lookup(a.ref, a.where);
    // Tested before the null check, since an unknown id must end the load while an absent owner
    // only skips the action.
    if (error_) return false;
    if (!target) continue;  // no owner: its actions are not connected
    if (!runtime::respondsToSelector(*target, a.selector)) {
      std::string targetClass = target->className();
      if (const auto* cls = runtime::Class::of(*target)) targetClass = cls->name();
      return fail(kSceneMissingAction, a.where + ": action \"" + a.selector + "\": class " +
                                           targetClass + " has no method of that name");
    }
    control->addTarget(target, a.selector, a.events);
  }
  for (auto& step : containment_) {
    if (!step()) return false;
  }
  for (auto& [controller, view] : controllerViews_) installSceneView(*controller, view);
  // Last of all, so the hooks find outlets set, actions connected and child controllers in place.
  // For a view A with a subview B, made_ holds A and then B, so A wakes first.
  for (auto& object : made_) awake(*object);
  return true;
}

}  // namespace os::ui

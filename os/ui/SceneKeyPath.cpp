/*
 * Reads and writes properties along dotted paths. Both public functions have walk follow the steps
 * before the last, then read or write the last on the object reached. Each step tries the object's
 * own class first and turns to categoryProperty only when the key is unknown there.
 */
#include "os/ui/SceneKeyPath.h"

#include <memory>

#include "os/runtime/KeyValueCoding.h"
#include "os/ui/SceneLoader.h"

namespace os::ui {

namespace {

bool isUnknownKey(const ErrorPtr& error) {
  return error && error->domain() == runtime::kRuntimeErrorDomain &&
         error->code() == runtime::kUnknownKey;
}

// One step: the class's own property (or its undefined-key hook), else a
// category's.
Value valueForKeyStep(os::Object& object, std::string_view key, ErrorPtr* error) {
  ErrorPtr err;
  Value v = runtime::valueForKey(object, key, &err);
  if (isUnknownKey(err)) {
    if (const runtime::Property* p = categoryProperty(*runtime::Class::of(object), key)) {
      return p->get(object, error);
    }
  }
  // Written on success too, where err is null, so an earlier error is cleared.
  if (error) *error = err;
  return v;
}

bool setValueForKeyStep(os::Object& object, std::string_view key, const Value& value,
                        ErrorPtr* error) {
  ErrorPtr err;
  if (runtime::setValueForKey(object, key, value, &err)) return true;
  // A read-only property or a value of the wrong type keeps its own error; a category is consulted
  // only for a key the class lacks.
  if (isUnknownKey(err)) {
    if (const runtime::Property* p = categoryProperty(*runtime::Class::of(object), key)) {
      return p->set(object, value, error);
    }
  }
  if (error) *error = err;
  return false;
}

// The object the steps before the last lead to (nullptr and an error when
// one of them answers no object); *last receives the last step, *keep holds
// the object reached when it is not the first.
os::Object* walk(os::Object& object, std::string_view keyPath, std::string_view* last,
                 std::shared_ptr<os::Object>* keep, ErrorPtr* error) {
  os::Object* current = &object;
  std::size_t start = 0;
  // For "layer.borderWidth" the first dot is at 5: the key is "layer", start becomes 6 and the
  // last step is "borderWidth". Without a dot the loop is skipped and the starting object is the
  // target.
  for (std::size_t dot = keyPath.find('.'); dot != std::string_view::npos;
       dot = keyPath.find('.', start)) {
    std::string_view key = keyPath.substr(start, dot - start);
    ErrorPtr err;
    Value v = valueForKeyStep(*current, key, &err);
    if (err) {
      if (error) *error = err;
      return nullptr;
    }
    *keep = v.object();
    if (!*keep) {
      if (error) {
        *error = Error::withDescription(kSceneErrorDomain, kSceneBadProperty,
                                        "the key path \"" + std::string(keyPath) + "\" passes \"" +
                                            std::string(key) + "\", which is " +
                                            (v.isNil() ? std::string("nil") : "not an object"));
      }
      return nullptr;
    }
    // *keep owns the object that current points to, so callers must hold keep until they have
    // finished with the result.
    current = keep->get();
    start = dot + 1;
  }
  *last = keyPath.substr(start);
  return current;
}

}  // namespace

std::string categoryClassName(std::string_view className, std::string_view category) {
  return std::string(className) + "(" + std::string(category) + ")";
}

const runtime::Property* categoryProperty(const runtime::Class& cls, std::string_view key) {
  const auto all = runtime::Class::all();
  for (const runtime::Class* c = &cls; c; c = c->superclass()) {
    const std::string prefix = c->name() + "(";
    for (const runtime::Class* candidate : all) {
      const std::string& name = candidate->name();
      // With the prefix "CALayer(", 8 characters long, a name needs at least 10, so "CALayer()" is
      // passed over and "CALayer(X)" qualifies. A class with a superclass or a factory is not
      // taken for a category, whatever its name.
      if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
          name.back() != ')' || candidate->superclass() || candidate->hasFactory()) {
        continue;
      }
      for (const runtime::Property* p : candidate->declaredProperties()) {
        // If two categories of one class declare the same key, the order of Class::all decides.
        if (p->name() == key) return p;
      }
    }
  }
  return nullptr;
}

Value valueForKeyPath(os::Object& object, std::string_view keyPath, ErrorPtr* error) {
  std::string_view last;
  std::shared_ptr<os::Object> keep;
  os::Object* target = walk(object, keyPath, &last, &keep, error);
  if (!target) return Value();
  return valueForKeyStep(*target, last, error);
}

bool setValueForKeyPath(os::Object& object, std::string_view keyPath, const Value& value,
                        ErrorPtr* error) {
  std::string_view last;
  std::shared_ptr<os::Object> keep;
  os::Object* target = walk(object, keyPath, &last, &keep, error);
  if (!target) return false;
  return setValueForKeyStep(*target, last, value, error);
}

}  // namespace os::ui

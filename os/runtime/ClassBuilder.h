// os::runtime::ClassBuilder: registers a C++ class (derived from os::Object)
// with the runtime: its name, superclass name, factory, properties, class hooks
// and instance methods. The class is published when the builder is destroyed
// (or commit() is called); it cannot change afterwards.
//
//   class Person : public os::Object {
//    public:
//     std::string name;
//     int age = 0;
//     std::shared_ptr<Address> home;
//     os::Value tags;  // an NSArray
//     double height() const;
//     void setHeight(double);
//   };
//
//   OS_RUNTIME_REGISTER(Person) {
//     os::runtime::ClassBuilder<Person>("Person")  // superclass "NSObject"
//         .property("name", &Person::name)          // @"NSString"
//         .property("age", &Person::age)            // "i"
//         .property("home", &Person::home)          // @"Address"
//         .property("tags", &Person::tags, "NSArray")
//         .property("height", &Person::height, &Person::setHeight)
//         .classHook("mk_replacedKeyFromPropertyName",
//                    [] { return os::Value::dict({{"name", "user_name"}}); });
//   }
//
// OS_RUNTIME_REGISTER runs its body once, before main, in whichever file it is
// written. A static library member that nothing refers to is not linked, so
// the classes a library's scenes find only by name register together in one
// unit of their own (os/ui/UIClasses.cpp, SceneClasses.cpp) that the library
// keeps with a link option (LINKER:--undefined=<a symbol of that unit>): a
// registration written in a header would be compiled again in every unit that
// includes it. A builder can also be used directly in any function.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "os/base/Value.h"
#include "os/runtime/Class.h"
#include "os/runtime/Property.h"

namespace os::runtime {

namespace detail {

template <typename P>
struct MemberPointer {};
template <typename M, typename C>
struct MemberPointer<M C::*> {
  using Type = M;
  using Owner = C;
};

// A pointer to a writable data member of T or of a C++ base of T.
template <typename P, typename T>
concept StoredMemberOf =
    std::is_member_object_pointer_v<P> && !std::is_const_v<typename MemberPointer<P>::Type> &&
    std::is_base_of_v<typename MemberPointer<P>::Owner, T>;
template <typename P, typename T>
concept ValueMemberOf =
    StoredMemberOf<P, T> && std::is_same_v<typename MemberPointer<P>::Type, os::Value>;

// A member function or callable reading a property of a T.
template <typename G, typename T>
concept GetterOf = !std::is_member_object_pointer_v<G> && std::is_invocable_v<G, T&>;
template <typename G, typename T>
using GetterValue = std::remove_cvref_t<std::invoke_result_t<G, T&>>;

// The object as a T, or nullptr. An object of exactly T (the common case:
// instances the class made) is told apart by its type alone, without the
// search through its bases that a dynamic cast makes.
template <typename T>
T* asInstance(os::Object& object) {
  if constexpr (requires { static_cast<T*>(&object); }) {  // not through a virtual base
    if (typeid(object) == typeid(T)) return static_cast<T*>(&object);
  }
  return dynamic_cast<T*>(&object);
}

}  // namespace detail

template <typename T>
class ClassBuilder {
  static_assert(std::is_base_of_v<os::Object, T>, "registered classes derive from os::Object");

 public:
  explicit ClassBuilder(std::string name, std::string superclassName = "NSObject")
      : cls_(std::make_shared<Class>(Class::Token(), std::move(name), std::move(superclassName),
                                     &typeid(T))) {
    cls_->isInstance_ = [](const os::Object& o) { return dynamic_cast<const T*>(&o) != nullptr; };
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      cls_->factory_ = [] { return std::static_pointer_cast<os::Object>(std::make_shared<T>()); };
    }
  }
  ClassBuilder(const ClassBuilder&) = delete;
  ClassBuilder& operator=(const ClassBuilder&) = delete;
  ~ClassBuilder() { commit(); }

  // A stored member (of T or of a C++ base of T), readable and writable.
  template <detail::StoredMemberOf<T> P>
  ClassBuilder& property(std::string name, P member) {
    using V = typename detail::MemberPointer<P>::Type;
    return add<V>(
        std::move(name), [member](T& t) -> const V& { return t.*member; },
        [member](T& t, V v) { t.*member = std::move(v); }, "");
  }

  // An os::Value member holding objects of the named class ("NSArray",
  // "NSDictionary", "NSNumber", a registered class...): its code is
  // @"className", and only nil or instances of that class are accepted.
  template <detail::ValueMemberOf<T> P>
  ClassBuilder& property(std::string name, P member, std::string className) {
    return add<Value>(
        std::move(name), [member](T& t) -> const Value& { return t.*member; },
        [member](T& t, Value v) { t.*member = std::move(v); }, std::move(className));
  }

  // A read-only property computed by a getter (a member function or a
  // callable taking T&).
  template <detail::GetterOf<T> G>
  ClassBuilder& property(std::string name, G getter) {
    return add<detail::GetterValue<G, T>>(std::move(name), std::move(getter), nullptr, "");
  }

  // A property with a getter and a setter (member functions or callables
  // taking T& and the getter's type).
  template <detail::GetterOf<T> G, typename S>
  ClassBuilder& property(std::string name, G getter, S setter) {
    using V = detail::GetterValue<G, T>;
    static_assert(std::is_invocable_v<S, T&, V>, "the setter takes (T&, the getter's type)");
    return add<V>(std::move(name), std::move(getter), std::move(setter), "");
  }

  // The same for an os::Value holding objects of the named class.
  template <detail::GetterOf<T> G, typename S>
  ClassBuilder& property(std::string name, G getter, S setter, std::string className) {
    static_assert(std::is_same_v<detail::GetterValue<G, T>, Value>, "the getter answers a Value");
    static_assert(std::is_invocable_v<S, T&, Value>, "the setter takes (T&, Value)");
    return add<Value>(std::move(name), std::move(getter), std::move(setter), std::move(className));
  }

  // A class operation looked up by name. The callable takes nothing, the
  // arguments, or the receiving class and the arguments; it returns a Value
  // (anything a Value can be made from) or nothing (nil).
  template <typename F>
  ClassBuilder& classHook(std::string name, F fn) {
    if (committed_) return *this;
    ClassHook hook = [fn = std::move(fn)](const Class& receiver, const Arguments& args) -> Value {
      if constexpr (std::is_invocable_v<F, const Class&, const Arguments&>) {
        return result(fn, receiver, args);
      } else if constexpr (std::is_invocable_v<F, const Arguments&>) {
        (void)receiver;
        return result(fn, args);
      } else {
        static_assert(std::is_invocable_v<F>, "a class hook takes (), (args) or (class, args)");
        (void)receiver;
        (void)args;
        return result(fn);
      }
    };
    cls_->classHooks_.emplace_back(std::move(name), std::move(hook));
    return *this;
  }

  // An instance operation looked up by name: a member function of T or a
  // callable taking (T&) or (T&, const Arguments&); it returns a Value (or
  // something a Value can be made from) or nothing. Called on an object that
  // is not a T it does nothing and answers nil.
  template <typename F>
  ClassBuilder& method(std::string name, F fn) {
    if (committed_) return *this;
    Method m = [fn = std::move(fn)](os::Object& self, const Arguments& args) -> Value {
      T* t = detail::asInstance<T>(self);
      if (!t) return Value();
      if constexpr (std::is_invocable_v<F, T&, const Arguments&>) {
        return result(fn, *t, args);
      } else {
        static_assert(std::is_invocable_v<F, T&>, "a method takes (T&) or (T&, args)");
        (void)args;
        return result(fn, *t);
      }
    };
    cls_->methods_.emplace_back(std::move(name), std::move(m));
    return *this;
  }

  // Replaces the factory (by default std::make_shared<T>() when T can be made
  // with no arguments); an empty function leaves the class without one.
  ClassBuilder& factory(Factory f) {
    if (!committed_) cls_->factory_ = std::move(f);
    return *this;
  }

  // Publishes the class. Answers the registered class, or nullptr when the
  // name was already taken (the first registration stays). Later calls on
  // the builder change nothing.
  const Class* commit() {
    if (!committed_) {
      committed_ = true;
      registered_ = Class::registerClass(cls_);
    }
    return registered_ ? cls_.get() : nullptr;
  }

 private:
  template <typename F, typename... A>
  static Value result(const F& fn, A&&... args) {
    if constexpr (std::is_void_v<std::invoke_result_t<const F&, A...>>) {
      std::invoke(fn, std::forward<A>(args)...);
      return Value();
    } else {
      return Value(std::invoke(fn, std::forward<A>(args)...));
    }
  }

  template <typename V, typename G, typename S>
  ClassBuilder& add(std::string name, G getter, S setter, std::string className) {
    if (committed_) return *this;
    TypeInfo type = PropertyTraits<V>::type();
    if (!className.empty()) {
      type.kind = TypeKind::Object;
      type.className = className;
    }
    Property::Getter get = [getter = std::move(getter)](os::Object& o) -> std::optional<Value> {
      T* t = detail::asInstance<T>(o);
      if (!t) return std::nullopt;
      return PropertyTraits<V>::box(std::invoke(getter, *t));
    };
    Property::Setter set;
    if constexpr (!std::is_null_pointer_v<S>) {
      // The declared class is looked up by name on the first write that
      // needs it and kept, so later writes take no registry lock: a name,
      // once registered, names that class until the process ends. Until the
      // class is registered, every write looks again.
      std::shared_ptr<std::atomic<const Class*>> declared;
      if (!className.empty()) declared = std::make_shared<std::atomic<const Class*>>(nullptr);
      set = [setter = std::move(setter), className, declared](os::Object& o, const Value& v) {
        T* t = detail::asInstance<T>(o);
        if (!t) return Property::SetResult::WrongObject;
        if (declared && !v.isNil()) {
          const Class* c = declared->load(std::memory_order_acquire);
          if (!c && (c = Class::named(className))) declared->store(c, std::memory_order_release);
          if (c && !acceptsValue(*c, v)) return Property::SetResult::TypeMismatch;
        }
        V unboxed{};
        if (!PropertyTraits<V>::unbox(v, unboxed)) return Property::SetResult::TypeMismatch;
        std::invoke(setter, *t, std::move(unboxed));
        return Property::SetResult::Ok;
      };
    }
    cls_->addProperty(std::make_unique<Property>(std::move(name), std::move(type), std::move(get),
                                                 std::move(set)));
    return *this;
  }

  std::shared_ptr<Class> cls_;
  bool committed_ = false;
  bool registered_ = false;
};

}  // namespace os::runtime

// Registers a class once, before main: OS_RUNTIME_REGISTER(Tag) { ClassBuilder<...>(...)...; }
// Tag is an identifier unique in the enclosing namespace (usually the class
// name). Write it at namespace scope, in the library's registration unit.
#define OS_RUNTIME_REGISTER(Tag)                                 \
  inline void osRuntimeRegister_##Tag();                         \
  [[maybe_unused]] inline const bool osRuntimeRegistered_##Tag = \
      (osRuntimeRegister_##Tag(), true);                         \
  inline void osRuntimeRegister_##Tag()

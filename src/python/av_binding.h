#pragma once

// The toolkit every binding file uses to offer engine operations to Python. Bind each engine
// member function through avpy::method, so that the rules below hold without thought:
//
//   py::class_<AvScene, AvObject> scene(m, "AvScene");
//   scene.def("getCharacter", avpy::method<AvScene>(&AvScene::getCharacter), "help text");
//
// - self: a Python object whose engine object is gone raises RuntimeError (the engine deleted
//   it: a removed character, a pruned controller, a reset scene) instead of reaching freed
//   memory.
// - results: a pointer to an engine object (a class deriving AvReferable) gives a Python object
//   that refers to it without owning it, None for null, as an object of its most derived
//   registered class; strings, numbers, lists and value types are copies.
// - pointer arguments: None gives null; a Python object whose engine object is gone raises
//   RuntimeError.
// Hand-written lambdas use the same pieces: Self<T> for self, Arg<T> for pointer arguments and
// Ref<T> for results.

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "avatera_export.h"
#include "gm/av_referable.h"
#include "python/av_pybind.h"
#include "python/av_python_references.h"

class AvCommandProcessor;

namespace AVPY_NAMESPACE {

namespace py = pybind11;

// RuntimeError for a Python object whose engine object is gone.
[[noreturn]] AVATERA_API void throwStale(py::handle object);

// self of a bound method.
template <class T>
struct Self {
  T* ptr = nullptr;
  T* operator->() const { return ptr; }
  T& operator*() const { return *ptr; }
};

// A pointer argument, with the Python object it came from (to pin it).
template <class T>
struct Arg {
  T* ptr = nullptr;
  py::handle source;
  operator T*() const { return ptr; }
};

// A result that refers to an engine object without owning it.
template <class T>
struct Ref {
  T* ptr = nullptr;
};

template <class T>
Ref<T> ref(T* object) {
  return Ref<T>{object};
}

namespace detail {

template <class A, class = void>
struct ArgOf {
  using type = A;
  static A pass(A value) { return std::forward<A>(value); }
};
template <class U>
struct ArgOf<U*, std::enable_if_t<std::is_class<U>::value>> {
  using type = Arg<U>;
  static U* pass(const Arg<U>& value) { return value.ptr; }
};

template <class R, class = void>
struct ResultOf {
  using type = R;
  static R pass(R value) { return value; }
};
template <>
struct ResultOf<void, void> {
  using type = void;
};
template <class U>
struct ResultOf<U*, std::enable_if_t<std::is_class<U>::value>> {
  static_assert(std::is_base_of<AvReferable, U>::value,
                "an engine object handed to Python by reference must derive AvReferable, so "
                "that its Python object learns when it goes");
  using type = Ref<U>;
  static Ref<U> pass(U* value) { return Ref<U>{value}; }
};
template <class U>
struct ResultOf<const U*, std::enable_if_t<std::is_class<U>::value>> : ResultOf<U*> {
  static Ref<U> pass(const U* value) { return Ref<U>{const_cast<U*>(value)}; }
};
// References to what the engine keeps (strings, lists, values) are copied.
template <class U>
struct ResultOf<U&, void> {
  using type = std::decay_t<U>;
  static type pass(const U& value) { return value; }
};

// Member is R (C::*)(A...), const or not.
template <class T, class C, class R, class... A, class Member>
auto bindMember(Member member) {
  static_assert(std::is_base_of<C, T>::value, "the method belongs to another class");
  return [member](Self<T> self, typename ArgOf<A>::type... args) ->
         typename ResultOf<R>::type {
           if constexpr (std::is_void<R>::value) {
             (self.ptr->*member)(ArgOf<A>::pass(std::forward<decltype(args)>(args))...);
           } else {
             return ResultOf<R>::pass(
                 (self.ptr->*member)(ArgOf<A>::pass(std::forward<decltype(args)>(args))...));
           }
         };
}

template <class R, class... A>
auto bindFree(R (*function)(A...)) {
  return [function](typename ArgOf<A>::type... args) -> typename ResultOf<R>::type {
    if constexpr (std::is_void<R>::value) {
      function(ArgOf<A>::pass(std::forward<decltype(args)>(args))...);
    } else {
      return ResultOf<R>::pass(function(ArgOf<A>::pass(std::forward<decltype(args)>(args))...));
    }
  };
}

}  // namespace detail

// The bound form of a member function of T (or of a base of T).
template <class T, class C, class R, class... A>
auto method(R (C::*member)(A...)) {
  return detail::bindMember<T, C, R, A...>(member);
}
template <class T, class C, class R, class... A>
auto method(R (C::*member)(A...) const) {
  return detail::bindMember<T, C, R, A...>(member);
}

// The bound form of a free or static function.
template <class R, class... A>
auto function(R (*function)(A...)) {
  return detail::bindFree(function);
}

// Brackets an engine operation that may run scripts (event dispatch, the clock's start and
// stop): a reset that a script asks for meanwhile waits for the operation's end instead of
// destroying the scene under it, and happens when the bracket closes.
class AVATERA_API HostCall {
 public:
  HostCall();
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;
  ~HostCall();

 private:
  AvCommandProcessor* _processor = nullptr;
};

// A result whose class has no script class yet: None for null, else TypeError, raised after
// the engine operation ran.
AVATERA_API py::object unboundResult(const void* result, const char* className);

// A new engine object the caller owns, handed to Python, which then owns it.
template <class T>
py::object owned(T* object) {
  return py::cast(object, py::return_value_policy::take_ownership);
}

// Hands the engine object of a Python object that owns it (held by the default holder) to the
// engine, which frees it from now on: the Python object then refers to it as to any engine
// object, and raises RuntimeError once the engine deletes it. Nothing for other objects.
template <class T>
void giveToEngine(py::handle source, T* object) {
  if (!object || !isPythonOwned(source)) return;
  auto* instance = reinterpret_cast<py::detail::instance*>(source.ptr());
  auto valueAndHolder = instance->get_value_and_holder(py::detail::get_type_info(typeid(T)));
  if (valueAndHolder.holder_constructed()) {
    auto& holder = valueAndHolder.template holder<std::unique_ptr<T>>();
    static_cast<void>(holder.release());
    holder.~unique_ptr<T>();
    valueAndHolder.set_holder_constructed(false);
  }
  instance->owned = false;
  trackReference(object, source);
}

}  // namespace avpy

namespace pybind11 {
namespace detail {

// The engine object of a Python object of class T (or a subclass); null for None. Raises
// RuntimeError for one whose engine object is gone; false when the object is of another class.
template <class T>
bool loadEngineObject(handle source, bool convert, T*& object) {
  if (source.is_none()) {
    object = nullptr;
    return true;
  }
  // The class's record, found once: looking it up by type on every call is a good part of a
  // call's cost.
  static const type_info* registered = nullptr;
  if (!registered) registered = get_type_info(typeid(T));
  type_caster_generic caster(registered);
  if (!registered || !caster.load(source, convert)) return false;
  object = static_cast<T*>(caster.value);
  if (!object || avpy::isStale(object)) avpy::throwStale(source);
  return true;
}

template <class T>
struct type_caster<avpy::Self<T>> {
  PYBIND11_TYPE_CASTER(avpy::Self<T>, make_caster<T>::name);

  bool load(handle source, bool convert) {
    return source && !source.is_none() && loadEngineObject(source, convert, value.ptr);
  }
};

template <class T>
struct type_caster<avpy::Arg<T>> {
  PYBIND11_TYPE_CASTER(avpy::Arg<T>, make_caster<T>::name);

  bool load(handle source, bool convert) {
    if (!source) return false;
    value.source = source;
    return loadEngineObject(source, convert, value.ptr);
  }
};

template <class T>
struct type_caster<avpy::Ref<T>> {
  static constexpr auto name = make_caster<T>::name;

  static handle cast(const avpy::Ref<T>& result, return_value_policy /*policy*/, handle parent) {
    if (!result.ptr) return none().release();
    object instance = reinterpret_steal<object>(
        type_caster_base<T>::cast(result.ptr, return_value_policy::reference, parent));
    if (!instance) return handle();
    avpy::trackReference(static_cast<const AvReferable*>(result.ptr), instance);
    return instance.release();
  }
};

}  // namespace detail
}  // namespace pybind11

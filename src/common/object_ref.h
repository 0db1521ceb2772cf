// One owned GObject reference, released when the holder goes. For references that outlive
// a scope (record fields, return values, lambda captures), where g_autoptr cannot go.
#pragma once

#include <glib-object.h>

#include <utility>

namespace tw {

template <class T>
class ObjectRef {
 public:
  ObjectRef() = default;

  // Takes over a reference the caller already owns (a "transfer full" return value). Never a
  // floating one (a new widget): the container that sinks it would own that same reference.
  static ObjectRef adopt(T* object) noexcept { return ObjectRef(object); }

  // Takes a reference of its own to a borrowed object; a floating reference stays floating.
  static ObjectRef ref(T* object) noexcept { return ObjectRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

  // A copy is one more reference to the same object.
  ObjectRef(const ObjectRef& other) noexcept : ObjectRef(ref(other.object_)) {}
  ObjectRef& operator=(const ObjectRef& other) noexcept {
    if (this != &other) *this = ref(other.object_);
    return *this;
  }
  ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~ObjectRef() { reset(); }

  T* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  void reset() noexcept {
    if (T* old = std::exchange(object_, nullptr)) g_object_unref(old);
  }

  // Hands the reference to the caller, who releases it (or deliberately never does).
  [[nodiscard]] T* steal() noexcept { return std::exchange(object_, nullptr); }

 private:
  explicit ObjectRef(T* object) noexcept : object_(object) {}

  T* object_ = nullptr;
};

// Destroy notifies for callback data that is one GObject reference handed to GLib.
inline void unref_object_data(gpointer object) { g_object_unref(object); }
inline void unref_object_closure_data(gpointer object, GClosure*) { g_object_unref(object); }

}  // namespace tw

// Holds one reference to a reference-counted interface (AddRef/Release) and
// drops it when done, so every reference obtained is released exactly once.
// A holder belongs to one thread; the object it points to may be shared.
#pragma once

#include <cstddef>
#include <utility>

namespace hj::brx {

template <typename T>
class RefPtr {
 public:
  RefPtr() = default;
  // Takes over a reference the caller already owns (as exports hand them out).
  static RefPtr Adopt(T* object) {
    RefPtr held;
    held.object_ = object;
    return held;
  }
  // Adds a reference of its own to a borrowed pointer.
  static RefPtr Share(T* object) {
    if (object != nullptr) object->AddRef();
    return Adopt(object);
  }

  RefPtr(const RefPtr& other) : object_(other.object_) {
    if (object_ != nullptr) object_->AddRef();
  }
  RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~RefPtr() { Reset(); }

  void Reset() {
    if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
  }
  // Gives the reference to the caller, who must release it.
  T* Detach() { return std::exchange(object_, nullptr); }
  // Drops what it holds and answers the place an export that hands out a
  // counted reference through a T** writes it to.
  T** Out() {
    Reset();
    return &object_;
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  friend bool operator==(const RefPtr& held, std::nullptr_t) { return held.object_ == nullptr; }
  friend bool operator!=(const RefPtr& held, std::nullptr_t) { return held.object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace hj::brx

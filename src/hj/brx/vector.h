// A growable array over task-allocator memory, counted in unsigned 32-bit sizes.
// Capacity grows to 2c + 1; a failed growth leaves the vector as it was.
// An empty vector holds no block. One thread at a time.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "hj/brx/exception.h"
#include "hj/brx/safe_integer.h"
#include "hj/brx/task_allocator.h"

namespace hj::brx {

template <typename T>
class Vector {
 public:
  Vector() = default;
  Vector(const Vector& other) {
    if (other.IsEmpty()) return;
    Vector copy;
    copy.Allocate(other.Size());
    for (const T& element : other) copy.ConstructAtEnd(element);
    Swap(copy);
  }
  Vector(Vector&& other) noexcept { Swap(other); }
  Vector& operator=(const Vector& other) {
    Vector copy(other);
    Swap(copy);
    return *this;
  }
  Vector& operator=(Vector&& other) noexcept {
    Swap(other);
    return *this;
  }
  ~Vector() { Clear(); }

  void PushBack(const T& element) {
    if (end_ < capacityEnd_) {
      ConstructAtEnd(element);
      return;
    }
    Vector grown;
    grown.Allocate(NextCapacity(Capacity()));
    for (const T& old : *this) grown.ConstructAtEnd(old);
    grown.ConstructAtEnd(element);
    Swap(grown);
  }

  // Destroys every element in order and frees the block.
  void Clear() noexcept {
    for (T* p = begin_; p != end_; ++p) p->~T();
    CoTaskFree(begin_);
    begin_ = end_ = capacityEnd_ = nullptr;
  }

  void Swap(Vector& other) noexcept {
    if (this == &other) return;
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(capacityEnd_, other.capacityEnd_);
  }

  // 2c + 1 below 0x80000000, else c + 1; past 0xFFFFFFFF throws OutOfRange.
  static uint32_t NextCapacity(uint32_t capacity) {
    if (capacity < 0x80000000u) return 2 * capacity + 1;
    if (capacity == 0xFFFFFFFFu) HJ_THROW(exception::OutOfRange());
    return capacity + 1;
  }

  uint32_t Size() const { return static_cast<uint32_t>(end_ - begin_); }
  uint32_t Capacity() const { return static_cast<uint32_t>(capacityEnd_ - begin_); }
  bool IsEmpty() const { return begin_ == end_; }
  T& operator[](uint32_t index) { return begin_[index]; }
  const T& operator[](uint32_t index) const { return begin_[index]; }
  T& Back() { return end_[-1]; }
  const T& Back() const { return end_[-1]; }
  T* begin() { return begin_; }
  T* end() { return end_; }
  const T* begin() const { return begin_; }
  const T* end() const { return end_; }

 private:
  // Only on an empty vector without a block.
  void Allocate(uint32_t capacity) {
    const uint32_t bytes =
        SafeInteger<uint32_t>::Multiply(capacity, static_cast<uint32_t>(sizeof(T)));
    begin_ = end_ = static_cast<T*>(CoTaskAlloc(bytes));
    capacityEnd_ = begin_ + capacity;
  }
  void ConstructAtEnd(const T& element) {
    new (end_) T(element);
    ++end_;
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* capacityEnd_ = nullptr;
};

}  // namespace hj::brx

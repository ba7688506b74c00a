// The growable byte buffer of the module interface.
#include "webserver/mpr_buf.h"

#include <cstdlib>
#include <cstring>

// A byte queue in one block: put appends at end_, adjustStart consumes from start_, and the bytes
// between them are the content. Space is made on demand by grow, which first slides the content to
// the front and reallocates only if that is not enough. Pointers into the buffer therefore do not
// outlive a call that may grow it.
MprBuf::MprBuf(int initialSize, int maxSize)
    : initialSize_(initialSize > 0 ? initialSize : 64), maxSize_(maxSize > 0 ? maxSize : 0) {
  if (maxSize_ > 0 && initialSize_ > maxSize_) initialSize_ = maxSize_;
}

MprBuf::~MprBuf() { std::free(data_); }

// Doubles from the present capacity, within maxSize_ if one is set. With capacity 64 and 50 bytes
// held, 100 more require 150, so 64 goes to 128 and then 256; a maximum of 200 cuts that to 200.
// On failure the content is kept.
bool MprBuf::grow(int needed) {
  const long long required = static_cast<long long>(getLength()) + needed;
  if (maxSize_ > 0 && required > maxSize_) return false;
  copyDown();
  if (data_ != nullptr && getSpace() >= needed) return true;
  long long size = capacity_ > 0 ? capacity_ : initialSize_;
  while (size < required) size *= 2;
  if (maxSize_ > 0 && size > maxSize_) size = maxSize_;
  // Keeps the capacity, and the extra byte added below, within an int.
  if (size >= 0x7fffffffLL) return false;
  uchar* bigger = static_cast<uchar*>(std::realloc(data_, static_cast<size_t>(size) + 1));
  if (bigger == nullptr) return false;
  data_ = bigger;
  capacity_ = static_cast<int>(size);
  return true;
}

bool MprBuf::ensureSpace(int count) { return count <= getSpace() || grow(count); }

int MprBuf::put(const uchar* data, int size) {
  if (size < 0 || (size > 0 && data == nullptr)) return -1;
  if (!ensureSpace(size)) return -1;
  if (size > 0) std::memcpy(data_ + end_, data, static_cast<size_t>(size));
  end_ += size;
  return size;
}

int MprBuf::put(const char* str) {
  return str == nullptr
             ? -1
             : put(reinterpret_cast<const uchar*>(str), static_cast<int>(std::strlen(str)));
}

int MprBuf::put(char c) { return put(reinterpret_cast<const uchar*>(&c), 1) < 0 ? -1 : 1; }

void MprBuf::addNull() {
  // An unused buffer has no block yet; grow(0) allocates one to hold the terminator.
  if (data_ == nullptr && !grow(0)) return;
  data_[end_] = '\0';  // one byte beyond the capacity is always allocated
}

void MprBuf::copyDown() {
  if (start_ == 0) return;
  std::memmove(data_, data_ + start_, static_cast<size_t>(getLength()));
  end_ -= start_;
  start_ = 0;
}

void MprBuf::adjustStart(int count) {
  start_ += count < 0 ? 0 : (count > getLength() ? getLength() : count);
  // Once all is consumed both offsets return to 0, which regains the space without moving bytes.
  if (start_ == end_) start_ = end_ = 0;
}

void MprBuf::adjustEnd(int count) {
  end_ += count < 0 ? 0 : (count > getSpace() ? getSpace() : count);
}

void MprBuf::flush() { start_ = end_ = 0; }

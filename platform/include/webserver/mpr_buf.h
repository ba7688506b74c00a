// A growable byte buffer with a read position (start) and a write position (end).
// Memory is taken at the first put; it grows by doubling up to its maximum, and a
// put that would pass the maximum adds nothing and fails. One thread at a time.
#pragma once

#include "webserver/ma_api.h"

class MA_API MprBuf {
 public:
  // maxSize <= 0 means no maximum.
  explicit MprBuf(int initialSize = 4096, int maxSize = -1);
  ~MprBuf();
  MprBuf(const MprBuf&) = delete;
  MprBuf& operator=(const MprBuf&) = delete;

  // Appends size bytes; returns size, or -1 when they do not fit (nothing added).
  int put(const uchar* data, int size);
  int put(const char* str);  // the text without its NUL
  int put(char c);

  // Stores a zero byte behind the data without counting it, so the data can be
  // read as a C string. There is always room for it.
  void addNull();

  void copyDown();              // moves the data to the front of the buffer
  void adjustStart(int count);  // consumes count bytes from the front
  void adjustEnd(int count);    // counts count bytes written at getEnd()
  void flush();                 // empties the buffer

  // Makes room for at least count more bytes at getEnd(); false beyond the maximum.
  bool ensureSpace(int count);

  // Null until the first put.
  char* getStart() { return reinterpret_cast<char*>(data_ + start_); }
  char* getEnd() { return reinterpret_cast<char*>(data_ + end_); }
  int getLength() const { return end_ - start_; }
  int getSpace() const { return capacity_ - end_; }
  int getMaxSize() const { return maxSize_; }

 private:
  bool grow(int needed);

  uchar* data_ = nullptr;
  int capacity_ = 0;  // bytes usable for data; one more is allocated for addNull
  int initialSize_;
  int start_ = 0;
  int end_ = 0;
  int maxSize_;
};

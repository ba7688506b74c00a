// A text file read line by line through one stdio stream, opened at
// construction and closed at destruction. Reading is in text mode: a CR before
// a LF is dropped, so files written on Windows read like native ones.
// One thread at a time.
#pragma once

#include <cstdio>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

class TextFile {
 public:
  // Modes 0 "r", 1 "r+", 2 "w", 3 "w+", 4 "a", 5 "a+". Failure (a mode outside
  // the table too) throws PosixError.
  TextFile(const NString& path, int mode);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // The next line with its LF. The last line gets a LF when it has none, and
  // a file ending in LF yields one further line holding only a LF; after that
  // the empty string. A read error also gives the empty string (the partial
  // line is dropped).
  NString ReadLine();

 private:
  FILE* stream_;
};

}  // namespace hj::brx::osdep

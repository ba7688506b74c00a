// A file opened by path with the web server's open flags (the Windows _O_ values
// the runtime was written against), mapped onto POSIX; always close-on-exec.
// One thread at a time; the destructor closes the file.
#pragma once

#include "webserver/ma_api.h"

enum MprOpenFlags {
  MPR_O_RDONLY = 0x0,
  MPR_O_WRONLY = 0x1,
  MPR_O_RDWR = 0x2,
  MPR_O_APPEND = 0x8,
  MPR_O_CREAT = 0x100,
  MPR_O_TRUNC = 0x200,
  MPR_O_EXCL = 0x400,
  MPR_O_TEXT = 0x4000,       // no effect here
  MPR_O_BINARY = 0x8000,     // no effect here
  MPR_O_NOFOLLOW = 0x10000,  // refuse a symbolic link as the last path component
};

class MA_API MprFile {
 public:
  MprFile() = default;
  ~MprFile();
  MprFile(const MprFile&) = delete;
  MprFile& operator=(const MprFile&) = delete;

  // Returns 0, or -1 with errno set.
  int open(const char* path, int flags, int mode);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // Both return the bytes transferred (write: all of them unless an error
  // occurred), or -1.
  int read(void* buf, int size);
  int write(const void* buf, int size);

 private:
  int fd_ = -1;
};

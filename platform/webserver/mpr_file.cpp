// Files opened with the web server's flags.
#include "webserver/mpr_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Wraps one POSIX descriptor, with fd_ at -1 while nothing is open. open translates the server's
// flags through PosixFlags, and read and write retry calls interrupted by a signal. The object
// owns the descriptor and closes it on destruction or on the next open.
int PosixFlags(int flags) {
  // Programs started by the process do not inherit the descriptor.
  int result = O_CLOEXEC;
  switch (flags & (MPR_O_WRONLY | MPR_O_RDWR)) {
    case MPR_O_WRONLY: result |= O_WRONLY; break;
    case MPR_O_RDWR: result |= O_RDWR; break;
    default: result |= O_RDONLY; break;
  }
  if (flags & MPR_O_APPEND) result |= O_APPEND;
  if (flags & MPR_O_CREAT) result |= O_CREAT;
  if (flags & MPR_O_TRUNC) result |= O_TRUNC;
  if (flags & MPR_O_EXCL) result |= O_EXCL;
  if (flags & MPR_O_NOFOLLOW) result |= O_NOFOLLOW;
  return result;
}

}  // namespace

MprFile::~MprFile() { close(); }

// Closes the previous file first, even if the new path then fails to open. On failure errno tells
// why; mode counts only when a file is created.
int MprFile::open(const char* path, int flags, int mode) {
  close();
  if (path == nullptr) {
    errno = EINVAL;
    return -1;
  }
  fd_ = ::open(path, PosixFlags(flags), static_cast<mode_t>(mode));
  return fd_ < 0 ? -1 : 0;
}

void MprFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// One successful read, which may return fewer bytes than asked; 0 is the end of the file.
int MprFile::read(void* buf, int size) {
  if (fd_ < 0 || size < 0) return -1;
  ssize_t n;
  do {
    n = ::read(fd_, buf, static_cast<size_t>(size));
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

int MprFile::write(const void* buf, int size) {
  if (fd_ < 0 || size < 0) return -1;
  const char* data = static_cast<const char*>(buf);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    // An error after some progress returns the count so far: 300 of 500 bytes written gives 300,
    // so callers must compare with size.
    if (n <= 0) return done > 0 ? done : -1;
    done += static_cast<int>(n);
  }
  return done;
}

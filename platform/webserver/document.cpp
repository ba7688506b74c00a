// The document of a request.
#include "document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace webserver {
namespace {

// Works out which bytes of a file a client asked for, and opens and reads that file. ParseRange
// needs only a header value and a size and touches no file. A Document owns one descriptor: open
// fills in the file facts and the entity tag from it, read and readAt use it, and close or the
// destructor gives it up.
bool ParseNumber(const std::string& text, int64_t& value) {
  // Eighteen digits always fit int64_t, so the sum below cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// For size 1000, "bytes=200-299" gives offset 200 and length 100, "bytes=990-" gives 990 and 10,
// and "bytes=1000-" is unsatisfiable.
RangeResult ParseRange(const std::string& header, int64_t size, ByteRange& range) {
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return RangeResult::kWhole;
  std::string ranges = header.substr(prefix.size());
  while (!ranges.empty() && ranges.back() == ' ') ranges.pop_back();
  const size_t dash = ranges.find('-');
  if (dash == std::string::npos || ranges.find(',') != std::string::npos)
    return RangeResult::kWhole;
  int64_t first = 0, last = 0;
  const std::string from = ranges.substr(0, dash), to = ranges.substr(dash + 1);
  if (from.empty()) {  // the last n bytes
    if (!ParseNumber(to, last)) return RangeResult::kWhole;
    if (last == 0) return RangeResult::kUnsatisfiable;
    // A suffix longer than the document means all of it: "bytes=-500" of 300 bytes gives offset 0
    // and length 300.
    range.length = last < size ? last : size;
    range.offset = size - range.length;
    return size == 0 ? RangeResult::kUnsatisfiable : RangeResult::kPartial;
  }
  if (!ParseNumber(from, first)) return RangeResult::kWhole;
  if (to.empty()) {
    last = size - 1;
  } else if (!ParseNumber(to, last) || last < first) {
    return RangeResult::kWhole;
  }
  if (first >= size) return RangeResult::kUnsatisfiable;
  if (last >= size) last = size - 1;
  range.offset = first;
  range.length = last - first + 1;
  return RangeResult::kPartial;
}

Document::~Document() { close(); }

int Document::open(const char* path) {
  // Reopening drops the earlier descriptor even if the new open then fails.
  close();
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    return -1;
  }
  // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are kept.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  const bool statted = fstat(fd, &st) == 0;
  if (!statted || !S_ISREG(st.st_mode)) {
    // Taken before ::close, which may change errno.
    const int error = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    ::close(fd);
    errno = error;
    return -1;
  }
  fd_ = fd;
  path_ = path;
  info_.valid = true;
  info_.isReg = true;
  info_.isDir = false;
  info_.size = st.st_size;
  info_.mtime = st.st_mtime;
  info_.inode = st.st_ino;
  // "inode-size-mtime" in hexadecimal.
  char tag[64];
  char* end = tag;
  *end++ = '"';
  // Inode 255, size 16 and mtime 4096 give "ff-10-1000"; a change of any one of them changes the
  // tag.
  for (const unsigned long long part :
       {static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_size),
        static_cast<unsigned long long>(st.st_mtime)}) {
    if (end != tag + 1) *end++ = '-';
    end = std::to_chars(end, tag + sizeof tag, part, 16).ptr;
  }
  *end++ = '"';
  etag_.assign(tag, end);
  return 0;
}

void Document::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Document::read(char* buffer, int size) {
  if (fd_ < 0 || buffer == nullptr || size < 0) return -1;
  ssize_t n;
  do {
    n = ::read(fd_, buffer, static_cast<size_t>(size));
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

// pread leaves the position that read() uses alone; the result may be shorter than size, and is 0
// at the end.
long Document::readAt(char* buffer, size_t size, int64_t offset) {
  if (fd_ < 0) return -1;
  ssize_t n;
  do {
    n = ::pread(fd_, buffer, size, offset);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

}  // namespace webserver

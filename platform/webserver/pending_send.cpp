// Non-blocking sends of an answer's end.
#include "pending_send.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace webserver {
namespace {

// The limit itself still counts as small: 16384 bytes are read into the buffer, 16385 go through
// sendfile.
constexpr int64_t kInlineFileBytes = 16 * 1024;  // a smaller document goes out with the head
constexpr int64_t kSendFileBytes = 1024 * 1024;  // per sendfile call
constexpr size_t kKeptCapacity = 32 * 1024;      // bytes of buffer an idle connection keeps

PendingSend::Result Failure() {
  return errno == EAGAIN || errno == EWOULDBLOCK ? PendingSend::Result::kWouldBlock
                                                 : PendingSend::Result::kFailed;
}

}  // namespace

// The parts are copied, so their buffers may go once this returns. The descriptor of a larger file
// is only borrowed until keepFile duplicates it.
bool PendingSend::begin(const iovec* parts, int count, int fd, int64_t offset, int64_t length) {
  clear();
  for (int i = 0; i < count; ++i)
    bytes_.append(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len);
  if (length > kInlineFileBytes) {
    file_ = fd;
    fileOffset_ = offset;
    fileRemaining_ = length;
    return true;
  }
  const size_t at = bytes_.size();
  bytes_.resize(at + static_cast<size_t>(length));
  for (int64_t done = 0; done < length;) {
    const ssize_t n =
        ::pread(fd, bytes_.data() + at + done, static_cast<size_t>(length - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before length bytes were read, which would leave the announced
    // length unmet.
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

PendingSend::Result PendingSend::send(int socket, TransferPace& pace) {
  while (sent_ < bytes_.size()) {
    // Tells the kernel that file data follows, so it may fill a packet with both instead of
    // sending a short one for the head.
    const int more = fileRemaining_ > 0 ? MSG_MORE : 0;
    const ssize_t n = ::send(socket, bytes_.data() + sent_, bytes_.size() - sent_,
                             MSG_DONTWAIT | MSG_NOSIGNAL | more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure();
    // Progress is kept in the members, so a call after kWouldBlock resumes at the first unsent
    // byte.
    sent_ += static_cast<size_t>(n);
    pace.progress(n);
  }
  while (fileRemaining_ > 0) {
    // sendfile advances this copy and leaves the descriptor's own position alone, so a duplicate
    // that shares that position does no harm.
    off_t offset = fileOffset_;
    const ssize_t n = ::sendfile(socket, file_, &offset,
                                 static_cast<size_t>(std::min(fileRemaining_, kSendFileBytes)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure();
    if (n == 0) return Result::kFailed;  // the file shrank
    fileOffset_ = offset;
    fileRemaining_ -= n;
    pace.progress(n);
  }
  return Result::kDone;
}

bool PendingSend::keepFile() {
  // With no file bytes left, or a duplicate already made, there is nothing to do.
  if (fileRemaining_ == 0 || ownsFile_) return true;
  file_ = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
  ownsFile_ = file_ >= 0;
  return ownsFile_;
}

void PendingSend::clear() {
  if (ownsFile_) ::close(file_);
  ownsFile_ = false;
  file_ = -1;
  fileRemaining_ = 0;
  sent_ = 0;
  bytes_.clear();
  // clear() on a string usually keeps its memory; swapping with an empty one gives a large buffer
  // back.
  if (bytes_.capacity() > kKeptCapacity) std::string().swap(bytes_);
}

}  // namespace webserver

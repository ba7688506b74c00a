// The life of a client connection.
#include "connection.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include "blocking_socket.h"
#include "connection_tracker.h"
#include "error_page.h"
#include "io_thread_pool.h"
#include "request_pipeline.h"
#include "request_scheduler.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"
#include "webserver/mpr_log.h"

namespace webserver {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

constexpr size_t kDrainLimit = 64 * 1024;   // unread body bytes skipped to keep a connection
constexpr size_t kLingerLimit = 64 * 1024;  // bytes discarded before closing after a refusal
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr size_t kIdleBufferCapacity = 16 * 1024;
constexpr size_t kChunkRead = 16 * 1024;  // bytes a chunked body grows by per read
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

bool IsClosedByPeer(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == http::error::partial_message ||
         ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::operation_aborted;
}

}  // namespace

Connection::Connection(ServerContext& server, asio::ip::tcp::socket socket)
    : server_(server),
      socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      buffer_(ParserHeaderLimit(*server.host.getLimits()) + 65536),
      bodyPace_(server.config.timeouts.io, server.config.minimumDataRate),
      answerPace_(server.config.timeouts.io, server.config.minimumDataRate) {}

Connection::~Connection() { server_.tracker.remove(this); }

void Connection::start() {
  server_.tracker.add(shared_from_this());
  std::lock_guard<std::mutex> lock(mutex_);
  // Shutdown may have asked the tracked connections to close just before this one
  // was added; left open, it would hold the shutdown until its header timeout.
  if (server_.stopping) return closeLocked();
  error_code ec;
  socket_.non_blocking(true, ec);
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  const auto remote = socket_.remote_endpoint(ec);
  const auto local = socket_.local_endpoint(ec);
  remoteAddress_ = remote.address().to_string();
  remotePort_ = remote.port();
  localAddress_ = local.address().to_string();
  localPort_ = local.port();
  armTimerLocked(Clock::now() + server_.config.timeouts.header);
  readHeadLocked(server_.config.timeouts.header);
}

void Connection::stopIfIdle() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (phase_ != Phase::kBusy && phase_ != Phase::kClosed) closeLocked();
}

void Connection::abortIfBusy() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (phase_ != Phase::kBusy) return;
  // Set before the wake-up, so that the worker's failed read finds it.
  int none = -1;
  abortedWith_.compare_exchange_strong(none, 503);
  // Wakes a worker that waits for body bytes; the answer can still be sent.
  ::shutdown(socket_.native_handle(), SHUT_RD);
  abortLocked(503);
}

void Connection::setAbortHandler(std::function<void()> abort) {
  std::lock_guard<std::mutex> lock(mutex_);
  abortHandler_ = std::move(abort);
  if (!abortHandler_) return stopWatchLocked();
  if (abortedWith_.load() >= 0) return abortLocked(abortedWith_.load());
  ++abortHandlerSerial_;
}

// A handler that a sweep finds set again by the same request has run for a
// sweep period at least: only then does its socket get watched.
void Connection::watchIfLongRunning() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!abortHandler_ || watching_) return;
  if (abortHandlerSeen_ == abortHandlerSerial_) return watchLocked();
  abortHandlerSeen_ = abortHandlerSerial_;
}

// While a request runs nothing else waits on the socket, so the watch is the
// only operation that cancel() ends. The reactor reports only changes, so the
// socket is looked at once after the wait is in place: a client that closed
// before is seen there, one that closes later wakes the wait.
void Connection::watchLocked() {
  watching_ = true;
  const uint64_t generation = ++watchGeneration_;
  socket_.async_wait(asio::ip::tcp::socket::wait_read,
                     [self = shared_from_this(), generation](const error_code& ec) {
                       self->onReadable(ec, generation);
                     });
  checkGoneLocked(error_code());
}

// Whether the client has closed its side: a peek finds the end of the stream.
void Connection::checkGoneLocked(const error_code& ec) {
  char byte;
  const ssize_t n = ec ? -1 : ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && !ec && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return;           // still there
  stopWatchLocked();  // a wait left behind would hold up the next head's read
  if (n > 0) return;  // more bytes (a pipelined request): the client is still there
  mprLog(3, "hjwebserver: the client closed the connection while its request ran\n");
  abortLocked(0);  // end of stream, or a reset
}

void Connection::stopWatchLocked() {
  if (!watching_) return;
  watching_ = false;
  error_code ignored;
  socket_.cancel(ignored);
}

void Connection::onReadable(const error_code& ec, uint64_t generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!watching_ || generation != watchGeneration_ || ec == asio::error::operation_aborted) return;
  checkGoneLocked(ec);
  if (watching_) watchLocked();  // woken without a reason
}

// The handler runs once, under the mutex, so that clearing it waits for it.
void Connection::abortLocked(int status) {
  int none = -1;
  abortedWith_.compare_exchange_strong(none, status);
  stopWatchLocked();
  const std::function<void()> abort = std::move(abortHandler_);
  abortHandler_ = nullptr;
  if (abort) abort();
}

void Connection::readHeadLocked(std::chrono::milliseconds timeout) {
  phase_ = Phase::kHead;
  timedOut_ = false;
  setDeadlineLocked(timeout);
  if (buffer_.size() == 0 && buffer_.capacity() > kIdleBufferCapacity) buffer_.shrink_to_fit();
  startHeadReadLocked();
}

void Connection::startHeadReadLocked() {
  const MaLimits& limits = *server_.host.getLimits();
  parser_.emplace();
  parser_->header_limit(ParserHeaderLimit(limits));
  parser_->body_limit(static_cast<uint64_t>(limits.maxBody));
  http::async_read_header(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](const error_code& ec, size_t) { self->onHead(ec); });
}

void Connection::onHead(const error_code& ec) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (phase_ != Phase::kHead) return;
  if (timedOut_) {
    // A kept connection that stayed silent just ends; a started head is answered.
    if (served_ > 0 && !parser_->got_some()) return closeLocked();
    return refuseLocked(408);
  }
  if (IsClosedByPeer(ec)) return closeLocked();
  if (ec && skipEmptyLinesLocked()) return startHeadReadLocked();  // within the same deadline
  if (ec) return refuseLocked(StatusForHeadError(ec, *parser_, buffer_));
  head_ = RequestHead();
  head_.remoteAddress = remoteAddress_;
  head_.remotePort = remotePort_;
  head_.localAddress = localAddress_;
  head_.localPort = localPort_;
  const int status = ReadRequestHead(*parser_, *server_.host.getLimits(), head_);
  if (status != 0) return refuseLocked(status);
  if (!head_.chunked) return admit(lock);
  // A chunked body is read here, so that a client sending it slowly holds no worker.
  phase_ = Phase::kBody;
  chunkedBody_.clear();
  if (head_.expectContinue && head_.version == 11) {
    ::send(socket_.native_handle(), kContinue, sizeof kContinue - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  bodyPace_.start();
  setDeadlineAtLocked(bodyPace_.deadline());
  readChunkLocked();
}

void Connection::admit(std::unique_lock<std::mutex>& lock) {
  phase_ = Phase::kBusy;
  if (server_.scheduler.tryAcquire()) {  // the common case makes no resume function
    lock.unlock();
    return runRequest();
  }
  auto self = shared_from_this();
  const auto admission = server_.scheduler.admit(
      [self] { asio::post(self->socket_.get_executor(), [self] { self->runRequest(); }); });
  lock.unlock();
  switch (admission) {
    case RequestScheduler::Admission::kRunNow: return runRequest();
    case RequestScheduler::Admission::kQueued: return;
    case RequestScheduler::Admission::kRefused: {
      std::lock_guard<std::mutex> relock(mutex_);
      return refuseLocked(503);
    }
  }
}

// Empty lines before a request line are ignored (as after a body that a client
// ended with CRLF); true when some were dropped from the buffer.
bool Connection::skipEmptyLinesLocked() {
  size_t skipped = 0;
  for (;;) {
    const auto data = buffer_.cdata();
    const auto* bytes = static_cast<const char*>(data.data());
    if (data.size() < 2 || bytes[0] != '\r' || bytes[1] != '\n') break;
    buffer_.consume(2);
    skipped += 2;
  }
  return skipped > 0;
}

void Connection::readChunkLocked() {
  const size_t used = chunkedBody_.size();
  chunkedBody_.resize(used + kChunkRead);
  auto& body = parser_->get().body();
  body.data = chunkedBody_.data() + used;
  body.size = kChunkRead;
  http::async_read_some(
      socket_, buffer_, *parser_,
      [self = shared_from_this(), used](const error_code& ec, size_t) { self->onChunk(ec, used); });
}

void Connection::onChunk(const error_code& ec, size_t used) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (phase_ != Phase::kBody) return;
  const size_t got = kChunkRead - parser_->get().body().size;
  chunkedBody_.resize(used + got);
  if (timedOut_) return refuseLocked(408);
  if (ec && ec != http::error::need_buffer) {
    const int status = StatusForBodyError(ec);
    mprLog(3, "hjwebserver: request body failed: %s\n", ec.message().c_str());
    return status != 0 ? refuseLocked(status) : closeLocked();
  }
  bodyPace_.progress(static_cast<int64_t>(got));
  if (!parser_->is_done()) {
    setDeadlineAtLocked(bodyPace_.deadline());
    return readChunkLocked();
  }
  head_.contentLength = static_cast<int64_t>(chunkedBody_.size());
  admit(lock);
}

// Runs with a worker slot, which it gives back at the end. Meanwhile the timer only
// moves itself along and shutdown leaves the connection alone. The whole of it may
// block the thread, so all of it counts as a request for the thread pool.
void Connection::runRequest() {
  const IoThreadPool::RequestScope running;
  bodyFailure_ = 0;
  broken_ = false;
  peeked_ = false;
  chunked_ = head_.chunked;
  chunkedOffset_ = 0;
  continuePending_ = !chunked_ && head_.expectContinue && head_.version == 11;
  bodyStarted_ = false;
  answerStarted_ = false;
  ++served_;
  head_.mayKeepAlive = server_.config.keepAlive && served_ < server_.config.maxKeepAliveRequests &&
                       !server_.stopping;
  bool keep = false;
  {
    MaRequest request(&server_.host, std::move(head_), *this);
    RunRequest(server_.host, request, *this);
    keep = request.canKeepAlive() && drainBody();
  }
  server_.scheduler.release();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pending_.empty()) {
    phase_ = Phase::kSending;
    keepAfterSend_ = keep;
    setDeadlineAtLocked(answerPace_.deadline());
    return awaitWritableLocked();
  }
  endAnswerLocked(keep);
}

void Connection::endAnswerLocked(bool keep) {
  if (keep && !server_.stopping) {
    readHeadLocked(server_.config.timeouts.keepAlive);
  } else {
    lingerCloseLocked();
  }
}

bool Connection::restOfBodySkippable() {
  if (chunked_ || parser_->is_done()) return true;
  if (continuePending_) return false;
  const auto remaining = parser_->content_length_remaining();
  return remaining && *remaining <= kDrainLimit;
}

// Skips a small unread body so the connection can serve the next request. A client
// still waiting for "100 Continue" gets the connection closed instead.
bool Connection::drainBody() {
  if (!restOfBodySkippable()) return false;
  while (!parser_->is_done()) {
    if (readParsed(discard_.data(), discard_.size()) <= 0) return false;
  }
  return !broken_;
}

long Connection::readParsed(char* buffer, size_t size) {
  if (parser_->is_done()) return 0;
  if (!bodyStarted_) bodyPace_.start();
  bodyStarted_ = true;
  BlockingSocket stream(socket_.native_handle(), bodyPace_);
  auto& body = parser_->get().body();
  body.data = buffer;
  body.size = size;
  while (body.size == size && !parser_->is_done()) {
    if (abortedWith_.load() >= 0) {
      bodyFailure_ = abortedWith_.load();
      return -1;
    }
    error_code ec;
    http::read_some(stream, buffer_, *parser_, ec);
    if (ec == http::error::need_buffer) break;
    if (ec) {
      bodyFailure_ = abortedWith_.load() >= 0 ? abortedWith_.load() : StatusForBodyError(ec);
      mprLog(3, "hjwebserver: request body failed: %s\n", ec.message().c_str());
      return -1;
    }
  }
  return static_cast<long>(size - body.size);
}

long Connection::readBody(char* buffer, size_t size) {
  if (!chunked_) return readParsed(buffer, size);
  const size_t n = std::min(size, chunkedBody_.size() - chunkedOffset_);
  chunkedBody_.copy(buffer, n, chunkedOffset_);
  chunkedOffset_ += n;
  return static_cast<long>(n);
}

const std::string& Connection::peekBody() {
  if (chunked_) return chunkedBody_;
  if (!peeked_) {
    peeked_ = true;
    const auto remaining = parser_->content_length_remaining();
    const size_t available =
        std::min<size_t>(buffer_.size(), remaining ? static_cast<size_t>(*remaining) : 0);
    peek_.assign(static_cast<const char*>(buffer_.cdata().data()), available);
  }
  return peek_;
}

void Connection::sendContinue() {
  if (!continuePending_) return;
  continuePending_ = false;
  const iovec part{const_cast<char*>(kContinue), sizeof kContinue - 1};
  write(&part, 1);
}

bool Connection::write(const iovec* parts, int count) {
  if (broken_) return false;
  if (!answerStarted_) answerPace_.start();
  answerStarted_ = true;
  BlockingSocket stream(socket_.native_handle(), answerPace_);
  broken_ = !stream.writeAll(parts, count);
  return !broken_;
}

// Sends what the socket takes now; the rest waits for the io_context.
bool Connection::writeFile(const iovec* parts, int count, int fd, int64_t offset, int64_t length) {
  if (broken_) return false;
  if (!answerStarted_) answerPace_.start();
  answerStarted_ = true;
  const auto result = pending_.begin(parts, count, fd, offset, length)
                          ? pending_.send(socket_.native_handle(), answerPace_)
                          : PendingSend::Result::kFailed;
  if (result == PendingSend::Result::kWouldBlock && pending_.keepFile()) return true;
  pending_.clear();
  broken_ = result != PendingSend::Result::kDone;
  return !broken_;
}

void Connection::awaitWritableLocked() {
  socket_.async_wait(
      asio::ip::tcp::socket::wait_write, [self = shared_from_this()](const error_code& ec) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (self->phase_ != Phase::kSending) return;
        if (ec) return self->closeLocked();
        switch (self->pending_.send(self->socket_.native_handle(), self->answerPace_)) {
          case PendingSend::Result::kWouldBlock:
            self->setDeadlineAtLocked(self->answerPace_.deadline());
            return self->awaitWritableLocked();
          case PendingSend::Result::kFailed: return self->closeLocked();
          case PendingSend::Result::kDone:
            self->pending_.clear();
            return self->endAnswerLocked(self->keepAfterSend_);
        }
      });
}

void Connection::refuseLocked(int status) {
  mprLog(3, "hjwebserver: request refused with %d\n", status);
  const std::string answer = ErrorResponse(status);
  ::send(socket_.native_handle(), answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  lingerCloseLocked();
}

// Stops sending and reads what the client still sends for a moment, so that the
// answer is not lost to a reset.
void Connection::lingerCloseLocked() {
  phase_ = Phase::kLinger;
  lingered_ = 0;
  setDeadlineLocked(kLingerTime);
  error_code ec;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  if (ec) return closeLocked();
  lingerReadLocked();
}

void Connection::lingerReadLocked() {
  socket_.async_read_some(asio::buffer(discard_),
                          [self = shared_from_this()](const error_code& ec, size_t n) {
                            std::lock_guard<std::mutex> lock(self->mutex_);
                            if (self->phase_ != Phase::kLinger) return;
                            self->lingered_ += n;
                            if (ec || self->lingered_ > kLingerLimit) return self->closeLocked();
                            self->lingerReadLocked();
                          });
}

void Connection::closeLocked() {
  phase_ = Phase::kClosed;
  pending_.clear();
  error_code ec;
  timer_.cancel();
  socket_.close(ec);
}

// One timer per connection, armed once and moved along with the deadline, so that
// a request costs no timer operation.
void Connection::armTimerLocked(Clock::time_point when) {
  timerExpiry_ = when;
  timer_.expires_at(when);
  timer_.async_wait([self = shared_from_this()](const error_code& ec) { self->onTimer(ec); });
}

// The timer fires late for a later deadline and is moved only for an earlier one.
void Connection::setDeadlineLocked(Clock::duration timeout) {
  setDeadlineAtLocked(Clock::now() + timeout);
}

void Connection::setDeadlineAtLocked(Clock::time_point when) {
  deadline_ = when;
  if (deadline_ < timerExpiry_) armTimerLocked(deadline_);
}

void Connection::onTimer(const error_code& ec) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ec || phase_ == Phase::kClosed) return;
  const Clock::time_point now = Clock::now();
  if (phase_ == Phase::kBusy) return armTimerLocked(now + server_.config.timeouts.keepAlive);
  if (now < deadline_) return armTimerLocked(deadline_);
  if (phase_ == Phase::kLinger || phase_ == Phase::kSending) return closeLocked();
  timedOut_ = true;  // the pending head or body read completes as cancelled
  error_code ignored;
  socket_.cancel(ignored);
  armTimerLocked(now + kLingerTime);
}

}  // namespace webserver

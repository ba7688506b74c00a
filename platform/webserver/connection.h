// One client connection. Between requests it waits in the io_context (epoll) with
// no thread, reading the next request head asynchronously; the first head must
// arrive within the header timeout, a later one within the keep-alive timeout. A
// chunked body is read there too, before the request takes a worker slot. The slot
// then runs the request synchronously on the thread that admitted it: the handler
// pulls a body with a length, and the answer is written, both at the minimum rate.
// A document that ends the answer and that the client does not take at once is
// sent from the io_context after the slot is free. A refused request gets its
// status and the connection closes after a short linger. While a request's
// handler waits (its abort handler set), the socket is watched for the client
// closing it; shutdown aborts the running request's body and handler. Owned by
// the handlers pending on it (shared_ptr); its mutex serialises the socket calls
// of the read side, the timer, the watch and shutdown.
#pragma once

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "head_reader.h"
#include "pending_send.h"
#include "request_channel.h"
#include "request_head.h"
#include "server_config.h"
#include "transfer_pace.h"

class MaHost;

namespace webserver {

class ConnectionTracker;
class RequestScheduler;

// What all connections of a server share; alive until the server has stopped.
struct ServerContext {
  MaHost& host;
  const ServerConfig& config;
  RequestScheduler& scheduler;
  ConnectionTracker& tracker;
  std::atomic<bool>& stopping;
};

class Connection : public std::enable_shared_from_this<Connection>, private RequestChannel {
 public:
  Connection(ServerContext& server, boost::asio::ip::tcp::socket socket);
  ~Connection() override;

  void start();
  // Closes the connection unless a request is running on it (or waits for a slot).
  void stopIfIdle();
  // For shutdown: the body of a request running on it (or waiting for a slot)
  // fails at once with 503 and its abort handler is called.
  void abortIfBusy();
  // For the server's watch sweep: a request whose abort handler was already set
  // at the previous sweep starts watching its socket for the client going away.
  void watchIfLongRunning();

 private:
  using Clock = std::chrono::steady_clock;
  // kBody: reading a chunked body; kBusy: waiting for a slot or running; kSending:
  // the rest of a document after the request.
  enum class Phase { kHead, kBody, kBusy, kSending, kLinger, kClosed };

  // The ...Locked members run with mutex_ held.
  void readHeadLocked(std::chrono::milliseconds timeout);
  void startHeadReadLocked();
  bool skipEmptyLinesLocked();
  void onHead(const boost::system::error_code& ec);
  void admit(std::unique_lock<std::mutex>& lock);
  void readChunkLocked();
  void onChunk(const boost::system::error_code& ec, size_t used);
  void runRequest();
  bool drainBody();
  void endAnswerLocked(bool keep);
  void awaitWritableLocked();
  void refuseLocked(int status);
  void lingerCloseLocked();
  void lingerReadLocked();
  void closeLocked();
  void armTimerLocked(Clock::time_point when);
  void setDeadlineLocked(Clock::duration timeout);
  void setDeadlineAtLocked(Clock::time_point when);
  void onTimer(const boost::system::error_code& ec);

  long readParsed(char* buffer, size_t size);
  long readBody(char* buffer, size_t size) override;
  const std::string& peekBody() override;
  int bodyFailure() const override { return bodyFailure_; }
  void sendContinue() override;
  bool restOfBodySkippable() override;
  bool write(const iovec* parts, int count) override;
  bool writeFile(const iovec* parts, int count, int fd, int64_t offset, int64_t length) override;
  void setAbortHandler(std::function<void()> abort) override;
  void watchLocked();
  void stopWatchLocked();
  void checkGoneLocked(const boost::system::error_code& ec);
  void onReadable(const boost::system::error_code& ec, uint64_t generation);
  void abortLocked(int status);

  ServerContext& server_;
  std::mutex mutex_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  Clock::time_point deadline_;     // of the phase that waits: head, body, sending or linger
  Clock::time_point timerExpiry_;  // when the timer fires next
  Phase phase_ = Phase::kHead;
  bool timedOut_ = false;
  boost::beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  RequestHead head_;  // of the request being read; moved into the request when it runs
  std::string remoteAddress_;
  std::string localAddress_;
  uint16_t remotePort_ = 0;
  uint16_t localPort_ = 0;
  bool chunked_ = false;
  bool broken_ = false;
  bool continuePending_ = false;
  int served_ = 0;
  int bodyFailure_ = 0;
  bool peeked_ = false;
  std::string peek_;
  std::string chunkedBody_;  // a chunked body, read whole before the handlers run
  size_t chunkedOffset_ = 0;
  TransferPace bodyPace_;
  TransferPace answerPace_;
  bool bodyStarted_ = false;
  bool answerStarted_ = false;
  PendingSend pending_;  // the end of an answer not yet sent
  bool keepAfterSend_ = false;
  size_t lingered_ = 0;
  std::array<char, 4096> discard_;
  std::function<void()> abortHandler_;  // of the running request
  uint64_t abortHandlerSerial_ = 0;     // one more for every handler set
  uint64_t abortHandlerSeen_ = 0;       // the serial a watch sweep saw last
  bool watching_ = false;               // for the client closing the socket
  uint64_t watchGeneration_ = 0;        // tells a stale watch's completion apart
  // -1; else why the request was aborted: 0 the client has gone, 503 shutdown.
  // Read by the worker's body reads without the mutex.
  std::atomic<int> abortedWith_{-1};
};

}  // namespace webserver

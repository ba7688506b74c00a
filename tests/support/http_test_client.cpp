// The tests' HTTP client.
#include "support/http_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>

namespace http = boost::beast::http;

namespace {
// Kept apart from 0 (end of stream) and -1 (error), because closedByServer and readUntilClosed
// treat running out of time differently from a closed connection.
constexpr long kTimedOut = -2;
}

// Walks from one line break to the next, starting at the first so the status line is skipped. In
// "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" start is 15 and end 21, so the line is the 4 characters from
// 17. Names are compared without regard to case.
std::string HttpReply::header(const std::string& name) const {
  size_t start = head.find("\r\n");
  while (start != std::string::npos && start + 2 < head.size()) {
    const size_t end = head.find("\r\n", start + 2);
    const std::string line = head.substr(start + 2, end - start - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos &&
        strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) {
      return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    start = end;
  }
  return "";
}

bool HttpReply::hasHeader(const std::string& name) const {
  // The leading line break ties the match to the start of a line, so a name inside a value or at
  // the end of a longer name isn't found.
  return head.find("\r\n" + name + ":") != std::string::npos;
}

HttpTestClient::HttpTestClient(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    // Marks the client as not connected; the other methods test fd_ before using it.
    fd_ = -1;
  }
}

HttpTestClient::~HttpTestClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool HttpTestClient::send(const std::string& bytes) {
  size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

bool HttpTestClient::finishSending() { return fd_ >= 0 && ::shutdown(fd_, SHUT_WR) == 0; }

long HttpTestClient::readSome(char* buffer, size_t size, std::chrono::milliseconds timeout) {
  pollfd ready{fd_, POLLIN, 0};
  if (fd_ < 0) return -1;
  // Callers pass the time left to a deadline, which can be negative. It must not reach poll, where
  // a negative timeout means to wait without limit.
  if (timeout.count() <= 0 || ::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0)
    return kTimedOut;
  const ssize_t n = ::recv(fd_, buffer, size, 0);
  return n < 0 ? -1 : static_cast<long>(n);
}

// Feeds pending_ to the parser and reads more only when the parser can't go on. The deadline
// covers the whole answer, not each read. Bytes after the answer's end stay in pending_ for the
// next call, so several answers on one connection can be received in turn.
std::optional<HttpReply> HttpTestClient::receive(bool forHead, std::chrono::milliseconds timeout) {
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 << 20);
  parser.header_limit(1 << 20);
  // An answer to HEAD may state a Content-Length without sending a body; without this the parser
  // would wait for those bytes.
  parser.skip(forHead);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string headText;
  for (;;) {
    while (!pending_.empty() && !parser.is_done()) {
      boost::system::error_code ec;
      const bool headerBefore = parser.is_header_done();
      const size_t used = parser.put(boost::asio::buffer(pending_), ec);
      // The parser stops at the end of the head, so on this call used is the head's length. The
      // text must be taken before the erase below drops it.
      if (!headerBefore && parser.is_header_done()) headText = pending_.substr(0, used);
      pending_.erase(0, used);
      // Not a failure: the unparsed rest stays in pending_ until more bytes are appended.
      if (ec == http::error::need_more) break;
      if (ec) return std::nullopt;
      if (used == 0) break;
    }
    if (parser.is_done()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    char chunk[65536];
    const long n = readSome(chunk, sizeof chunk, left);
    if (n < 0) return std::nullopt;
    if (n == 0) {
      if (!parser.got_some()) return std::nullopt;  // closed without a byte of an answer
      boost::system::error_code ec;
      // A body with neither a length nor chunking ends when the connection closes, so the parser
      // has to be told. If a stated length hasn't been reached, this reports an error.
      parser.put_eof(ec);
      if (ec || !parser.is_done()) return std::nullopt;
      break;
    }
    pending_.append(chunk, static_cast<size_t>(n));
  }
  HttpReply reply;
  reply.status = static_cast<int>(parser.get().result_int());
  reply.head = headText;
  reply.body = parser.get().body();
  reply.chunked = parser.chunked();
  return reply;
}

bool HttpTestClient::answerStarted(std::chrono::milliseconds timeout) {
  // Bytes left behind by an earlier receive count as a started answer too.
  if (!pending_.empty()) return true;
  char chunk[4096];
  const long n = readSome(chunk, sizeof chunk, timeout);
  if (n <= 0) return false;
  pending_.append(chunk, static_cast<size_t>(n));
  return true;
}

bool HttpTestClient::closedByServer(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char chunk[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const long n = readSome(chunk, sizeof chunk, left);
    if (n == kTimedOut) return false;
    if (n <= 0) return true;  // end of stream, or reset
  }
}

std::optional<std::string> HttpTestClient::readUntilClosed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Begins with what answerStarted or receive already took off the socket, which would otherwise
  // be missing from the front.
  std::string received = pending_;
  pending_.clear();
  char chunk[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const long n = readSome(chunk, sizeof chunk, left);
    if (n == kTimedOut) return std::nullopt;
    if (n <= 0) return received;
    received.append(chunk, static_cast<size_t>(n));
  }
}

std::optional<HttpReply> HttpTestClient::request(const std::string& method,
                                                 const std::string& target,
                                                 const std::string& extraHeaders) {
  if (!send(RequestText(method, target, extraHeaders))) return std::nullopt;
  return receive(method == "HEAD");
}

std::string RequestText(const std::string& method, const std::string& target,
                        const std::string& extraHeaders) {
  // The final line break makes the blank line that ends the head, so each line in extraHeaders
  // must bring its own "\r\n".
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

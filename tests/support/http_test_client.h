// A blocking HTTP client for the web server's tests: sends raw bytes on a
// connection to 127.0.0.1 and parses answers with Beast's response parser. Every
// wait is bounded (5 s unless told otherwise).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct HttpReply {
  int status = 0;
  std::string head;  // status line and fields as received
  std::string body;  // after de-chunking
  bool chunked = false;

  std::string header(const std::string& name) const;  // the first value, or ""
  bool hasHeader(const std::string& name) const;
};

class HttpTestClient {
 public:
  explicit HttpTestClient(uint16_t port);
  ~HttpTestClient();
  HttpTestClient(const HttpTestClient&) = delete;
  HttpTestClient& operator=(const HttpTestClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  // Ends the sending side (the server reads the end of the stream); answers can
  // still be received.
  bool finishSending();
  // One answer; nothing when none arrived in time or the connection closed first.
  // forHead: the answer to a HEAD carries no body.
  std::optional<HttpReply> receive(bool forHead = false,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits until the first bytes of an answer arrived, which receive then parses:
  // the answer is under way. false when none came in time.
  bool answerStarted(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Whether the server closed the connection within the time (reading and
  // dropping whatever else arrives).
  bool closedByServer(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Bytes that arrived until the connection closed; nothing when it stayed open.
  std::optional<std::string> readUntilClosed(
      std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // A GET or other request without body, with extra header lines ("Name: value\r\n").
  std::optional<HttpReply> request(const std::string& method, const std::string& target,
                                   const std::string& extraHeaders = "");

 private:
  // Bytes read, 0 at the end of the stream, -1 on an error, -2 when the time ran out.
  long readSome(char* buffer, size_t size, std::chrono::milliseconds timeout);

  int fd_ = -1;
  std::string pending_;  // received but not yet parsed
};

// A raw request line with Host and the given extra headers, ready to send.
std::string RequestText(const std::string& method, const std::string& target,
                        const std::string& extraHeaders = "");

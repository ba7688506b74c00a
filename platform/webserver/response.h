// The answer to one request: status, headers and the output streams, and how they
// are framed on the connection (a length, chunks, or raw bytes that end with the
// connection). MaRequest forwards its output calls here. One thread at a time.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document.h"
#include "request_channel.h"
#include "request_head.h"
#include "response_head.h"
#include "webserver/ma_data_stream.h"

namespace webserver {

struct ResponseParts {
  RequestChannel& channel;
  const RequestHead& head;
  int& requestFlags;  // the request's flags: MA_REQ_NO_HEADERS is read and set here
  int& headerFlags;
  MaDataStream& dynamic;
  MaDataStream& document;
  Document& file;
  int maxBuffer;      // dynamic bytes buffered before streaming starts
  bool mayKeepAlive;  // the connection may serve another request
};

class Response {
 public:
  explicit Response(const ResponseParts& parts) : p_(parts) {}
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  void insert(MaDataStream* stream);
  int append(MaDataStream* stream, const char* data, int size);  // writeBlk
  int sendNow(MaDataStream* stream, int size);                   // outputBuffer
  int flush(bool finished);
  int setHeader(std::string_view text, bool allowMultiple);
  void setMimeType(const char* mimeType);
  int code() const { return code_; }
  void setCode(int code) { code_ = code; }
  void redirect(int code, const char* url);
  void error(int code, const std::string& message);
  void deRange() { deRanged_ = true; }
  void closeAfter() { closeAfter_ = true; }

  bool finished() const { return finished_; }
  int64_t bytesWritten() const { return bytesWritten_; }
  // After the end: the answer was framed and nothing forbids reusing the connection.
  bool reusable() const;

 private:
  struct Piece {
    const char* data;  // null for the document
    int64_t offset;
    int64_t length;
  };
  bool startHeaders(bool finished);
  int applyRange(int code, std::vector<Piece>& pieces, ResponseHeadFields& fields);
  std::vector<Piece> pendingPieces();
  // last: nothing follows these pieces on the answer.
  bool sendPieces(const std::vector<Piece>& pieces, const std::string* head, bool last);
  bool writeParts(const iovec* parts, int count);
  bool writeFileParts(const std::vector<iovec>& parts, const Piece& piece);
  void consumeSent();
  bool bodyless() const;
  bool keepAliveIntended() const;

  ResponseParts p_;
  int code_ = 200;
  std::string mimeType_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::vector<MaDataStream*> outputs_;
  Framing framing_ = Framing::kLength;
  bool headersSent_ = false;
  bool raw_ = false;
  bool finished_ = false;
  bool broken_ = false;
  bool closeAfter_ = false;
  bool deRanged_ = false;
  bool documentSent_ = false;
  bool keepAliveSent_ = false;  // the head promised the connection stays open
  int64_t bytesWritten_ = 0;
};

}  // namespace webserver

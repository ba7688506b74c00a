// One HTTP request and its answer, as handlers see it. The host builds it from the
// parsed request head (the URI already normalised), runs it through the handlers on
// one worker thread and deletes it after the handler clone. A handler may hand it to
// other threads, one at a time (its worker waits); nothing in it is locked.
//
// Output: handlers write into the dynamic stream (writeBlk) and insert streams into
// the output (insertDataStream); flushOutput(.., false) sends the headers and what
// is buffered and streams the rest chunked; flushOutput(.., true) ends the answer
// (with a Content-Length when nothing was sent yet). Setting MA_REQ_NO_HEADERS
// before anything was sent, or calling outputBuffer first, makes the answer raw:
// the handler's bytes are all that is sent and the connection closes afterwards.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "webserver/ma_data_stream.h"
#include "webserver/ma_request_match.h"
#include "webserver/mpr_var.h"

class MaHost;
class MaSession;

namespace webserver {
struct RequestHead;
class RequestChannel;
class RequestVariables;
class RequestBody;
class Document;
class Response;
}  // namespace webserver

// Request flags (getFlags, setFlags).
enum MaRequestFlags {
  MA_REQ_CONDITIONAL = 0x4,       // If-Modified-Since, If-None-Match, or If-Range with Range
  MA_REQ_POST = 0x8,              // a POST
  MA_REQ_KEEP_ALIVE = 0x10,       // the client asked to keep the connection
  MA_REQ_RANGED = 0x20,           // a Range header
  MA_REQ_CHUNKED_BODY = 0x40,     // the body arrived chunked (the host has read all of it)
  MA_REQ_NO_HEADERS = 0x2000,     // headers sent, or suppressed by the handler
  MA_REQ_GET = 0x80000,           // a GET
  MA_REQ_HEAD = 0x100000,         // a HEAD
  MA_REQ_OTHER_BODY = 0x400000,   // a method other than POST with a body
  MA_REQ_PULL_POST = 0x01000000,  // the handler reads the body itself (setPullPost)
};

// Method flags (getMethodFlags): exactly one for a known method, 0 otherwise.
enum MaMethodFlags {
  MA_METHOD_DELETE = 0x1,
  MA_METHOD_GET = 0x2,
  MA_METHOD_HEAD = 0x4,
  MA_METHOD_OPTIONS = 0x8,
  MA_METHOD_POST = 0x10,
  MA_METHOD_PUT = 0x20,
  MA_METHOD_TRACE = 0x40,
};

// Header flags (setHeaderFlags).
enum MaHeaderFlags {
  MA_HDR_DONT_CACHE = 0x1000,  // "Cache-Control: no-cache"
};

// Request states (getState).
enum MaRequestState {
  MA_STATE_RUNNING = 0x4,    // no body bytes left to read
  MA_STATE_POST_DATA = 0x8,  // body bytes remain to be read
  MA_STATE_COMPLETE = 0x10,  // the answer is finished
};

// The ten variable objects (getVariables). 7 to 9 are undefined until set.
enum MaVariableObject {
  MA_VAR_REQUEST = 0,  // REQUEST_METHOD, REQUEST_URI, QUERY_STRING, PATH_INFO, CONTENT_TYPE,
                       // CONTENT_LENGTH, REMOTE_ADDR, REMOTE_PORT, SERVER_PROTOCOL
  MA_VAR_SERVER = 1,   // SERVER_NAME, SERVER_ADDR, SERVER_PORT, SERVER_SOFTWARE, DOCUMENT_ROOT
  MA_VAR_GLOBAL = 2,   // empty; for handlers
  MA_VAR_HEADERS = 3,  // one per header: name upper-cased, '-' as '_'; repeats joined by ", "
  MA_VAR_COOKIES = 4,  // one per cookie
  MA_VAR_FILES = 5,    // empty; for handlers that take uploads
  MA_VAR_FORM = 6,     // query fields, then body fields (createQueryVars); a later one replaces
  MA_VAR_MAX = 10,
};

// What openDoc found.
struct MprFileInfo {
  bool valid = false;
  bool isDir = false;
  bool isReg = false;
  int64_t size = 0;
  time_t mtime = 0;
  uint64_t inode = 0;
};

class MA_API MaRequest {
 public:
  MaRequest(MaHost* host, webserver::RequestHead&& head, webserver::RequestChannel& channel);
  ~MaRequest();  // releases the session and closes the document
  MaRequest(const MaRequest&) = delete;
  MaRequest& operator=(const MaRequest&) = delete;

  // The request.
  char* getUri();                    // normalised and decoded path, without the query
  const char* getOriginalUri();      // the request-target as received
  const char* getMethod();           // the request line's method, such as "GET"
  const char* getQueryString();      // as received, without '?'; empty when none
  const char* getRequestMimeType();  // Content-Type of the body; empty when none
  int getMethodFlags();
  int getFlags();
  void setFlags(int orFlags, int andFlags);  // flags = (flags & andFlags) | orFlags
  int getHeaderFlags();
  void setHeaderFlags(int orFlags, int andFlags);
  int getState();
  MaHost* getHost() { return host_; }
  const char* getRemoteAddr();

  // Variables: the array of MA_VAR_MAX objects.
  MprVar* getVariables();
  int setVar(int objectIndex, const char* name, const char* value);  // 0, or -1
  // Parses "a=1&b=2" (form-encoded) into MA_VAR_FORM; returns the fields added.
  int createQueryVars(const char* buf, int length);

  // The body. The host reads nothing of a Content-Length body before the handler
  // asks; a chunked body it has read whole before the handlers run.
  int getContentLength();     // body bytes, 0 when there is no body
  int getRemainingContent();  // body bytes not yet read
  void setPullPost();
  // Blocks until bufsize bytes or the end of the body have arrived; returns the
  // bytes read, 0 at the end, -1 when the body failed (timeout, too large, broken
  // chunks, client gone: the host then answers the failure itself).
  int readPostData(char* buf, int bufsize);

  // Documents.
  const char* getFileName();  // the host's mapping of the URI, or what setFileName set
  void setFileName(const char* path);
  int openDoc(const char* path);       // 0, or -1 when it is not a readable regular file
  int readDoc(char* buf, int nbytes);  // bytes read from the open document, or -1
  const MprFileInfo* getFileInfo();    // of the open document
  const char* getEtag();               // of the open document, quoted
  const MaRequestModified* getRequestModified();
  const MaRequestMatch* getRequestMatch();
  void deRangeOutput();  // answer with the whole document despite a Range header

  // Output.
  MaDataStream* getDynBuf() { return &dynamic_; }
  MaDataStream* getDocBuf() { return &document_; }
  void insertDataStream(MaDataStream* dp);  // adds a stream to the output once
  // Appends to a stream. A stream in the output that passes the host's response
  // buffer starts the answer streaming. Returns size, or -1 when the connection
  // failed.
  int writeBlk(MaDataStream* dp, const char* buf, int size);
  // Sends the first size bytes of the stream now and consumes them; returns the
  // bytes sent or -1. Before anything was sent this makes the answer raw.
  int outputBuffer(MaDataStream* dp, int size);
  int flushOutput(bool background, bool finished);  // 0, or -1 when the connection failed
  int getBytesWritten();  // bytes sent on the connection: headers and body
  // "Name: value". Refused (-1): CR, LF or NUL, a malformed name, the framing
  // headers Content-Length, Transfer-Encoding and Connection, or headers already
  // sent. Without allowMultiple a header of that name is replaced. Content-Type
  // sets the MIME type.
  int setHeader(const char* text, bool allowMultiple);
  void setResponseMimeType(const char* mimeType);
  int getResponseCode();
  void setResponseCode(int code);            // codes outside 100..599 are sent as 500
  void redirect(int code, const char* url);  // a code outside 300..399 becomes 302
  // Replaces the answer by an error page with the formatted message (HTML-escaped);
  // sent by the next flush or at the end.
  void requestError(int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void finishRequest(bool closeSocket);  // ends the answer; closeSocket ends the connection

  // Sessions.
  // Waits while another request holds the session, up to 30 s, then answers null.
  MaSession* getSession();
  const char* getSessionId();  // empty when there is none
  // A new session for this client (timeout <= 0: the host's default), sent as the
  // cookie "_appwebSessionId_"; null only when the request has finished.
  MaSession* createSession(int timeoutSeconds);
  void destroySession();

  // Early end. The host calls abort once, on another thread, when the request
  // should stop: the client has closed the connection, or the server shuts
  // down; at once, on this thread, when that has already happened. Set it
  // after the body has been read (unread body bytes hide a client that has
  // gone). Null ends the watch: once that returns, abort is not running and
  // never runs.
  void setAbortHandler(std::function<void()> abort);

  // The server's side.
  bool isFinished();
  bool canKeepAlive();  // after the answer: whether the connection may serve another

 private:
  void releaseSession();
  int flush(bool finished);

  MaHost* host_;
  webserver::RequestChannel& channel_;
  std::unique_ptr<webserver::RequestHead> head_;
  std::unique_ptr<webserver::RequestVariables> variables_;
  std::unique_ptr<webserver::RequestBody> body_;
  std::unique_ptr<webserver::Document> documentFile_;
  MaDataStream dynamic_;
  MaDataStream document_;
  std::unique_ptr<webserver::Response> response_;
  int flags_;
  int headerFlags_ = 0;
  MaRequestModified modified_;
  MaRequestMatch match_;
  std::string fileName_;
  MaSession* session_ = nullptr;
  bool sessionHeld_ = false;  // this request owns the session's variables
};

// The request facade that handlers see: head, variables, body, documents and
// sessions. Output calls are in ma_request_output.cpp.
#include "webserver/ma_request.h"

#include <cstring>
#include <ctime>

#include "document.h"
#include "field_syntax.h"
#include "http_date.h"
#include "request_body.h"
#include "request_head.h"
#include "request_variables.h"
#include "response.h"
#include "session_table.h"
#include "webserver/ma_host.h"
#include "webserver/mpr_log.h"

namespace {

// Ties the parts of one request together for handler modules: the head, the variables, the body,
// the document and the response each have their own object, and most calls pass straight on to one
// of them. The constructor evaluates the conditional fields, maps the path to a file and attaches
// the session named by the cookie. The session is only acquired for this request at getSession()
// or createSession(), with this limit on the wait, and is given back at destruction at the latest.
constexpr std::chrono::seconds kSessionWait{30};

int RequestFlags(const webserver::RequestHead& head) {
  int flags = 0;
  if (head.methodFlags & MA_METHOD_GET) flags |= MA_REQ_GET;
  if (head.methodFlags & MA_METHOD_HEAD) flags |= MA_REQ_HEAD;
  // POST is flagged even with an empty body; other methods only when a body is announced by length
  // or chunking.
  if (head.methodFlags & MA_METHOD_POST)
    flags |= MA_REQ_POST;
  else if (head.contentLength > 0 || head.chunked)
    flags |= MA_REQ_OTHER_BODY;
  if (head.chunked) flags |= MA_REQ_CHUNKED_BODY;
  if (head.keepAlive) flags |= MA_REQ_KEEP_ALIVE;
  const bool ranged = head.field("Range") != nullptr;
  if (ranged) flags |= MA_REQ_RANGED;
  // If-Range has no meaning without Range, so alone it does not make the request conditional.
  if (head.field("If-Modified-Since") != nullptr || head.field("If-None-Match") != nullptr ||
      (ranged && head.field("If-Range") != nullptr)) {
    flags |= MA_REQ_CONDITIONAL;
  }
  return flags;
}

// Splits the list at commas and keeps the quotes: W/"a", "b" yields "a" and "b" with their quotes,
// ready to compare with an etag. Empty items are dropped.
std::vector<std::string> EntityTags(const std::string& list) {
  std::vector<std::string> tags;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string_view tag = webserver::TrimBlanks(std::string_view(list).substr(start, end - start));
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);  // weak comparison, as for If-None-Match
    if (!tag.empty()) tags.emplace_back(tag);
    start = end + 1;
  }
  return tags;
}

// If-Range needs a strong match: the very entity tag (never a weak one), or the
// very modification time.
bool IfRangeHolds(const std::string& validator, const std::string& etag, time_t modified) {
  const std::string_view value = webserver::TrimBlanks(validator);
  // A quoted value is an entity tag; what is neither quoted nor weak must be a date, and one that
  // does not parse fails the condition.
  if (!value.empty() && value[0] == '"') return value == etag;
  if (value.substr(0, 2) == "W/") return false;
  time_t when = 0;
  return webserver::ParseHttpDate(std::string(value), when) && when == modified;
}

}  // namespace

// Without an If-None-Match field the answer is true, so callers cannot tell that from a real match
// here. "*" matches even when etag is null.
bool MaRequestMatch::matches(const char* etag) const {
  if (!present_) return true;
  for (const std::string& tag : etags_) {
    if (tag == "*" || (etag != nullptr && tag == etag)) return true;
  }
  return false;
}

// The head is moved into head_ first; the other parts are built on that copy, and the argument
// must not be used afterwards.
MaRequest::MaRequest(MaHost* host, webserver::RequestHead&& head,
                     webserver::RequestChannel& channel)
    : host_(host),
      channel_(channel),
      head_(std::make_unique<webserver::RequestHead>(std::move(head))),
      variables_(std::make_unique<webserver::RequestVariables>(*head_, *host)),
      body_(std::make_unique<webserver::RequestBody>(channel, *head_)),
      documentFile_(std::make_unique<webserver::Document>()),
      dynamic_("dynamic", 4096, 0),
      document_("document", 64, 64),
      flags_(RequestFlags(*head_)) {
  // Created in the body because it is handed several of the members initialised above.
  response_ = std::make_unique<webserver::Response>(webserver::ResponseParts{
      channel, *head_, flags_, headerFlags_, dynamic_, document_, *documentFile_,
      host->getLimits()->maxResponseBuffer, head_->mayKeepAlive});
  // A date that does not parse, or lies in the future, cannot show the client's copy
  // is current: the condition is ignored.
  time_t when = 0;
  const std::string* since = head_->field("If-Modified-Since");
  if (since != nullptr && webserver::ParseHttpDate(*since, when) && when <= std::time(nullptr))
    modified_ = MaRequestModified(when);
  if (const std::string* none = head_->field("If-None-Match"))
    match_ = MaRequestMatch(EntityTags(*none));
  fileName_ = host->mapToFile(head_->path);
  if (const std::string* cookies = head_->field("Cookie")) {
    const std::string key = "_appwebSessionId_=";
    const size_t at = cookies->find(key);
    // The name must start a cookie, not end a longer name. In "a=1; _appwebSessionId_=42; b=2" it
    // is found at 5, the value starts at 23 and ends before the semicolon, giving "42"; without a
    // semicolon the rest of the field is taken.
    if (at != std::string::npos &&
        (at == 0 || (*cookies)[at - 1] == ' ' || (*cookies)[at - 1] == ';')) {
      const size_t start = at + key.size();
      session_ = host->sessionTable().attach(
          cookies->substr(start, cookies->find(';', start) - start), mprGetTime());
    }
  }
}

MaRequest::~MaRequest() { releaseSession(); }

// Points into the head itself, so a handler's edits change the path; the file name mapped in the
// constructor does not follow.
char* MaRequest::getUri() { return head_->path.data(); }
const char* MaRequest::getOriginalUri() { return head_->target.c_str(); }
const char* MaRequest::getMethod() { return head_->method.c_str(); }
const char* MaRequest::getQueryString() { return head_->query.c_str(); }
const char* MaRequest::getRemoteAddr() { return head_->remoteAddress.c_str(); }

const char* MaRequest::getRequestMimeType() {
  const std::string* type = head_->field("Content-Type");
  return type == nullptr ? "" : type->c_str();
}

int MaRequest::getMethodFlags() { return head_->methodFlags; }
int MaRequest::getFlags() { return flags_; }
// Keeps the bits in andFlags, then sets those in orFlags: (bit, ~0) sets one bit and (0, ~bit)
// clears it.
void MaRequest::setFlags(int orFlags, int andFlags) { flags_ = (flags_ & andFlags) | orFlags; }
int MaRequest::getHeaderFlags() { return headerFlags_; }
void MaRequest::setHeaderFlags(int orFlags, int andFlags) {
  headerFlags_ = (headerFlags_ & andFlags) | orFlags;
}

// A finished response counts as complete even when part of the body is still unread.
int MaRequest::getState() {
  if (response_->finished()) return MA_STATE_COMPLETE;
  return body_->remaining() > 0 ? MA_STATE_POST_DATA : MA_STATE_RUNNING;
}

MprVar* MaRequest::getVariables() { return variables_->objects(); }

int MaRequest::setVar(int objectIndex, const char* name, const char* value) {
  return variables_->set(objectIndex, name, value);
}

// The buffer needs no terminating zero, since length bounds it; null or empty input adds nothing
// and returns 0.
int MaRequest::createQueryVars(const char* buf, int length) {
  if (buf == nullptr || length <= 0) return 0;
  return variables_->addFormFields(std::string_view(buf, static_cast<size_t>(length)));
}

// Capped at INT32_MAX, so a body of 3 GB reports 2147483647 instead of a negative number.
int MaRequest::getContentLength() {
  return static_cast<int>(std::min<int64_t>(body_->length(), INT32_MAX));
}

int MaRequest::getRemainingContent() {
  return static_cast<int>(std::min<int64_t>(body_->remaining(), INT32_MAX));
}

void MaRequest::setPullPost() { flags_ |= MA_REQ_PULL_POST; }

int MaRequest::readPostData(char* buf, int bufsize) { return body_->read(buf, bufsize); }

const char* MaRequest::getFileName() { return fileName_.c_str(); }
void MaRequest::setFileName(const char* path) { fileName_ = path == nullptr ? "" : path; }
// If-Range can only be judged now that the document's etag and modification time are known. If the
// client's copy differs, the ranges are dropped, as parts of two versions must not be combined.
int MaRequest::openDoc(const char* path) {
  if (documentFile_->open(path) != 0) return -1;
  const std::string* ifRange = (flags_ & MA_REQ_RANGED) ? head_->field("If-Range") : nullptr;
  if (ifRange != nullptr &&
      !IfRangeHolds(*ifRange, documentFile_->etag(), documentFile_->info().mtime)) {
    response_->deRange();
  }
  return 0;
}
int MaRequest::readDoc(char* buf, int nbytes) { return documentFile_->read(buf, nbytes); }
const MprFileInfo* MaRequest::getFileInfo() { return &documentFile_->info(); }
const char* MaRequest::getEtag() { return documentFile_->etag().c_str(); }
const MaRequestModified* MaRequest::getRequestModified() { return &modified_; }
const MaRequestMatch* MaRequest::getRequestMatch() { return &match_; }
void MaRequest::deRangeOutput() { response_->deRange(); }

// Acquires the session at the first call and returns it directly afterwards. Null means no
// session, or one that could not be had in time; it stays attached, so a later call tries again.
MaSession* MaRequest::getSession() {
  if (session_ == nullptr) return nullptr;
  if (!sessionHeld_) {
    sessionHeld_ = host_->sessionTable().acquire(session_, this, kSessionWait);
    if (!sessionHeld_) {
      mprLog(2, "hjwebserver: session not available to this request\n");
      return nullptr;
    }
  }
  return session_;
}

const char* MaRequest::getSessionId() { return session_ == nullptr ? "" : session_->getId(); }

// Gives up an earlier session first. The new one is held from the start, so getSession() does not
// wait for it. If the headers have already gone, the session is still returned, but this response
// cannot carry its cookie.
MaSession* MaRequest::createSession(int timeoutSeconds) {
  if (response_->finished()) return nullptr;
  releaseSession();
  session_ = host_->sessionTable().create(timeoutSeconds, mprGetTime(), this);
  if (session_ == nullptr) return nullptr;
  sessionHeld_ = true;
  const std::string cookie =
      std::string("Set-Cookie: _appwebSessionId_=") + session_->getId() + "; path=/";
  if (response_->setHeader(cookie, false) != 0)
    mprLog(2, "hjwebserver: session created after the headers were sent\n");
  return session_;
}

// The session is destroyed before it is released, because releaseSession() clears the pointer.
// Without a session nothing happens.
void MaRequest::destroySession() {
  if (session_ == nullptr) return;
  host_->sessionTable().destroy(session_);
  releaseSession();
}

void MaRequest::releaseSession() {
  if (session_ == nullptr) return;
  // Null tells the table that this request was attached but never acquired the session.
  host_->sessionTable().release(session_, sessionHeld_ ? this : nullptr);
  // Cleared so that a second call, such as the destructor's after destroySession(), does nothing.
  session_ = nullptr;
  sessionHeld_ = false;
}

void MaRequest::setAbortHandler(std::function<void()> abort) {
  channel_.setAbortHandler(std::move(abort));
}

bool MaRequest::isFinished() { return response_->finished(); }

// A failed body read rules out reuse, whatever the response allows.
bool MaRequest::canKeepAlive() { return response_->reusable() && !body_->failed(); }

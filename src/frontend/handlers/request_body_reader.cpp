// Reading request bodies.
#include "frontend/handlers/request_body_reader.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

#include "execution/engine_bridge/execution_status.h"
#include "frontend/common/frontend_status.h"
#include "hj/brx/char_compare.h"
#include "service_model/common/tarvel_logger.h"
#include "webserver/ma_host.h"
#include "webserver/ma_request.h"

namespace tarvel {
namespace {

constexpr int kReadChunk = 4096;
// A whole body is read in pieces of at least this size, and at most as large
// as what has arrived so far: its buffer grows with the bytes received.
constexpr size_t kFirstPiece = 64 * 1024;
constexpr std::string_view kMultipart = "multipart/form-data";
constexpr std::string_view kFormEncoded = "application/x-www-form-urlencoded";

}  // namespace

RequestBodyReader::RequestBodyReader(const hj::brx::WString& tempFolder)
    : tempFolder_(tempFolder), fileVar_(mprCreateUndefinedVar()) {}

RequestBodyReader::~RequestBodyReader() { EndFile(); }

// Reads the body and leaves it in one of two forms: raw bytes (with form variables too when it is
// url-encoded) or, for multipart, form variables and upload files. Bytes that ReadAhead has
// already taken are used in place of the request's own.
void RequestBodyReader::postData(MaRequest* request, uint32_t requestId,
                                 hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "WebServiceRequestHandler::postData");
  if (status.IsError()) return;
  if (request == nullptr) {
    status.SetError(kStatusNoRequest);
    return;
  }
  request_ = request;
  requestId_ = requestId;
  const int length = request->getContentLength();
  if (length < 1) {
    status.SetCode(kWarningNoPostData);
    return;
  }
  std::string_view type = request->getRequestMimeType();
  const size_t split = type.find_first_of("; \r\n");
  const std::string_view first = type.substr(0, split);
  const std::string_view parameters =
      split == std::string_view::npos ? std::string_view() : type.substr(split + 1);
  // A GET or HEAD names its inputs in the URL: a body never overrides them.
  const bool takesForms = (request->getMethodFlags() & (MA_METHOD_GET | MA_METHOD_HEAD)) == 0;
  // A multipart body of a GET or HEAD is therefore kept raw, not split.
  if (!takesForms || !hj::brx::EqualsNoCase(first, kMultipart)) {
    ReadWhole(takesForms && hj::brx::EqualsNoCase(first, kFormEncoded), status);
  } else {
    const std::string boundary = MultipartParser::BoundaryParameter(parameters);
    // An empty boundary would make the delimiter CR LF "--", which ordinary data can contain.
    if (boundary.empty() || boundary.size() > 4093) {
      scope.Error("Content boundary not found");
      status.SetError(kStatusMalformedMultipart);
    } else {
      ReadMultipart(boundary, status);
    }
  }
  // Reached after a failed read too, so a file cut short is closed and the kept body released.
  EndFile();
  std::string().swap(readAhead_);
  hasReadAhead_ = false;
  request->setFlags(0, ~MA_REQ_PULL_POST);
}

void RequestBodyReader::ReadAhead(MaRequest* request, hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  if (request == nullptr) {
    status.SetError(kStatusNoRequest);
    return;
  }
  request_ = request;
  // Must be false before ReadAll: Pull would otherwise copy from readAhead_, the very string being
  // filled.
  hasReadAhead_ = false;
  readAhead_.clear();
  ReadAll(readAhead_, status);
  hasReadAhead_ = true;
  readAheadOffset_ = 0;
}

void RequestBodyReader::ReadAll(std::string& bytes, hj::brx::StatusChain& status) {
  for (int remaining = Remaining(); remaining > 0; remaining = Remaining()) {
    const size_t used = bytes.size();
    // An announced length alone reserves little memory. With 300 KiB announced and full reads, the
    // pieces are 64, 64, 128 and 44 KiB.
    const size_t piece = std::min(static_cast<size_t>(remaining), std::max(kFirstPiece, used));
    try {
      bytes.resize(used + piece);
    } catch (const std::bad_alloc&) {
      bytes.resize(used);
      status.SetError(kStatusAllocationFailure);
      return;
    }
    const int read = Pull(bytes.data() + used, static_cast<int>(piece));
    // A read may return less than the piece; the unused tail is cut so that bytes holds only what
    // arrived and the next piece follows directly.
    bytes.resize(used + (read > 0 ? static_cast<size_t>(read) : 0));
    if (read <= 0) return;
  }
}

// The source of body bytes for ReadAll and ReadMultipart: the request itself or, after ReadAhead,
// the kept body. The kept body answers 0 at its end, never a negative value.
int RequestBodyReader::Pull(char* buffer, int size) {
  if (!hasReadAhead_) return request_->readPostData(buffer, size);
  const size_t count = std::min(static_cast<size_t>(size), readAhead_.size() - readAheadOffset_);
  readAhead_.copy(buffer, count, readAheadOffset_);
  readAheadOffset_ += count;
  return static_cast<int>(count);
}

bool RequestBodyReader::BodyPending() {
  return hasReadAhead_ ? readAheadOffset_ < readAhead_.size()
                       : request_->getState() == MA_STATE_POST_DATA;
}

int RequestBodyReader::Remaining() {
  const size_t kept = hasReadAhead_ ? readAhead_.size() - readAheadOffset_ : 0;
  // Unread and kept bytes are added in 64 bits and capped to fit an int. ReadAll asks again after
  // each piece, so the cap loses nothing.
  return static_cast<int>(
      std::min<int64_t>(request_->getRemainingContent() + static_cast<int64_t>(kept), INT32_MAX));
}

void RequestBodyReader::ReadWhole(bool formEncoded, hj::brx::StatusChain& status) {
  if (hasReadAhead_) {
    // Moved, not copied, so that a large body is not held twice at this point.
    rawPostData_ = std::move(readAhead_);
    readAhead_.clear();
    hasReadAhead_ = false;
  } else {
    ReadAll(rawPostData_, status);
    if (status.IsError()) return;
  }
  postData_ = hj::brx::WString(rawPostData_.data(), static_cast<uint32_t>(rawPostData_.size()));
  if (formEncoded && !rawPostData_.empty()) {
    request_->createQueryVars(rawPostData_.data(), static_cast<int>(rawPostData_.size()));
  }
}

void RequestBodyReader::ReadMultipart(const std::string& boundary, hj::brx::StatusChain& status) {
  const int maxBody =
      request_->getHost() != nullptr ? request_->getHost()->getLimits()->maxBody : 0;
  // maxBody bounds what the parser holds back, not the size of the upload; without a host or a
  // positive limit there is no bound.
  MultipartParser parser(boundary, maxBody > 0 ? static_cast<size_t>(maxBody) : SIZE_MAX, *this);
  std::vector<char> chunk(kReadChunk);
  int read = 0;
  while (BodyPending() && !status.IsError()) {
    read = Pull(chunk.data(), kReadChunk);
    if (read <= 0) break;
    parser.Feed(chunk.data(), static_cast<size_t>(read), status);
  }
  if (status.IsError()) return;
  const bool cut = BodyPending() && read < 0;
  // A whole body needs all three: no failed read with data pending, nothing left of the announced
  // length, and the closing boundary seen. A body that stops after a part's data fails by the last
  // test.
  if (cut || Remaining() > 0 || !parser.complete()) {
    hj::traceengine::TraceError(Logger(), "WebServiceRequestHandler::postData",
                                "Incomplete upload post data. Remaining %d, state %u\n",
                                Remaining(), static_cast<uint32_t>(parser.state()));
    status.SetError(kStatusMalformedMultipart);
  }
}

void RequestBodyReader::OnField(const std::string& name, const std::string& value,
                                hj::brx::StatusChain&) {
  // Form values may be secrets: only names and lengths reach the trace.
  HJ_TRACE(Logger(), kTagRequestHandler, "WebServiceRequestHandler::processContentData",
           "Set form[%s] (%zu bytes)", name.c_str(), value.size());
  request_->setVar(MA_VAR_FORM, name.c_str(), value.c_str());
}

void RequestBodyReader::OnFileBegin(const std::string& field, const std::string& clientFileName,
                                    hj::brx::StatusChain& status) {
  // A part may name a file twice; the first one is closed before file_ and fileVar_ are reused.
  EndFile();
  // Made with the first file, so a body without files creates none.
  if (!uploads_) uploads_ = std::make_unique<UploadTempFiles>(requestId_, tempFolder_);
  std::string path;
  uploads_->Create(file_, path, status);
  if (status.IsError()) return;
  HJ_TRACE(Logger(), kTagRequestHandler, "WebServiceRequestHandler::processContentHeader",
           "File upload of: %s stored as %s\n", clientFileName.c_str(), path.c_str());
  bytesWritten_ = 0;
  MprVar* files = &request_->getVariables()[MA_VAR_FILES];
  // Chosen before the property is made, because the search looks for names already in files.
  const std::string name = FileVariableName(files, field);
  fileVar_ = mprCreateObjVar(name.c_str(), 37);
  if (mprCreateProperty(files, name.c_str(), &fileVar_) == nullptr) {
    mprDestroyVar(&fileVar_);
    return;
  }
  mprSetPropertyValue(&fileVar_, "CLIENT_FILENAME",
                      mprCreateStringVar(clientFileName.c_str(), false));
  mprSetPropertyValue(&fileVar_, "FILENAME", mprCreateStringVar(path.c_str(), false));
}

// The first file of a field is named after it; a further one (several files
// chosen in one input) after it and its ordinal, "name[2]", so none replaces
// another.
std::string RequestBodyReader::FileVariableName(MprVar* files, const std::string& field) {
  uint32_t& further = filesPerField_[field];  // kept, so many files cost no search each
  std::string name = field;
  // Three files of "pic" become "pic", "pic[2]" and "pic[3]". If another field already took such a
  // name, the next number is tried.
  while (mprGetProperty(files, name.c_str(), nullptr) != nullptr) {
    name = field + "[" + std::to_string(++further + 1) + "]";
  }
  return name;
}

void RequestBodyReader::OnFileContentType(const std::string& contentType, hj::brx::StatusChain&) {
  if (fileVar_.type == MPR_TYPE_OBJECT) {
    mprSetPropertyValue(&fileVar_, "CONTENT_TYPE", mprCreateStringVar(contentType.c_str(), false));
  }
}

void RequestBodyReader::OnFileData(const char* data, size_t length, hj::brx::StatusChain& status) {
  if (!file_.isOpen()) return;
  const int written = file_.write(data, static_cast<int>(length));
  // A short write, as on a full disk, is an error: the parser stops and the entry gets no SIZE.
  if (written != static_cast<int>(length)) {
    status.SetError(kStatusTempFileFailure);
    return;
  }
  bytesWritten_ += written;
}

// SIZE is set before EndFile destroys fileVar_; an upload that is cut off never gets one.
void RequestBodyReader::OnFileEnd(hj::brx::StatusChain&) {
  if (fileVar_.type == MPR_TYPE_OBJECT) {
    mprSetPropertyValue(&fileVar_, "SIZE", mprCreateIntegerVar(bytesWritten_));
  }
  EndFile();
}

// Called from the destructor, from postData and around each file, so it has to work with nothing
// open; that is why the constructor starts fileVar_ as an undefined variable.
void RequestBodyReader::EndFile() {
  file_.close();
  mprDestroyVar(&fileVar_);
}

}  // namespace tarvel

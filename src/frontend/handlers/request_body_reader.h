// Reads a web-method request's body in pull mode before its Tav runs. A body
// that is not multipart is kept as post data, both as the bytes received and
// as wide text, and a form-encoded one also becomes form variables; a
// "multipart/form-data" body becomes form variables and uploaded temporary
// files, described in the request's files object (every file, also several
// under one field name). The body of a GET or HEAD is only post data. Buffers
// grow with the bytes received, never to the announced length up front. Owns
// the upload files (they go with it). One request, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "frontend/handlers/multipart_parser.h"
#include "frontend/handlers/upload_temp_files.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"
#include "webserver/mpr_file.h"
#include "webserver/mpr_var.h"

class MaRequest;

namespace tarvel {

class RequestBodyReader : private MultipartSink {
 public:
  explicit RequestBodyReader(const hj::brx::WString& tempFolder = UploadTempFiles::DefaultFolder());
  ~RequestBodyReader() override;
  RequestBodyReader(const RequestBodyReader&) = delete;
  RequestBodyReader& operator=(const RequestBodyReader&) = delete;

  // Reads the whole body of request. No request: -67152; no body: warning
  // 67202; a multipart body without a boundary or cut short: -67037; see also
  // MultipartParser::Feed and UploadTempFiles::Create.
  void postData(MaRequest* request, uint32_t requestId, hj::brx::StatusChain& status);
  // Reads the whole body into memory before any of it is used (to check its
  // signature first); a later postData takes the body from there. At most the
  // announced length, which the caller has bounded.
  void ReadAhead(MaRequest* request, hj::brx::StatusChain& status);
  // What ReadAhead read, until postData has used it.
  const std::string& readAhead() const { return readAhead_; }

  const hj::brx::WString& getPostData() const { return postData_; }  // empty for multipart
  const std::string& getRawPostData() const { return rawPostData_; }
  // Deletes the upload files (the destructor does it too).
  void DeleteUploads() {
    if (uploads_) uploads_->DeleteAll();
  }
  // The upload files so far; null before the first file part.
  const UploadTempFiles* uploads() const { return uploads_.get(); }

 private:
  void ReadWhole(bool formEncoded, hj::brx::StatusChain& status);
  void ReadMultipart(const std::string& boundary, hj::brx::StatusChain& status);
  // The body's bytes, grown as they arrive, into bytes.
  void ReadAll(std::string& bytes, hj::brx::StatusChain& status);
  // The next body bytes: from what ReadAhead kept, else from the request.
  int Pull(char* buffer, int size);
  bool BodyPending();
  int Remaining();
  void EndFile();
  std::string FileVariableName(MprVar* files, const std::string& field);

  void OnField(const std::string& name, const std::string& value,
               hj::brx::StatusChain& status) override;
  void OnFileBegin(const std::string& field, const std::string& clientFileName,
                   hj::brx::StatusChain& status) override;
  void OnFileContentType(const std::string& contentType, hj::brx::StatusChain& status) override;
  void OnFileData(const char* data, size_t length, hj::brx::StatusChain& status) override;
  void OnFileEnd(hj::brx::StatusChain& status) override;

  const hj::brx::WString tempFolder_;
  MaRequest* request_ = nullptr;
  uint32_t requestId_ = 0;
  hj::brx::WString postData_;
  std::string rawPostData_;
  std::string readAhead_;
  bool hasReadAhead_ = false;
  size_t readAheadOffset_ = 0;
  std::unique_ptr<UploadTempFiles> uploads_;
  MprFile file_;
  int32_t bytesWritten_ = 0;
  MprVar fileVar_;  // the current file's object, shared with the files object
  std::unordered_map<std::string, uint32_t> filesPerField_;
};

}  // namespace tarvel

// Splits a "multipart/form-data" body into fields and file parts as its bytes
// arrive, in chunks of any size: the result never depends on where the reads
// end. What it finds goes to a MultipartSink; the parser itself stores no file.
// One body per parser, one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hj/brx/status_chain.h"

namespace tarvel {

// Receives the parts of a body in order. A file part is OnFileBegin, at most one
// OnFileContentType, any number of OnFileData and, when its closing delimiter
// arrives, OnFileEnd. An error set in the status stops the parser.
class MultipartSink {
 public:
  virtual ~MultipartSink() = default;
  virtual void OnField(const std::string& name, const std::string& value,
                       hj::brx::StatusChain& status) = 0;
  virtual void OnFileBegin(const std::string& field, const std::string& clientFileName,
                           hj::brx::StatusChain& status) = 0;
  virtual void OnFileContentType(const std::string& contentType, hj::brx::StatusChain& status) = 0;
  virtual void OnFileData(const char* data, size_t length, hj::brx::StatusChain& status) = 0;
  virtual void OnFileEnd(hj::brx::StatusChain& status) = 0;
};

class MultipartParser {
 public:
  enum class State : uint32_t { kBoundary = 2, kHeader = 3, kData = 4, kEnd = 5 };

  // boundary: the Content-Type's boundary parameter; maxBuffered: the most bytes
  // held while a line or a delimiter is incomplete.
  MultipartParser(const std::string& boundary, size_t maxBuffered, MultipartSink& sink);

  // Parses what the bytes complete. Errors: -67037 (a line that is not the
  // expected boundary, "filename" before "name"), -67036 (more than maxBuffered
  // bytes waiting), or whatever the sink sets.
  void Feed(const char* data, size_t length, hj::brx::StatusChain& status);

  State state() const { return state_; }
  bool complete() const { return state_ == State::kEnd; }

  // The boundary parameter of a Content-Type's parameters ("; boundary=x;
  // charset=y", quotes stripped), or empty when there is none.
  static std::string BoundaryParameter(std::string_view parameters);

 private:
  bool ProcessLine(hj::brx::StatusChain& status);  // false: no whole line yet
  bool ProcessData(hj::brx::StatusChain& status);  // false: waits for more bytes
  void ProcessBoundaryLine(std::string_view line, hj::brx::StatusChain& status);
  void ProcessHeaderLine(std::string_view line, hj::brx::StatusChain& status);
  void ProcessDisposition(std::string_view value, hj::brx::StatusChain& status);
  void EmitData(const char* data, size_t length, bool last, hj::brx::StatusChain& status);
  std::string_view Pending() const { return std::string_view(buffer_).substr(start_); }
  void Consume(size_t count) { start_ += count; }

  const std::string boundaryLine_;  // "--" + boundary
  const std::string delimiter_;     // "\r\n--" + boundary: what ends a part's data
  const size_t maxBuffered_;
  MultipartSink& sink_;
  State state_ = State::kBoundary;
  std::string buffer_;
  size_t start_ = 0;
  // The current part.
  std::string fieldName_;
  bool hasField_ = false;
  bool isFile_ = false;
  std::string value_;
};

}  // namespace tarvel

// The multipart body parser. A part's data end only at CR LF followed by the
// boundary line, so the bytes that could begin that delimiter are held back
// until the next chunk shows what they are.
#include "execution/engine_bridge/execution_status.h"
#include "frontend/handlers/multipart_parser.h"

#include "frontend/common/frontend_status.h"
#include "hj/brx/char_compare.h"
#include "service_model/common/tarvel_logger.h"

namespace tarvel {
namespace {

constexpr std::string_view kBlanks = " \t";

// Empty when text holds nothing but characters of set; past that test find_last_not_of must find
// one.
std::string_view Trim(std::string_view text, std::string_view set) {
  const size_t first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::string_view StripQuotes(std::string_view value) {
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return value;
}

// The next ';'-separated parameter of text (a ';' inside quotes belongs to the
// value); text moves past it.
std::string_view NextParameter(std::string_view& text) {
  bool quoted = false;
  size_t end = 0;
  while (end < text.size() && (quoted || text[end] != ';')) {
    if (text[end] == '"') quoted = !quoted;
    ++end;
  }
  const std::string_view parameter = text.substr(0, end);
  // The ';' goes too, so text shrinks on each call and the callers' loops end. From name="a;b";
  // filename=x the first call takes name="a;b".
  text.remove_prefix(end < text.size() ? end + 1 : end);
  return Trim(parameter, kBlanks);
}

// Splits "key=value" (or "key value") into its key and its unquoted value.
void SplitParameter(std::string_view parameter, std::string_view& key, std::string_view& value) {
  // The first '=' or space decides: in name="a b" the '=' comes first, so the space stays in the
  // value. Without either, the whole parameter is the key.
  const size_t split = parameter.find_first_of("= ");
  key = parameter.substr(0, split);
  value = split == std::string_view::npos ? std::string_view()
                                          : StripQuotes(Trim(parameter.substr(split + 1), kBlanks));
}

}  // namespace

MultipartParser::MultipartParser(const std::string& boundary, size_t maxBuffered,
                                 MultipartSink& sink)
    : boundaryLine_("--" + boundary),
      delimiter_("\r\n--" + boundary),
      maxBuffered_(maxBuffered),
      sink_(sink) {}

std::string MultipartParser::BoundaryParameter(std::string_view parameters) {
  while (!parameters.empty()) {
    std::string_view key;
    std::string_view value;
    SplitParameter(NextParameter(parameters), key, value);
    if (hj::brx::EqualsNoCase(key, "boundary")) return std::string(value);
  }
  return {};
}

// Appends the chunk, then runs the state machine until it has to wait: boundary line, header
// lines, data, and back to a boundary line until the closing one. One chunk may complete several
// parts or none.
void MultipartParser::Feed(const char* data, size_t length, hj::brx::StatusChain& status) {
  if (status.IsError() || state_ == State::kEnd) return;
  // Consumed bytes are removed only once they make up at least half the buffer, so a removal never
  // moves more bytes than it drops.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  // The whole new chunk counts: with a limit of 8192 and 5000 bytes waiting, a chunk of 4096 is
  // refused (9096).
  if (buffer_.size() - start_ + length > maxBuffered_) {
    hj::traceengine::TraceError(Logger(), "MultipartParser::Feed", "Uploaded file too big.");
    status.SetError(kStatusUploadBufferFull);
    return;
  }
  buffer_.append(data, length);
  bool progress = true;
  while (progress && !status.IsError() && state_ != State::kEnd) {
    progress = state_ == State::kData ? ProcessData(status) : ProcessLine(status);
  }
}

bool MultipartParser::ProcessLine(hj::brx::StatusChain& status) {
  const std::string_view pending = Pending();
  const size_t lineFeed = pending.find('\n');
  if (lineFeed == std::string_view::npos) return false;
  const std::string_view line = Trim(pending.substr(0, lineFeed), "\r");
  // line is a view into buffer_. Consume only advances start_, so the view stays valid; erasing
  // here would break it, which is why Feed erases before its loop.
  Consume(lineFeed + 1);
  if (state_ == State::kBoundary) {
    ProcessBoundaryLine(line, status);
  } else {
    ProcessHeaderLine(line, status);
  }
  return true;
}

void MultipartParser::ProcessBoundaryLine(std::string_view line, hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "MultipartParser::processContentBoundary");
  // The body's first line is tested here too, so text ahead of the first boundary is an error.
  if (line.substr(0, boundaryLine_.size()) != boundaryLine_) {
    scope.Error("Bad upload state. Incomplete boundary.");
    status.SetError(kStatusMalformedMultipart);
    return;
  }
  fieldName_.clear();  // a part without its own disposition gets nothing of the last one
  hasField_ = false;
  isFile_ = false;
  value_.clear();
  // With boundary AB, "--AB--" ends the body and "--AB" opens a part.
  if (Trim(line.substr(boundaryLine_.size()), kBlanks) == "--") {
    HJ_TRACE_DETAIL(scope, "End of content reached.");
    state_ = State::kEnd;
  } else {
    HJ_TRACE_DETAIL(scope, "Start of new header.");
    state_ = State::kHeader;
  }
}

void MultipartParser::ProcessHeaderLine(std::string_view line, hj::brx::StatusChain& status) {
  if (line.empty()) {
    state_ = State::kData;
    return;
  }
  // A space splits too: "Content-Type : text/plain" gives the name before the space, and the Trim
  // below removes the leftover colon.
  const size_t split = line.find_first_of(": ");
  const std::string_view name = line.substr(0, split);
  const std::string_view value =
      split == std::string_view::npos ? std::string_view() : Trim(line.substr(split + 1), " \t:");
  if (hj::brx::EqualsNoCase(name, "Content-Disposition")) {
    ProcessDisposition(value, status);
  } else if (hj::brx::EqualsNoCase(name, "Content-Type") && isFile_) {
    // isFile_ is set by the disposition, so a Content-Type line ahead of it is ignored.
    sink_.OnFileContentType(std::string(value), status);
  }
}

void MultipartParser::ProcessDisposition(std::string_view value, hj::brx::StatusChain& status) {
  hj::traceengine::FunctionTraceScope scope(Logger(), kTagRequestHandler,
                                            "MultipartParser::processContentHeader");
  while (!value.empty() && !status.IsError()) {
    std::string_view key;
    std::string_view parameter;
    SplitParameter(NextParameter(value), key, parameter);
    if (hj::brx::EqualsNoCase(key, "name")) {
      fieldName_.assign(parameter);
      hasField_ = true;
    } else if (hj::brx::EqualsNoCase(key, "filename")) {
      // OnFileBegin is given the field's name, so "name" has to stand before "filename".
      if (!hasField_) {
        scope.Error("Bad upload state. Missing name field.");
        status.SetError(kStatusMalformedMultipart);
      } else if (parameter.empty()) {
        hasField_ = false;  // a file input left empty: its part is skipped
      } else {
        isFile_ = true;
        sink_.OnFileBegin(fieldName_, std::string(parameter), status);
      }
    }
  }
}

bool MultipartParser::ProcessData(hj::brx::StatusChain& status) {
  const std::string_view pending = Pending();
  const size_t found = pending.find(delimiter_);
  if (found != std::string_view::npos) {
    // The data may be empty here; the call is still needed, as it closes the part at the sink.
    EmitData(pending.data(), found, true, status);
    if (status.IsError()) return false;
    Consume(found + 2);  // the boundary line stays for the next state
    state_ = State::kBoundary;
    return true;
  }
  if (pending.size() < delimiter_.size()) return false;
  // The last delimiter_.size() - 1 bytes may be the start of a delimiter. With boundary AB it has
  // 6 bytes, so of 100 pending bytes 95 go out and 5 wait.
  const size_t safe = pending.size() - (delimiter_.size() - 1);
  EmitData(pending.data(), safe, false, status);
  if (!status.IsError()) Consume(safe);
  return false;
}

// File data goes to the sink piece by piece; a field is gathered in value_ and delivered once,
// when last is true. A part without a name, or with an empty file name, is dropped.
void MultipartParser::EmitData(const char* data, size_t length, bool last,
                               hj::brx::StatusChain& status) {
  if (!hasField_) return;
  if (isFile_) {
    if (length > 0) sink_.OnFileData(data, length, status);
    if (last && !status.IsError()) sink_.OnFileEnd(status);
    return;
  }
  value_.append(data, length);
  if (last) sink_.OnField(fieldName_, value_, status);
}

}  // namespace tarvel

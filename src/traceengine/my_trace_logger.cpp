#include "traceengine/my_trace_logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hj/brx/abs_time.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/thread_id.h"
#include "hj/brx/safe_integer.h"
#include "traceengine/trace_config.h"

namespace hj::traceengine {
namespace {

constexpr std::size_t kLineSize = 512;  // lines and texts are cut at 511 characters
constexpr std::int32_t kTextArea = static_cast<std::int32_t>(kTraceMessageTextSize);

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The calling thread's id in upper-case hexadecimal, as the "t=" field shows it.
struct ThreadField {
  char text[16];
  ThreadField() {
    std::snprintf(text, sizeof text, "%X", hj::brx::osdep::ThreadId::Current().Value());
  }
};

void FormatText(char (&text)[kLineSize], const char* format, va_list arguments) {
  if (format == nullptr) {
    text[0] = '\0';
    return;
  }
  std::vsnprintf(text, sizeof text, format, arguments);
}

// A line from its fields; what does not fit is cut, as lines are meant to be.
void BuildLine(char (&line)[kLineSize], const char* format, ...) HJ_TRACE_PRINTF(2, 3);
void BuildLine(char (&line)[kLineSize], const char* format, ...) {
  va_list fields;
  va_start(fields, format);
  std::vsnprintf(line, sizeof line, format, fields);
  va_end(fields);
}

// The engine's configuration folder as it reports it.
hj::brx::NString ConfigurationDirectory(ITraceEngine& engine) {
  const std::uint32_t length = engine.GetConfigurationDirectory(nullptr, 0);
  std::vector<char> folder(static_cast<std::size_t>(length) + 1, '\0');
  engine.GetConfigurationDirectory(folder.data(), static_cast<std::uint32_t>(folder.size()));
  return hj::brx::NString(folder.data());
}

}  // namespace

MyTraceLogger::MyTraceLogger(const hj::brx::NString& name) : name_(name) {
  try {
    if (engine_.Connect()) LoadConfiguration();
  } catch (...) {
    // A logger that cannot load its configuration stays uninitialised.
  }
}

MyTraceLogger::~MyTraceLogger() {
  initialized_.store(false, std::memory_order_release);
  tags_.reset();
  engine_.Disconnect();
}

void MyTraceLogger::LoadConfiguration() {
  ITraceEngine& engine = *engine_.Engine();
  const hj::brx::NString fileName = name_ + ".cfg";
  showTagNames_ = engine.ShowTagNames();
  try {
    tags_ = std::make_unique<TagTable>();
  } catch (const std::bad_alloc&) {
    return;
  }
  const hj::brx::NString path = hj::brx::osdep::JoinPath(ConfigurationDirectory(engine), fileName);
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    ReadTraceConfig(file, *tags_);
    std::fclose(file);
  }
  initialized_.store(true, std::memory_order_release);
}

void MyTraceLogger::WriteTraceLine(std::uint32_t tag, const char* function, const char* format,
                                   va_list arguments) const noexcept {
  char fields[kLineSize];
  if (showTagNames_) {
    BuildLine(fields, "%s | %s | %s", name_.c_str(), (*tags_)[tag]->Name(), OrEmpty(function));
  } else {
    BuildLine(fields, "%s | %s", name_.c_str(), OrEmpty(function));
  }
  WriteLine(fields, format, arguments);
}

void MyTraceLogger::WriteErrorLine(const char* function, const char* format,
                                   va_list arguments) const noexcept {
  char fields[kLineSize];
  BuildLine(fields, "ERROR | %s | %s", name_.c_str(), OrEmpty(function));
  WriteLine(fields, format, arguments);
}

// Fields cut to a line's length change nothing: the whole line is cut there anyway.
void MyTraceLogger::WriteLine(const char* fields, const char* format,
                              va_list arguments) const noexcept {
  try {
    char text[kLineSize];
    FormatText(text, format, arguments);
    const ThreadField thread;
    char line[kLineSize];
    BuildLine(line, "t=%s | %s | %s", thread.text, fields, text);
    PostLine(line);
  } catch (...) {
    // A trace line never changes what its caller does.
  }
}

// Copies the line with its terminating zero into a free message after the
// bytes it already holds, cut to the room left, and posts it back.
void MyTraceLogger::PostLine(const char* line) const {
  ITraceEngine* engine = engine_.Engine();
  const auto length =
      hj::brx::NumericCast<std::int32_t>(static_cast<std::int64_t>(std::strlen(line)) + 1);
  TraceMessage* message = engine->GetFreeTraceMessage();
  if (message == nullptr) {
    engine->ReportNoFreeMessage();
    return;
  }
  const hj::brx::AbsTime now = hj::brx::AbsTime::Now();
  message->timeFraction = now.Fraction();
  message->timeSeconds = now.Seconds();
  const std::int32_t used = message->used;
  // A count outside the text area (the engine's fault) gets nothing copied.
  if (used >= 0 && used <= kTextArea) {
    const std::int32_t count = std::min(length, kTextArea - used);
    std::memcpy(message->text + used, line, static_cast<std::size_t>(count));
    message->used = used + count;
  }
  engine->PostTraceMessage(message);
}

void Trace(const MyTraceLogger* logger, std::uint32_t tag, const char* function, const char* format,
           ...) noexcept {
  if (!IsEnabled(logger, tag)) return;
  va_list arguments;
  va_start(arguments, format);
  logger->WriteTraceLine(tag, function, format, arguments);
  va_end(arguments);
}

void TraceError(const MyTraceLogger* logger, const char* function, const char* format,
                ...) noexcept {
  if (logger == nullptr || !logger->IsInitialized()) return;
  va_list arguments;
  va_start(arguments, format);
  logger->WriteErrorLine(function, format, arguments);
  va_end(arguments);
}

void ModuleLogger::Create(const char* name) noexcept {
  Destroy();
  try {
    logger_.store(new MyTraceLogger(hj::brx::NString(name)), std::memory_order_release);
  } catch (...) {
    // Out of memory: the module runs without a logger.
  }
}

void ModuleLogger::Destroy() noexcept {
  delete logger_.exchange(nullptr, std::memory_order_acq_rel);
}

void FunctionTraceScope::WriteBoundary(const char* word) const noexcept {
  Trace(logger_, tag_, function_, "%s", word);
}

void FunctionTraceScope::Detail(const char* format, ...) const noexcept {
  if (!IsEnabled()) return;
  va_list arguments;
  va_start(arguments, format);
  logger_->WriteTraceLine(tag_, function_, format, arguments);
  va_end(arguments);
}

void FunctionTraceScope::Error(const char* format, ...) const noexcept {
  if (logger_ == nullptr || !logger_->IsInitialized()) return;
  va_list arguments;
  va_start(arguments, format);
  logger_->WriteErrorLine(function_, format, arguments);
  va_end(arguments);
}

}  // namespace hj::traceengine

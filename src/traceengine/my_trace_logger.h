// The trace logger through which every module writes trace lines: a named
// logger filters lines by tag (0 to 255, switched in "<name>.cfg" in the trace
// engine's configuration folder) and hands them to the trace-engine library.
// Without that library nothing is written. Read-only after construction, so
// any number of threads may trace at once; no lock.
//
// How a module traces:
//
//   // In the module's own header: its logger (null until the module creates it).
//   namespace belmix {
//   inline hj::traceengine::ModuleLogger g_logger;  // g_logger.Create("belmix") at start,
//                                                   // g_logger.Destroy() at stop
//   inline const hj::traceengine::MyTraceLogger* Logger() { return g_logger.Get(); }
//   constexpr std::uint32_t kTagTavInfo = 12;       // tag ids as the module's classes give them
//   }
//
//   // In a traced operation: "In" now, "Out" when the scope ends (also by exception).
//   void TavInfo::removeTailTerminal() {
//     hj::traceengine::FunctionTraceScope scope(belmix::Logger(), belmix::kTagTavInfo,
//                                               "TavInfo::removeTailTerminal");
//     HJ_TRACE_DETAIL(scope, "removing '%s' of %u", hj::brx::NString(name).c_str(), count);
//     HJ_TRACE(belmix::Logger(), belmix::kTagTavInfo, "TavInfo::removeTailTerminal", "left %u", n);
//     ...
//     hj::traceengine::TraceError(belmix::Logger(), "TavInfo::removeTailTerminal",
//                                 "Exception %s caught.", caught.what());
//   }
//
// Formats are printf formats, checked by the compiler; wide texts are narrowed
// first (hj::brx::NString). HJ_TRACE and HJ_TRACE_DETAIL evaluate their
// arguments only when the tag is on. Never trace a secret (API key, secret
// key or its digest, password, session id): trace that one was given, or its
// length, instead.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "hj/brx/string_base.h"
#include "traceengine/trace_engine_library.h"
#include "traceengine/trace_tag.h"

#define HJ_TRACE_PRINTF(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))

namespace hj::traceengine {

class MyTraceLogger {
 public:
  // Connects to the trace engine and, when that succeeds, reads the logger's
  // configuration once. Never fails: a logger that cannot trace writes nothing.
  explicit MyTraceLogger(const hj::brx::NString& name);
  virtual ~MyTraceLogger();
  MyTraceLogger(const MyTraceLogger&) = delete;
  MyTraceLogger& operator=(const MyTraceLogger&) = delete;

  const hj::brx::NString& Name() const { return name_; }
  // Connected to an engine and configured: error lines are written.
  bool IsInitialized() const { return initialized_.load(std::memory_order_acquire); }
  bool TagEnabled(std::uint32_t tag) const noexcept {
    if (!IsInitialized() || tag >= kTagCount) return false;
    const TraceTag* entry = (*tags_)[tag].get();
    return entry != nullptr && entry->IsEnabled();
  }

 private:
  friend void Trace(const MyTraceLogger*, std::uint32_t, const char*, const char*, ...) noexcept;
  friend void TraceError(const MyTraceLogger*, const char*, const char*, ...) noexcept;
  friend class FunctionTraceScope;

  // The line writers behind Trace and TraceError; the caller checked the tag.
  void WriteTraceLine(std::uint32_t tag, const char* function, const char* format,
                      va_list arguments) const noexcept;
  void WriteErrorLine(const char* function, const char* format, va_list arguments) const noexcept;
  // Posts "t=<thread> | <fields> | <text>".
  void WriteLine(const char* fields, const char* format, va_list arguments) const noexcept;
  void LoadConfiguration();
  void PostLine(const char* line) const;

  std::unique_ptr<TagTable> tags_;
  hj::brx::NString name_;
  TraceEngineLibrary engine_;
  bool showTagNames_ = true;
  std::atomic<bool> initialized_{false};
};

// Each of these accepts a null logger and then does nothing (IsEnabled: false).
// IsEnabled is one index into a fixed table: no lock, no allocation.
inline bool IsEnabled(const MyTraceLogger* logger, std::uint32_t tag) noexcept {
  return logger != nullptr && logger->TagEnabled(tag);
}
// One line "t=<thread> | <logger> | [<tag name> | ]<function> | <text>" when the tag is on.
void Trace(const MyTraceLogger* logger, std::uint32_t tag, const char* function, const char* format,
           ...) noexcept HJ_TRACE_PRINTF(4, 5);
// One line "t=<thread> | ERROR | <logger> | <function> | <text>", whatever the tags.
void TraceError(const MyTraceLogger* logger, const char* function, const char* format, ...) noexcept
    HJ_TRACE_PRINTF(3, 4);

// A module's logger pointer: null before Create, after Destroy, and when
// creating failed. Constant-initialised, so it is safe to use at any time.
class ModuleLogger {
 public:
  constexpr ModuleLogger() = default;
  ModuleLogger(const ModuleLogger&) = delete;
  ModuleLogger& operator=(const ModuleLogger&) = delete;

  const MyTraceLogger* Get() const noexcept { return logger_.load(std::memory_order_acquire); }
  // Replaces any logger with a new one of that name. Call before the module's
  // threads start.
  void Create(const char* name) noexcept;
  // Clears the pointer, then deletes the logger. Call after they stop.
  void Destroy() noexcept;

 private:
  std::atomic<MyTraceLogger*> logger_{nullptr};
};

// One traced operation: its "In" line now and its "Out" line when the scope
// ends, also when an exception passes, through the same logger and tag.
class FunctionTraceScope {
 public:
  // Inline so that a scope whose tag is off costs one table lookup each way.
  FunctionTraceScope(const MyTraceLogger* logger, std::uint32_t tag, const char* function) noexcept
      : logger_(logger), tag_(tag), function_(function) {
    if (IsEnabled()) WriteBoundary("In");
  }
  ~FunctionTraceScope() {
    if (IsEnabled()) WriteBoundary("Out");
  }
  FunctionTraceScope(const FunctionTraceScope&) = delete;
  FunctionTraceScope& operator=(const FunctionTraceScope&) = delete;

  bool IsEnabled() const noexcept { return traceengine::IsEnabled(logger_, tag_); }
  const MyTraceLogger* Logger() const { return logger_; }
  std::uint32_t Tag() const { return tag_; }
  const char* Function() const { return function_; }

  // A detail line under the operation's tag and name.
  void Detail(const char* format, ...) const noexcept HJ_TRACE_PRINTF(2, 3);
  // An error line under the operation's name.
  void Error(const char* format, ...) const noexcept HJ_TRACE_PRINTF(2, 3);

 private:
  void WriteBoundary(const char* word) const noexcept;

  const MyTraceLogger* logger_;
  std::uint32_t tag_;
  const char* function_;
};

}  // namespace hj::traceengine

// Trace with the arguments evaluated only when the tag is on.
#define HJ_TRACE(logger, tag, function, ...)                                    \
  do {                                                                          \
    const ::hj::traceengine::MyTraceLogger* hjTraceLogger_ = (logger);          \
    if (::hj::traceengine::IsEnabled(hjTraceLogger_, (tag)))                    \
      ::hj::traceengine::Trace(hjTraceLogger_, (tag), (function), __VA_ARGS__); \
  } while (0)

// scope.Detail with the arguments evaluated only when the scope's tag is on.
#define HJ_TRACE_DETAIL(scope, ...)                       \
  do {                                                    \
    if ((scope).IsEnabled()) (scope).Detail(__VA_ARGS__); \
  } while (0)

// The binary interface of the trace-engine library "hj_traceengine": a library
// loaded at run time that lends message buffers to trace loggers and stores the
// lines posted back in them. The engine is shared by every logger of the
// process; its operations may be called from any thread at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hj_interface/ref_counted.h"

#define HJ_TRACEENGINE_API __attribute__((visibility("default")))

namespace hj::traceengine {

constexpr std::size_t kTraceMessageTextSize = 512;

// A message buffer owned by the engine and lent to a logger for one line. A
// logger touches only `used`, the time stamp and the text area.
struct TraceMessage {
  std::uint64_t engineHeader;    // the engine's own
  std::int32_t used;             // text bytes already in the area
  std::uint32_t engineFlags;     // the engine's own
  std::uint64_t timeFraction;    // an AbsTime: 2^-64 s units,
  std::int64_t timeSeconds;      // then seconds since 1904-01-01 00:00 UTC
  std::uint32_t engineSequence;  // the engine's own
  char text[kTraceMessageTextSize];
};
static_assert(offsetof(TraceMessage, used) == 8);
static_assert(offsetof(TraceMessage, timeFraction) == 16);
static_assert(offsetof(TraceMessage, timeSeconds) == 24);
static_assert(offsetof(TraceMessage, text) == 36);

class HJ_TRACEENGINE_API ITraceEngine : public hj::brx::IRefCounted {
 public:
  // Takes back a message from GetFreeTraceMessage with the line in it.
  virtual void PostTraceMessage(TraceMessage* message) = 0;
  // A free message with `used` bytes already in it, or null when none is free.
  virtual TraceMessage* GetFreeTraceMessage() = 0;
  // Whether trace lines carry the names of their tags.
  virtual bool ShowTagNames() = 0;
  // The folder of the loggers' configuration files (UTF-8). Writes at most
  // capacity - 1 bytes and a terminating zero (nothing when capacity is 0) and
  // returns the folder's full length, so a caller can measure first.
  virtual std::uint32_t GetConfigurationDirectory(char* buffer, std::uint32_t capacity) = 0;
  // One line was dropped because no message was free.
  virtual void ReportNoFreeMessage() = 0;

 protected:
  ~ITraceEngine() = default;
};

// The library exports "GetInterface" (an hj::brx::GetInterfaceExport): version 0
// is the ITraceEngine, returned with one reference for the caller.
constexpr const char* kTraceEngineLibraryName = "hj_traceengine";

}  // namespace hj::traceengine

// The host's log: one sink, a level filter and a lock.
#include "webserver/mpr_log.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "log_sink.h"

namespace webserver {
namespace {

// Writes log lines to one FILE and supplies a clock in milliseconds. Level, file and writing share
// one mutex, so lines from different threads do not mix and SetLogOutput cannot switch the file
// midway. Until it is called, levels up to 2 go to stderr.
struct LogState {
  std::mutex mutex;
  int level = 2;
  FILE* file = stderr;
};

LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

void SetLogOutput(int level, FILE* file) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.level = level;
  // The log does not close the file, so it must stay open while in use.
  state.file = file == nullptr ? stderr : file;
}

}  // namespace webserver

void mprLog(int level, const char* fmt, ...) {
  webserver::LogState& state = webserver::State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (level > state.level || fmt == nullptr) return;
  va_list args;
  va_start(args, fmt);
  std::vfprintf(state.file, fmt, args);
  va_end(args);
  std::fflush(state.file);
}

MprTime mprGetTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Monotonic, so only differences mean anything: 5 s and 250999999 ns give 5250.
  return static_cast<MprTime>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

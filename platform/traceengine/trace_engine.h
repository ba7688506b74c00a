// The stand-in trace engine: lends message buffers from a bounded pool and
// writes each posted line to its output file as "<UTC time> <text>" (error
// lines also to standard error, when so set), keeping the most recent lines
// in memory for tests. One object per process, never
// deleted (references are counted only); every operation takes one lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hj_traceengine/i_trace_engine.h"

namespace hj::traceengine::standin {

struct EngineSettings {
  std::string configurationDirectory;
  std::string outputFile;  // empty: lines are kept in memory only
  bool showTagNames = false;
  bool errorsToStandardError = false;  // the loggers' error lines, as they come
};

class TraceEngine final : public ITraceEngine {
 public:
  static constexpr std::uint32_t kDefaultPoolSize = 64;
  static constexpr std::size_t kKeptLines = 4096;

  TraceEngine() = default;
  ~TraceEngine();
  TraceEngine(const TraceEngine&) = delete;
  TraceEngine& operator=(const TraceEngine&) = delete;

  std::uint32_t AddRef() override { return references_.fetch_add(1) + 1; }
  std::uint32_t Release() override { return references_.fetch_sub(1) - 1; }
  void PostTraceMessage(TraceMessage* message) override;
  TraceMessage* GetFreeTraceMessage() override;
  bool ShowTagNames() override;
  std::uint32_t GetConfigurationDirectory(char* buffer, std::uint32_t capacity) override;
  void ReportNoFreeMessage() override;

  // Applies the settings once, unless Configure ran before.
  void ConfigureOnce(const EngineSettings& settings);
  // Applies the settings, reopens the output file and forgets the kept lines.
  void Configure(const EngineSettings& settings);

  void SetPoolSize(std::uint32_t count);
  void PresetNextUsed(std::int32_t used);
  std::uint32_t LineCount();
  std::uint32_t CopyLine(std::uint32_t index, char* buffer, std::uint32_t capacity);
  std::uint32_t DroppedCount();
  std::uint32_t References() const { return references_.load(); }

 private:
  void ConfigureLocked(const EngineSettings& settings);
  void WriteRecordLocked(const std::string& record, bool error);
  static void WriteAll(int fd, const std::string& record);
  void KeepLineLocked(std::string line);

  std::mutex mutex_;
  std::atomic<std::uint32_t> references_{0};
  bool configured_ = false;
  EngineSettings settings_;
  int outputFd_ = -1;
  std::vector<std::unique_ptr<TraceMessage>> free_;
  std::uint32_t lent_ = 0;
  std::uint32_t poolSize_ = kDefaultPoolSize;
  bool presetPending_ = false;
  std::int32_t presetUsed_ = 0;
  std::uint32_t sequence_ = 0;
  std::uint32_t dropped_ = 0;
  std::deque<std::string> kept_;
};

}  // namespace hj::traceengine::standin

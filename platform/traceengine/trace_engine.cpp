/*
 * Lends out zeroed message buffers, turns each posted one into a timed record and writes it to the
 * output file. A buffer goes from GetFreeTraceMessage to the caller and back through
 * PostTraceMessage, which puts it on the free list for reuse. Configuration, pool counts, kept
 * lines and file descriptor share one mutex; functions ending in Locked expect it to be held.
 * Records are written under that mutex, so lines from different threads do not mix.
 */
#include "trace_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace hj::traceengine::standin {
namespace {

// 66 years of 365 days plus 17 leap days make 24107 days of 86400 seconds.
constexpr std::int64_t kSecondsFrom1904To1970 = 2082844800;

// The text bytes of a posted message: `used` clamped to the text area, and a
// terminating zero that the logger copied along is not part of the line.
std::string MessageText(const TraceMessage& message) {
  // A negative count becomes 0 and one that is too large stops at the text area's end, so the read
  // stays inside the message.
  const std::size_t used = static_cast<std::size_t>(
      std::clamp<std::int32_t>(message.used, 0, static_cast<std::int32_t>(kTraceMessageTextSize)));
  std::size_t length = used;
  if (length > 0 && message.text[length - 1] == '\0') --length;
  return std::string(message.text, length);
}

// An error line of either logger: "t=<thread> | ERROR | <logger> | ...".
bool IsErrorLine(const std::string& line) {
  static constexpr char kMark[] = " | ERROR | ";
  // Only the first bar is tested, so "t=7 | ERROR | x" matches at position 3, while an ERROR
  // further along in a message does not count.
  const std::size_t bar = line.find(" | ");
  return line.rfind("t=", 0) == 0 && bar != std::string::npos &&
         line.compare(bar, sizeof kMark - 1, kMark) == 0;
}

// "YYYY-MM-DD hh:mm:ss.mmm" in UTC for an AbsTime given as its two halves.
std::string FormatUtcTime(std::uint64_t fraction, std::int64_t seconds) {
  // Subtracting from a value near the lower limit would overflow, which is undefined for signed
  // numbers, so such times are pinned to the minimum.
  const std::time_t unixSeconds = static_cast<std::time_t>(
      seconds >= INT64_MIN + kSecondsFrom1904To1970 ? seconds - kSecondsFrom1904To1970 : INT64_MIN);
  // The fraction counts 2^-64 seconds; its upper half is enough for milliseconds. Half a second
  // has 0x80000000 there, and times 1000, shifted by 32, gives 500. The result cannot exceed 999.
  const unsigned milliseconds = static_cast<unsigned>(((fraction >> 32) * 1000) >> 32);
  std::tm fields{};
  char text[64] = "0000-00-00 00:00:00";
  // When the year does not fit, gmtime_r returns null and the line of zeros set above remains.
  if (gmtime_r(&unixSeconds, &fields) != nullptr) {
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  }
  char withFraction[80];
  std::snprintf(withFraction, sizeof withFraction, "%s.%03u", text, milliseconds);
  return withFraction;
}

// Writes at most capacity - 1 bytes of text and a terminating zero (nothing
// when capacity is 0) and returns the text's full length, so callers can
// measure first.
std::uint32_t CopyOut(const std::string& text, char* buffer, std::uint32_t capacity) {
  if (buffer != nullptr && capacity > 0) {
    const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace

TraceEngine::~TraceEngine() {
  if (outputFd_ >= 0) ::close(outputFd_);
}

// Test and configuration happen under one lock, so of two first callers only one applies its
// settings.
void TraceEngine::ConfigureOnce(const EngineSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!configured_) ConfigureLocked(settings);
}

void TraceEngine::Configure(const EngineSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  ConfigureLocked(settings);
}

// Starts the kept lines and the drop count afresh, but leaves the pool size, lent count, sequence
// and a pending preset as they are. The file is opened for appending, so what it already holds is
// preserved.
void TraceEngine::ConfigureLocked(const EngineSettings& settings) {
  configured_ = true;
  settings_ = settings;
  kept_.clear();
  dropped_ = 0;
  if (outputFd_ >= 0) ::close(outputFd_);
  outputFd_ = -1;
  if (!settings_.outputFile.empty()) {
    // A file that cannot be opened leaves the lines in memory only.
    outputFd_ =
        ::open(settings_.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
}

TraceMessage* TraceEngine::GetFreeTraceMessage() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Uses >= because SetPoolSize can lower the limit below the number already lent; requests then
  // fail until enough messages come back. A refused request uses up no sequence number.
  if (lent_ >= poolSize_) return nullptr;
  std::unique_ptr<TraceMessage> message;
  if (free_.empty()) {
    message = std::make_unique<TraceMessage>();
  } else {
    message = std::move(free_.back());
    free_.pop_back();
  }
  // A reused message still holds its former text and times.
  std::memset(message.get(), 0, sizeof(TraceMessage));
  message->engineSequence = ++sequence_;
  if (presetPending_) {
    presetPending_ = false;
    // The raw count is stored while only the clamped range is filled: -5 stays -5 with no dots
    // written, which exercises the clamping done at posting.
    message->used = presetUsed_;
    const auto filled = std::clamp<std::int32_t>(presetUsed_, 0, kTraceMessageTextSize);
    std::memset(message->text, '.', static_cast<std::size_t>(filled));
  }
  ++lent_;
  // Ownership passes to the caller, who gives it back through PostTraceMessage.
  return message.release();
}

void TraceEngine::PostTraceMessage(TraceMessage* message) {
  if (message == nullptr) return;
  // Takes ownership back, so the caller must not touch the message afterwards. The text is
  // formatted before the mutex is taken, to keep the lock short.
  std::unique_ptr<TraceMessage> owned(message);
  std::string line = MessageText(*owned);
  std::string record = FormatUtcTime(owned->timeFraction, owned->timeSeconds);
  record += ' ';
  record += line;
  record += '\n';

  std::lock_guard<std::mutex> lock(mutex_);
  // Has to come before the next step, which moves the line away.
  WriteRecordLocked(record, IsErrorLine(line));
  KeepLineLocked(std::move(line));
  free_.push_back(std::move(owned));
  // The test keeps the unsigned count from wrapping below zero.
  if (lent_ > 0) --lent_;
}

void TraceEngine::WriteRecordLocked(const std::string& record, bool error) {
  // With no file open the descriptor is -1 and WriteAll does nothing.
  WriteAll(outputFd_, record);
  if (error && settings_.errorsToStandardError) WriteAll(STDERR_FILENO, record);
}

void TraceEngine::WriteAll(int fd, const std::string& record) {
  std::size_t written = 0;
  while (fd >= 0 && written < record.size()) {
    const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses the line, never the caller's thread
    // write may take only part of the record, so the loop goes on from the first byte not yet
    // written.
    written += static_cast<std::size_t>(n);
  }
}

void TraceEngine::KeepLineLocked(std::string line) {
  // At 4096 lines the oldest leaves first, so each index then refers to the line after the one it
  // named before.
  if (kept_.size() == kKeptLines) kept_.pop_front();
  kept_.push_back(std::move(line));
}

bool TraceEngine::ShowTagNames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_.showTagNames;
}

std::uint32_t TraceEngine::GetConfigurationDirectory(char* buffer, std::uint32_t capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  return CopyOut(settings_.configurationDirectory, buffer, capacity);
}

void TraceEngine::ReportNoFreeMessage() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++dropped_;
  // Goes to the file without a time stamp and is not added to the kept lines.
  WriteRecordLocked("trace engine: a line was dropped, no message was free\n", false);
}

void TraceEngine::SetPoolSize(std::uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  poolSize_ = count;
}

// Affects just the next message lent; a second call before that replaces the first.
void TraceEngine::PresetNextUsed(std::int32_t used) {
  std::lock_guard<std::mutex> lock(mutex_);
  presetPending_ = true;
  presetUsed_ = used;
}

std::uint32_t TraceEngine::LineCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::uint32_t>(kept_.size());
}

// Index 0 is the oldest kept line. An index past the end copies an empty text and returns 0.
std::uint32_t TraceEngine::CopyLine(std::uint32_t index, char* buffer, std::uint32_t capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  static const std::string kNoLine;
  return CopyOut(index < kept_.size() ? kept_[index] : kNoLine, buffer, capacity);
}

std::uint32_t TraceEngine::DroppedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace hj::traceengine::standin

// The internal event log: an HTML file that keeps the most recent events in a
// ring of fixed-size rows (layout in event_log_layout.h), the newest row
// highlighted. A damaged file is replaced by an empty log, and a whole file is
// only ever written beside the log and renamed over it, so a failure never
// leaves half a file. One object per file; the caller serialises its use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "hj/brx/abs_time.h"
#include "hj/brx/event_log_layout.h"
#include "hj/brx/osdep/binary_file.h"
#include "hj/brx/string_base.h"

namespace hj::brx {

class EventLogFile {
 public:
  static constexpr uint32_t kMaxRows = 99999;

  // Opens the log at path (read-write, created when missing) with rows rows
  // (at most kMaxRows). A log of another row count is laid out again, keeping
  // its most recent events. A log that cannot be opened or created stays closed.
  EventLogFile(const WString& path, uint32_t rows, uint32_t threshold);
  EventLogFile(const EventLogFile&) = delete;
  EventLogFile& operator=(const EventLogFile&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  uint32_t Capacity() const { return capacity_; }
  uint32_t Used() const { return used_; }
  uint32_t Newest() const { return newest_; }

  // Writes the event into the row after the newest one. False when the log is
  // closed or a write fails; true without writing when the priority is below
  // the threshold or the log has no rows.
  bool Append(const AbsTime& time, uint32_t priority, const NString& moduleText, int32_t line,
              const NString& description);

 private:
  using RowSource = std::function<bool(uint32_t index, std::string& row)>;

  void Open();
  // The stored counters, when the file is a whole, consistent log.
  bool ReadStoredCounters(event_log::Counters& stored);
  void CreateEmpty();
  void LayOutAgain(const event_log::Counters& stored);
  // Writes counters, header, keptRows rows from source, blank rows and tail to
  // a file beside the log and renames it over the log. Closes the log on failure.
  bool Replace(const event_log::Counters& counters, uint32_t keptRows, const RowSource& source);
  bool WriteFileContent(osdep::BinaryFile& out, const event_log::Counters& counters,
                        uint32_t keptRows, const RowSource& source);
  bool ReadAt(uint64_t offset, size_t count, std::string& bytes);
  bool WriteAt(uint64_t offset, const std::string& bytes);

  WString path_;
  osdep::BinaryFile file_;
  uint32_t capacity_;
  uint32_t used_ = 0;
  uint32_t newest_ = 0;
  uint32_t threshold_;
};

}  // namespace hj::brx

/*
 * Keeps an event log on disk as a ring of numbered rows, with the used count, newest row and
 * capacity in the file's first lines. Construction takes over the stored counters, lays the rows
 * out for another capacity, or starts empty; the last two go through Replace, which builds a
 * temporary file and moves it into place. After that, Append overwrites single rows in place and
 * rewrites the counters. used_ and newest_ are the counters in memory, and a closed file_ marks
 * the log as out of use.
 */
#include "hj/brx/event_log_file.h"

#include <algorithm>
#include <cstdio>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/abs_time_format.h"
#include "hj/brx/osdep/file_system.h"

namespace hj::brx {
namespace {

using event_log::Counters;

std::string Decimal(long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", value);
  return text;
}

// The time as the log shows it: default formats, milliseconds, local time.
std::string TimeText(const AbsTime& time) {
  return NString(osdep::AbsTimeToString(time, nullptr, nullptr, 3, 1, false)).c_str();
}

// Counters that a ring of that capacity can hold: used rows end at newest, and
// an empty ring has newest 0 or capacity.
bool IsConsistent(const Counters& c) {
  if (c.capacity > EventLogFile::kMaxRows || c.used > c.capacity || c.newest > c.capacity) {
    return false;
  }
  if (c.used == 0) return c.newest == 0 || c.newest == c.capacity;
  // A ring fills from row 1, so until it is full the newest row number equals the used count: with
  // capacity 5 and 3 used, newest must be 3, while 5 used allows rows 1 to 5.
  return c.newest >= 1 && (c.used == c.capacity || c.newest == c.used);
}

}  // namespace

EventLogFile::EventLogFile(const WString& path, uint32_t rows, uint32_t threshold)
    : path_(path), capacity_(std::min(rows, kMaxRows)), threshold_(threshold) {
  Open();
}

void EventLogFile::Open() {
  try {
    file_.Open(path_, osdep::BinaryFile::kReadWrite);
  } catch (const exception::Exception&) {
    try {
      file_.Open(path_, osdep::BinaryFile::kReadWrite | osdep::BinaryFile::kCreate);
    } catch (const exception::Exception&) {
      return;
    }
  }
  Counters stored;
  if (!ReadStoredCounters(stored)) {
    CreateEmpty();
  } else if (stored.capacity == capacity_) {
    used_ = stored.used;
    newest_ = stored.newest;
  } else {
    LayOutAgain(stored);
  }
}

bool EventLogFile::ReadStoredCounters(Counters& stored) {
  std::string top;
  if (!ReadAt(0, event_log::kRowsOffset, top)) return false;
  const char* lines = top.data();
  constexpr uint32_t n = event_log::kCounterLineSize;
  if (!event_log::ParseCounterLine(lines, n, stored.used) ||
      !event_log::ParseCounterLine(lines + n, n, stored.newest) ||
      !event_log::ParseCounterLine(lines + 2 * n, n, stored.capacity) || !IsConsistent(stored) ||
      top.compare(event_log::kHeaderOffset, event_log::kHeaderSize, event_log::Header()) != 0) {
    return false;
  }
  // The size must match exactly, so a cut-off or extended file is rejected and Open starts an
  // empty log instead.
  const int64_t size = file_.Seek(0, SEEK_END);
  return size >= 0 && static_cast<uint64_t>(size) == event_log::FileSize(stored.capacity);
}

void EventLogFile::CreateEmpty() {
  used_ = 0;
  // Newest starts at the last row so that the first Append wraps round to row 1.
  newest_ = capacity_;
  Replace(Counters{0, capacity_, capacity_}, 0, RowSource());
}

// Keeps the most recent min(used, capacity) rows, oldest first, the last of
// them highlighted as the newest.
void EventLogFile::LayOutAgain(const Counters& stored) {
  const uint32_t keep = std::min(stored.used, capacity_);
  const RowSource source = [&](uint32_t index, std::string& row) {
    const uint32_t back = keep - 1 - index;  // 0 for the newest row
    // Counts back round the ring; capacity is added before back is taken off so the unsigned value
    // cannot drop below zero. With 5 stored rows, newest 2 and keep 3, back runs 2, 1, 0 and gives
    // rows 5, 1, 2. With keep 0 no row is asked for, so a stored capacity of 0 never reaches the
    // division.
    const uint32_t storedRow = (stored.newest - 1 + stored.capacity - back) % stored.capacity + 1;
    if (!ReadAt(event_log::RowOffset(storedRow), event_log::kRowSize, row)) return false;
    const bool newest = back == 0;
    row.replace(0, event_log::kRowStartSize,
                newest ? event_log::HighlightedRowStart() : event_log::PlainRowStart());
    return true;
  };
  used_ = keep;
  newest_ = keep;
  Replace(Counters{keep, keep, capacity_}, keep, source);
}

bool EventLogFile::Replace(const Counters& counters, uint32_t keptRows, const RowSource& source) {
  const WString temporary = path_ + L".tmp";
  bool replaced = false;
  try {
    osdep::BinaryFile out;
    out.Open(temporary, osdep::BinaryFile::kWriteOnly | osdep::BinaryFile::kCreate |
                            osdep::BinaryFile::kTruncate);
    const bool written = WriteFileContent(out, counters, keptRows, source);
    out.Close();
    if (written) {
      osdep::MoveFile(temporary, path_);
      // The handle opened earlier does not lead to the new file, so the path is opened again. It
      // had to stay open until the content was written, because LayOutAgain reads the old rows
      // through it.
      file_.Close();
      file_.Open(path_, osdep::BinaryFile::kReadWrite);
      replaced = true;
    }
  } catch (const exception::Exception&) {
  }
  if (!replaced) {
    file_.Close();
    try {
      if (osdep::IsFile(temporary)) osdep::DeleteFile(temporary);
    } catch (const exception::Exception&) {
    }
  }
  return replaced;
}

bool EventLogFile::WriteFileContent(osdep::BinaryFile& out, const Counters& counters,
                                    uint32_t keptRows, const RowSource& source) {
  auto put = [&out](const std::string& bytes) {
    return out.Write(bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
  };
  if (!put(event_log::CounterLines(counters) + event_log::Header())) return false;
  std::string row;
  for (uint32_t i = 0; i < keptRows; ++i) {
    if (!source(i, row) || !put(row)) return false;
  }
  constexpr uint32_t kBlankRowsPerWrite = 64;
  std::string blanks;
  for (uint32_t i = 0; i < kBlankRowsPerWrite; ++i) blanks += event_log::BlankRow();
  // Fills up to the capacity in batches: 90 blank rows go out as 64 and then 26. keptRows must not
  // exceed the capacity, or the unsigned difference would wrap.
  for (uint32_t left = counters.capacity - keptRows; left > 0;) {
    const uint32_t n = std::min(left, kBlankRowsPerWrite);
    if (!put(blanks.substr(0, uint64_t{n} * event_log::kRowSize))) return false;
    left -= n;
  }
  return put(event_log::Tail());
}

bool EventLogFile::Append(const AbsTime& time, uint32_t priority, const NString& moduleText,
                          int32_t line, const NString& description) {
  if (!IsOpen()) return false;
  if (priority < threshold_ || capacity_ == 0) return true;
  try {
    event_log::RowTexts texts{TimeText(time), Decimal(priority), moduleText.c_str(), Decimal(line),
                              description.c_str()};
    // The previous newest row loses its highlight and anchor first, since the link in the header
    // should find one row only. Newest 0 means there is no such row, and RowOffset has no place
    // for it.
    if (newest_ != 0 && !WriteAt(event_log::RowOffset(newest_), event_log::PlainRowStart())) {
      return false;
    }
    newest_ = newest_ >= capacity_ ? 1 : newest_ + 1;
    if (used_ < capacity_) ++used_;
    if (!WriteAt(event_log::RowOffset(newest_), event_log::HighlightedRow(texts))) return false;
    // Written last, so a failure before this leaves the previous counters in the file, still
    // consistent with each other.
    return WriteAt(0, event_log::CounterLines(Counters{used_, newest_, capacity_}));
  } catch (...) {
    return false;
  }
}

bool EventLogFile::ReadAt(uint64_t offset, size_t count, std::string& bytes) {
  bytes.assign(count, '\0');
  if (file_.Seek(static_cast<int64_t>(offset), SEEK_SET) < 0) return false;
  size_t done = 0;
  while (done < count) {
    // Read may deliver fewer bytes than asked, so it is repeated; 0 before count is reached means
    // the file ended, and the call fails.
    const int n = file_.Read(&bytes[done], count - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool EventLogFile::WriteAt(uint64_t offset, const std::string& bytes) {
  if (file_.Seek(static_cast<int64_t>(offset), SEEK_SET) < 0) return false;
  return file_.Write(bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
}

}  // namespace hj::brx

// The byte layout of the internal event log, an HTML file of fixed-size rows
// used as a ring: three counter lines, a header, `capacity` rows of 685 bytes
// and a tail. Pure functions over byte strings; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace hj::brx::event_log {

constexpr uint32_t kCounterLineSize = 18;
constexpr uint32_t kHeaderOffset = 3 * kCounterLineSize;  // 54
constexpr uint32_t kHeaderSize = 564;
constexpr uint32_t kRowsOffset = kHeaderOffset + kHeaderSize;  // 618
constexpr uint32_t kRowSize = 685;
constexpr uint32_t kRowStartSize = 42;  // the part of a row that the highlight changes
constexpr uint32_t kTailSize = 25;

// The three counters at the top of the file, in file order.
struct Counters {
  uint32_t used = 0;
  uint32_t newest = 0;  // 1-based; 0 or capacity before the first event
  uint32_t capacity = 0;
};

// The texts of one event, as they are shown.
struct RowTexts {
  std::string time;
  std::string priority;
  std::string module;
  std::string line;
  std::string description;
};

const std::string& Header();
const std::string& Tail();
const std::string& BlankRow();
// The first kRowStartSize bytes of a plain row and of the highlighted newest row.
const std::string& PlainRowStart();
const std::string& HighlightedRowStart();

// "<!--" + value left-aligned in 10 blanks + "-->\n"; the three lines in a row.
std::string CounterLines(const Counters& counters);
// The decimal number of a counter line (the digits from byte 4 up to the first
// non-digit); false unless the line has exactly the counter form.
bool ParseCounterLine(const char* bytes, uint32_t size, uint32_t& value);

// The highlighted row holding the texts, each cut to its cell (whole UTF-8
// characters only) with '&', '<' and '>' written as entities.
std::string HighlightedRow(const RowTexts& texts);

uint64_t RowOffset(uint32_t row);      // row is 1-based
uint64_t FileSize(uint32_t capacity);  // counters, header, rows and tail

}  // namespace hj::brx::event_log

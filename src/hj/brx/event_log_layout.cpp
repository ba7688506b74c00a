/*
 * Produces the fixed-size pieces of the HTML log and parses its counter lines. Blank and filled
 * rows have the same byte length, so RowOffset can compute where a row lies and a row can be
 * overwritten in place. HighlightedRow starts from BlankRow, swaps in the highlighted start and
 * lets PlaceText fill the cells listed in kCells. The fixed texts are built once, on first use,
 * and returned by reference.
 */
#include "hj/brx/event_log_layout.h"

#include <cstdio>
#include <cstring>

namespace hj::brx::event_log {
namespace {

// Where each cell's text goes in a row, and how much of it fits.
struct Cell {
  std::string RowTexts::*text;
  uint32_t offset;
  uint32_t limit;
};
// The offsets follow from BlankRow and must change with it. Its first cell has 64 blanks from byte
// 26; the highlighted start takes 16 of them for the anchor, which leaves the time 48 bytes from
// byte 42.
constexpr Cell kCells[] = {
    {&RowTexts::time, 42, 48}, {&RowTexts::priority, 112, 6},      {&RowTexts::module, 127, 255},
    {&RowTexts::line, 404, 6}, {&RowTexts::description, 419, 255},
};

const char* EntityOf(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of the UTF-8 character that starts at text[i].
size_t CharacterLength(const std::string& text, size_t i) {
  size_t n = 1;
  while (i + n < text.size() && IsContinuationByte(text[i + n])) ++n;
  return n;
}

// Writes text at row[offset] over blanks: entities for markup characters, and
// only whole characters and entities within limit bytes.
void PlaceText(std::string& row, uint32_t offset, uint32_t limit, const std::string& text) {
  size_t written = 0;
  for (size_t i = 0; i < text.size();) {
    const char* entity = EntityOf(text[i]);
    const size_t consumed = entity != nullptr ? 1 : CharacterLength(text, i);
    const char* bytes = entity != nullptr ? entity : text.data() + i;
    const size_t size = entity != nullptr ? std::strlen(entity) : consumed;
    // Ends the text at the first piece that does not fit: with limit 6, "ab&c" writes "ab", the
    // five-byte entity would make 7, and the "c" is dropped too.
    if (written + size > limit) break;
    row.replace(offset + written, size, bytes, size);
    written += size;
    i += consumed;
  }
}

std::string CounterLine(uint32_t value) {
  // Ten columns hold the largest uint32_t, so each line is 4 + 10 + 4 = 18 bytes whatever the
  // value; the extra byte takes the terminating NUL.
  char line[kCounterLineSize + 1];
  std::snprintf(line, sizeof line, "<!--%-10u-->\n", value);
  return std::string(line, kCounterLineSize);
}

}  // namespace

const std::string& Header() {
  static const std::string header =
      "<html>\n<head><meta name=\"GENERATOR\" content=\"HJ Internal Event Log for Vostrel\">"
      "<title>Internal Event Log </title></head>\n<body>\n<a href=\"#X\"><font color=\"#912B65\">"
      "<center><b>Click here to view the most recent Internal Event.</b></center></font></a>\n"
      "<table border>\n<tr bgcolor=\"#006696\" align=center>"
      "<td><font color=\"#FFFFFF\"><b>Time</b></font></td>"
      "<td><font color=\"#FFFFFF\"><b>Priority</b></font></td>"
      "<td><font color=\"#FFFFFF\"><b>Module</b></font></td>"
      "<td><font color=\"#FFFFFF\"><b>Line</b></font></td>"
      "<td><font color=\"#FFFFFF\"><b>Description</b></font></td></tr>\n";
  return header;
}

const std::string& Tail() {
  static const std::string tail = "</table>\n</body>\n</html>\n";
  return tail;
}

const std::string& BlankRow() {
  static const std::string row =
      "<tr bgcolor=\"#FFFFFF\"><td>" + std::string(64, ' ') + "</td><td align=center>" +
      std::string(6, ' ') + "</td><td>" + std::string(255, ' ') + "</td><td align=center>" +
      std::string(6, ' ') + "</td><td>" + std::string(255, ' ') + "</td></tr>\n";
  return row;
}

const std::string& PlainRowStart() {
  static const std::string start = BlankRow().substr(0, kRowStartSize);
  return start;
}

const std::string& HighlightedRowStart() {
  // These 42 bytes replace the first kRowStartSize bytes of a row, so both lengths must agree or
  // the cells behind them would shift.
  static const std::string start = "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>";
  return start;
}

std::string CounterLines(const Counters& counters) {
  return CounterLine(counters.used) + CounterLine(counters.newest) + CounterLine(counters.capacity);
}

bool ParseCounterLine(const char* bytes, uint32_t size, uint32_t& value) {
  if (size != kCounterLineSize || std::memcmp(bytes, "<!--", 4) != 0 ||
      std::memcmp(bytes + 14, "-->\n", 4) != 0) {
    return false;
  }
  uint64_t number = 0;
  uint32_t i = 4;
  for (; i < 14 && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    number = number * 10 + static_cast<uint32_t>(bytes[i] - '0');
  }
  // i is still 4 when there was no digit. Ten digits can reach 9999999999, which fits the 64-bit
  // number but not the result, so the range is checked before narrowing.
  if (i == 4 || number > UINT32_MAX) return false;
  for (; i < 14; ++i) {
    if (bytes[i] != ' ') return false;
  }
  value = static_cast<uint32_t>(number);
  return true;
}

std::string HighlightedRow(const RowTexts& texts) {
  std::string row = BlankRow();
  row.replace(0, kRowStartSize, HighlightedRowStart());
  for (const Cell& cell : kCells) PlaceText(row, cell.offset, cell.limit, texts.*cell.text);
  return row;
}

// Rows count from 1, so row 1 lies at kRowsOffset; row must not be 0, as row - 1 would wrap.
uint64_t RowOffset(uint32_t row) { return kRowsOffset + uint64_t{kRowSize} * (row - 1); }

uint64_t FileSize(uint32_t capacity) {
  return kRowsOffset + uint64_t{kRowSize} * capacity + kTailSize;
}

}  // namespace hj::brx::event_log

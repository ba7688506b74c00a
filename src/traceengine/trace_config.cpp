#include "traceengine/trace_config.h"

#include <cctype>
#include <cstring>
#include <new>

namespace hj::traceengine {
namespace {

constexpr int kLineBufferSize = 1023;  // 1022 characters and a zero
constexpr std::int64_t kIdOutOfRange = -1;

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void SkipBlanks(const char*& p) {
  while (*p != '\0' && IsBlank(*p)) ++p;
}

// %s: blanks skipped, then a run of non-blanks; false at the end of the text.
bool ReadWord(const char*& p, std::string& word) {
  SkipBlanks(p);
  const char* start = p;
  while (*p != '\0' && !IsBlank(*p)) ++p;
  word.assign(start, p);
  return p != start;
}

// " : " of the format: any blanks, a colon, and the blanks after it are
// skipped by the next field.
bool ReadColon(const char*& p) {
  SkipBlanks(p);
  if (*p != ':') return false;
  ++p;
  return true;
}

// %d: blanks, an optional sign, decimal digits.
bool ReadNumber(const char*& p, std::int64_t& value) {
  SkipBlanks(p);
  const char* q = p;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  std::int64_t magnitude = 0;
  bool tooLarge = false;
  for (; std::isdigit(static_cast<unsigned char>(*q)); ++q) {
    if (magnitude > INT32_MAX) tooLarge = true;
    if (!tooLarge) magnitude = magnitude * 10 + (*q - '0');
  }
  value = tooLarge ? kIdOutOfRange : (negative ? -magnitude : magnitude);
  p = q;
  return true;
}

}  // namespace

TraceConfigLine ParseTraceConfigLine(const char* line) {
  TraceConfigLine parsed;
  const char* p = line != nullptr ? line : "";
  if (!ReadWord(p, parsed.name)) return parsed;
  parsed.fields = 1;
  if (!ReadColon(p) || !ReadNumber(p, parsed.id)) return parsed;
  parsed.fields = 2;
  if (!ReadColon(p) || !ReadWord(p, parsed.switchWord)) return parsed;
  parsed.fields = 3;
  return parsed;
}

void ApplyTraceConfigLine(const TraceConfigLine& line, TagTable& tags) {
  if (line.fields < 2 || line.id < 0 || line.id >= kTagCount) return;
  if (line.fields == 3 && line.name == "Output_File") return;
  const bool enabled = line.fields == 3 && line.switchWord == "yes";
  auto& entry = tags[static_cast<std::size_t>(line.id)];
  entry.reset();
  entry.reset(new (std::nothrow)
                  TraceTag(line.name.c_str(), static_cast<std::int32_t>(line.id), enabled));
}

void ReadTraceConfig(std::FILE* file, TagTable& tags) {
  char buffer[kLineBufferSize];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    ApplyTraceConfigLine(ParseTraceConfigLine(buffer), tags);
  }
}

}  // namespace hj::traceengine

// A trace logger's configuration file: one tag per line, "name : id : yes".
// The fields are read as "%s : %d : %s" reads them (a name is a run of
// non-blanks, so "Tag:5:yes" is one field), whole however long. Pure functions
// over the caller's data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "traceengine/trace_tag.h"

namespace hj::traceengine {

struct TraceConfigLine {
  int fields = 0;  // the fields read, 0 to 3
  std::string name;
  std::int64_t id = 0;     // a number beyond 32 bits reads as out of range
  std::string switchWord;  // "yes" turns the tag on (case-sensitive)
};

TraceConfigLine ParseTraceConfigLine(const char* line);

// Three fields: "Output_File" changes nothing, any other name sets the tag on
// or off by its word. Two fields: the tag is present and off. Fewer, or an id
// outside 0 to 255: nothing changes. A later line for an id replaces the tag.
void ApplyTraceConfigLine(const TraceConfigLine& line, TagTable& tags);

// Applies every line of the file, reading at most 1022 characters at a time
// (the rest of a longer line is read as the next line), up to end of file or
// a read error.
void ReadTraceConfig(std::FILE* file, TagTable& tags);

}  // namespace hj::traceengine

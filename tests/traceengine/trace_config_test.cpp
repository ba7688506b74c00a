// Reading a logger's configuration lines as "%s : %d : %s" reads them.
#include "traceengine/trace_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace hj::traceengine {
namespace {

struct ParseRow {
  const char* name;
  std::string line;
  int fields;
  const char* tagName;
  int64_t id;
  const char* word;
};

const ParseRow kParseRows[] = {
    {"three fields", "Router : 5 : yes\n", 3, "Router", 5, "yes"},
    {"no blanks after the name", "Router:5:yes", 1, "Router:5:yes", 0, ""},
    {"blanks only before the first colon", "Router :5:yes", 3, "Router", 5, "yes"},
    {"leading blanks and tabs", " \t Router\t:\t7\t:\tno \r\n", 3, "Router", 7, "no"},
    {"two fields", "Router : 7\n", 2, "Router", 7, ""},
    {"a number followed by letters", "Router : 7abc : yes", 2, "Router", 7, ""},
    {"a signed number", "Router : -1 : yes", 3, "Router", -1, "yes"},
    {"a plus sign", "Router : +9 : yes", 3, "Router", 9, "yes"},
    {"no number", "Router : x : yes", 1, "Router", 0, ""},
    {"hexadecimal reads its zero", "Router : 0x10 : yes", 2, "Router", 0, ""},
    {"a number beyond 32 bits", "Router : 99999999999999999999 : yes", 3, "Router", -1, "yes"},
    {"a blank line", "\n", 0, "", 0, ""},
    {"an empty line", "", 0, "", 0, ""},
    {"comment text", "# tags of the router", 1, "#", 0, ""},
    {"the third word is read whole", "Router : 3 : yes, please", 3, "Router", 3, "yes,"},
    {"a long name is read whole", std::string(700, 'n') + " : 4 : yes", 3, nullptr, 4, "yes"},
};

TEST(TraceConfigTest, ParsesAsTheScanFormatDoes) {
  for (const ParseRow& row : kParseRows) {
    SCOPED_TRACE(row.name);
    const TraceConfigLine parsed = ParseTraceConfigLine(row.line.c_str());
    EXPECT_EQ(parsed.fields, row.fields);
    if (row.tagName != nullptr) {
      EXPECT_EQ(parsed.name, row.tagName);
    }
    if (row.fields >= 2) {
      EXPECT_EQ(parsed.id, row.id);
    }
    EXPECT_EQ(parsed.switchWord, row.word);
  }
}

// What a whole file leaves in the table: tag id, present, enabled, name.
struct TagRow {
  const char* name;
  uint32_t id;
  bool present;
  bool enabled;
  std::string tagName;
};

TEST(TraceConfigTest, AppliesAFileLineByLine) {
  const std::string longName(130, 'L');
  const std::string file =
      "Main : 0 : yes\n"
      "Output_File : 0 : /tmp/trace.log\n"  // changes no tag
      "Seven : 7\n"                         // present and off
      "Seven : 7 : yes\n"                   // a later line wins
      "Big : 300 : yes\n"                   // ids outside 0..255 change nothing
      "Minus : -1 : yes\n"
      "Capital : 8 : Yes\n"         // only "yes" switches on
      "Output_File : 9\n"           // two fields: present and off
      + longName + " : 10 : yes\n"  // too long a name: empty
      + "Packed:11:yes\n"           // one field
      + "Last : 255 : yes\n" + std::string(1500, 'x') + " : 12 : yes\n" +
      "Tail : 13 : yes";  // no final line feed
  const TagRow rows[] = {
      {"on", 0, true, true, "Main"},
      {"later line wins", 7, true, true, "Seven"},
      {"capital Yes is off", 8, true, false, "Capital"},
      {"two-field Output_File", 9, true, false, "Output_File"},
      {"long name is emptied", 10, true, true, ""},
      {"packed line ignored", 11, false, false, ""},
      {"the last id", 255, true, true, "Last"},
      // The 1500-character line is read in pieces of 1022: its tail "x... : 12 : yes"
      // is a line of its own, whose first field is a run of x.
      {"rest of a long line", 12, true, true, ""},
      {"last line without line feed", 13, true, true, "Tail"},
      {"never named", 1, false, false, ""},
  };

  std::FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  std::fputs(file.c_str(), stream);
  std::rewind(stream);
  TagTable tags;
  ReadTraceConfig(stream, tags);
  std::fclose(stream);

  for (const TagRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TraceTag* tag = tags[row.id].get();
    ASSERT_EQ(tag != nullptr, row.present);
    if (tag == nullptr) continue;
    EXPECT_EQ(tag->IsEnabled(), row.enabled);
    EXPECT_EQ(tag->Id(), static_cast<int32_t>(row.id));
    EXPECT_EQ(std::string(tag->Name()), row.tagName);
  }
}

TEST(TraceConfigTest, DamagedBytesNeverOverrunATag) {
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
  std::FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  std::fwrite(junk.data(), 1, junk.size(), stream);
  std::rewind(stream);
  TagTable tags;
  ReadTraceConfig(stream, tags);
  std::fclose(stream);
  for (const auto& tag : tags) {
    if (tag) {
      EXPECT_LT(std::string(tag->Name()).size(), TraceTag::kNameSize);
    }
  }
}

}  // namespace
}  // namespace hj::traceengine

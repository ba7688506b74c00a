// The internal event log: its exact bytes, the ring, laying it out again for
// another row count, and damaged files.
#include "hj/brx/event_log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/wide_paths.h"

namespace hj::brx {
namespace {

using hj::support::ScratchDirectory;

// The header is 564 bytes long. With the three counters of 18 bytes before it, the first row
// starts at 54 + 564 = 618, which is kRowsOffset, so a change of even one character here moves
// every row.
const std::string kHeader =
    "<html>\n<head><meta name=\"GENERATOR\" content=\"HJ Internal Event Log for Vostrel\"><title>"
    "Internal Event Log </title></head>\n<body>\n<a href=\"#X\"><font color=\"#912B65\"><center><b>"
    "Click here to view the most recent Internal Event.</b></center></font></a>\n<table border>\n"
    "<tr bgcolor=\"#006696\" align=center><td><font color=\"#FFFFFF\"><b>Time</b></font></td><td>"
    "<font color=\"#FFFFFF\"><b>Priority</b></font></td><td><font color=\"#FFFFFF\"><b>Module</b>"
    "</font></td><td><font color=\"#FFFFFF\"><b>Line</b></font></td><td><font color=\"#FFFFFF\"><b>"
    "Description</b></font></td></tr>\n";
const std::string kTail = "</table>\n</body>\n</html>\n";
const std::string kPlainStart = "<tr bgcolor=\"#FFFFFF\"><td>";
// The anchor adds 16 bytes to the 26 of the plain start, so the time text begins at offset 42 in a
// highlighted row. Only the newest row carries the anchor, which is the target of the link in the
// header.
const std::string kHighlightedStart = "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>";
// A row is fixed in size so that it can be found by its number and overwritten in place. The cells
// start at 42 (time), 112 (priority), 127 (module), 404 (line) and 419 (description), and the
// closing tags at 674 take 11 bytes, which gives 685.
constexpr size_t kRowSize = 685;
constexpr size_t kRowsOffset = 618;

std::string BlankRow() {
  // The 64 blanks stand for the 16 bytes of the anchor plus the 48 of the time cell, so blank,
  // plain and highlighted rows are equally long.
  return kPlainStart + std::string(64, ' ') + "</td><td align=center>" + std::string(6, ' ') +
         "</td><td>" + std::string(255, ' ') + "</td><td align=center>" + std::string(6, ' ') +
         "</td><td>" + std::string(255, ' ') + "</td></tr>\n";
}

std::string Counter(unsigned value) {
  std::string digits = std::to_string(value);
  // Padding the digits to 10 makes each counter 18 bytes, so the counters sit at offsets 0, 18 and
  // 36. A 32-bit value has at most 10 digits, so the subtraction cannot wrap.
  return "<!--" + digits + std::string(10 - digits.size(), ' ') + "-->\n";
}

std::string EmptyLog(unsigned used, unsigned newest, unsigned capacity) {
  // The order in the file is used rows, newest row, capacity. An empty log names its last row as
  // the newest, so that the next event goes to row 1.
  std::string log = Counter(used) + Counter(newest) + Counter(capacity) + kHeader;
  for (unsigned i = 0; i < capacity; ++i) log += BlankRow();
  return log + kTail;
}

using hj::support::ReadFile;

std::string Row(const std::string& log, unsigned row) {
  // Rows are numbered from 1, as in the counters.
  return log.substr(kRowsOffset + kRowSize * (row - 1), kRowSize);
}

// The text of a cell: the bytes at offset up to the next blank run or tag.
std::string Cell(const std::string& row, size_t offset, size_t width) {
  const std::string cell = row.substr(offset, width);
  // Only the padding at the end is cut; blanks inside the text stay. For a cell of blanks alone
  // find_last_not_of gives npos, and npos + 1 is 0, so the result is empty.
  return cell.substr(0, cell.find_last_not_of(' ') + 1);
}

std::string Description(const std::string& row) { return Cell(row, 419, 255); }

class EventLogFileTest : public ::testing::Test {
 protected:
  std::string LogPath() const { return scratch_.Path("app.html"); }
  WString WideLogPath() const { return WidePath(scratch_, "app.html"); }
  std::string Log() const { return ReadFile(LogPath()); }

  bool Append(EventLogFile& log, const std::string& description, uint32_t priority = 1000) {
    return log.Append(AbsTime::Now(), priority, NString("hj/brx/LoadSharedLibrary"), 263,
                      NString(description.c_str()));
  }
  void AppendEvents(unsigned rows, unsigned events) {
    // The log is opened anew in each call and closed on return, so two calls in a row act like two
    // processes sharing one file. The file is complete by the time a test reads it.
    EventLogFile log(WideLogPath(), rows, 0);
    for (unsigned i = 1; i <= events; ++i) ASSERT_TRUE(Append(log, "event " + std::to_string(i)));
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    // The order of directory entries is unspecified. The tests expect a single name, so it does
    // not matter to them.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  ScratchDirectory scratch_;
};

TEST_F(EventLogFileTest, ANewLogIsLaidOutExactly) {
  const EventLogFile log(WideLogPath(), 2, 0);
  EXPECT_TRUE(log.IsOpen());
  EXPECT_EQ(Log(), EmptyLog(0, 2, 2));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"app.html"}) << "no temporary file is left";
}

TEST_F(EventLogFileTest, TheFirstEventGoesIntoRowOneHighlighted) {
  AppendEvents(1000, 1);
  const std::string log = Log();
  ASSERT_EQ(log.size(), 618u + 1000u * kRowSize + 25u);
  EXPECT_EQ(log.substr(0, 54), Counter(1) + Counter(1) + Counter(1000));
  EXPECT_EQ(log.substr(54, 564), kHeader);
  const std::string row = Row(log, 1);
  EXPECT_EQ(row.substr(0, 42), kHighlightedStart);
  const std::string time = Cell(row, 42, 48);
  // The time of the event is not known to the test, so it is only checked for being present.
  EXPECT_FALSE(time.empty());
  EXPECT_EQ(row.substr(90, 22), "</td><td align=center>");
  EXPECT_EQ(Cell(row, 112, 6), "1000");
  EXPECT_EQ(Cell(row, 127, 255), "hj/brx/LoadSharedLibrary");
  EXPECT_EQ(Cell(row, 404, 6), "263");
  EXPECT_EQ(Description(row), "event 1");
  EXPECT_EQ(row.substr(674), "</td></tr>\n");
  for (unsigned i = 2; i <= 1000; ++i) ASSERT_EQ(Row(log, i), BlankRow()) << i;
  EXPECT_EQ(log.substr(log.size() - 25), kTail);
}

TEST_F(EventLogFileTest, TheRingWrapsToRowOne) {
  AppendEvents(1000, 1000);
  AppendEvents(1000, 1);  // a new process appends to the same file
  const std::string log = Log();
  // All 1000 rows are in use, so the next event overwrites the oldest one in row 1. The used count
  // stays at 1000 while the newest row goes from 1000 to 1.
  EXPECT_EQ(log.substr(0, 54), Counter(1000) + Counter(1) + Counter(1000));
  EXPECT_EQ(Row(log, 1).substr(0, 42), kHighlightedStart);
  EXPECT_EQ(Description(Row(log, 1)), "event 1");
  // The former newest row loses its colour and anchor, and 16 blanks take the anchor's place so
  // that its cells keep their offsets.
  EXPECT_EQ(Row(log, 1000).substr(0, 42), kPlainStart + std::string(16, ' '));
  EXPECT_EQ(Description(Row(log, 1000)), "event 1000");
  EXPECT_EQ(Description(Row(log, 2)), "event 2");
}

TEST_F(EventLogFileTest, FewerRowsKeepTheMostRecentEventsInOrder) {
  AppendEvents(1000, 1003);  // 1000 rows used, the newest in row 3
  // Opening with another row count is enough to lay the file out again; no event has to be
  // appended.
  const EventLogFile shrunk(WideLogPath(), 10, 0);
  EXPECT_EQ(shrunk.Used(), 10u);
  EXPECT_EQ(shrunk.Newest(), 10u);
  const std::string log = Log();
  ASSERT_EQ(log.size(), 618u + 10u * kRowSize + 25u);
  EXPECT_EQ(log.substr(0, 54), Counter(10) + Counter(10) + Counter(10));
  for (unsigned i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    const std::string row = Row(log, i);
    // After 1003 events the last ten are 994 to 1003, found in rows 994 to 1000 and then 1 to 3.
    // They must come out in that order across the wrap, so row i holds event 993 + i.
    EXPECT_EQ(Description(row), "event " + std::to_string(993 + i));
    EXPECT_EQ(row.substr(0, 42), i == 10 ? kHighlightedStart : kPlainStart + std::string(16, ' '));
  }
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"app.html"});
}

TEST_F(EventLogFileTest, MoreRowsKeepEveryEvent) {
  AppendEvents(3, 2);
  // The two events are kept in rows 1 and 2 of the larger log, and the new one, again called
  // "event 1", follows in row 3.
  AppendEvents(5, 1);
  const std::string log = Log();
  EXPECT_EQ(log.substr(0, 54), Counter(3) + Counter(3) + Counter(5));
  EXPECT_EQ(Description(Row(log, 1)), "event 1");
  EXPECT_EQ(Description(Row(log, 2)), "event 2");
  EXPECT_EQ(Description(Row(log, 3)), "event 1");
  EXPECT_EQ(Row(log, 2).substr(0, 42), kPlainStart + std::string(16, ' '));
  EXPECT_EQ(Row(log, 3).substr(0, 42), kHighlightedStart);
  EXPECT_EQ(Row(log, 4), BlankRow());
}

TEST_F(EventLogFileTest, ZeroRowsKeepsCountersAndNoEvent) {
  EventLogFile log(WideLogPath(), 0, 0);
  // Append reports success although there is no row to write to: false is for a log that failed,
  // not for an event that was left out.
  EXPECT_TRUE(Append(log, "not kept"));
  EXPECT_EQ(Log(), EmptyLog(0, 0, 0));
}

TEST_F(EventLogFileTest, APriorityBelowTheThresholdIsNotWritten) {
  EventLogFile log(WideLogPath(), 2, 500);
  // The threshold is inclusive: with 500, priority 499 is skipped, still with a result of true,
  // and 500 is written.
  EXPECT_TRUE(Append(log, "low", 499));
  EXPECT_EQ(Log(), EmptyLog(0, 2, 2));
  EXPECT_TRUE(Append(log, "high", 500));
  EXPECT_EQ(Description(Row(Log(), 1)), "high");
}

TEST_F(EventLogFileTest, TextsAreCutToTheirCells) {
  struct Row_ {
    const char* name;
    std::string description;
    std::string shown;
  };
  // The limit of 255 counts bytes as written, after markup has become entities. With 252 letters,
  // "&amp;" would end at 257, so it is left out whole and the x after it is dropped too. With 254
  // letters, a two-byte character would end at 256 and is dropped rather than halved.
  const Row_ rows[] = {
      {"300 characters", std::string(300, 'd'), std::string(255, 'd')},
      {"markup written as entities", "a <b> & c", "a &lt;b&gt; &amp; c"},
      {"an entity that does not fit is left out", std::string(252, 'e') + "&x",
       std::string(252, 'e')},
      {"a character is not split", std::string(254, 'u') + "\xC3\xA9", std::string(254, 'u')},
  };
  for (const Row_& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts without a file, so its event lands in row 1. Removing a file that does not
    // exist is no error.
    std::filesystem::remove(LogPath());
    EventLogFile log(WideLogPath(), 1, 0);
    ASSERT_TRUE(Append(log, row.description));
    const std::string written = Row(Log(), 1);
    EXPECT_EQ(Description(written), row.shown);
    EXPECT_EQ(written.substr(674), "</td></tr>\n");
  }
  std::filesystem::remove(LogPath());
  EventLogFile log(WideLogPath(), 1, 0);
  // Numbers are cut to their six bytes like texts, and the sign counts: 1234567 becomes "123456"
  // and -1234567 becomes "-12345".
  ASSERT_TRUE(log.Append(AbsTimeMin, 1234567, NString(std::string(300, 'm').c_str()), -1234567,
                         NString("x")));
  const std::string written = Row(Log(), 1);
  EXPECT_EQ(Cell(written, 42, 48), "") << "the invalid time shows nothing";
  EXPECT_EQ(Cell(written, 112, 6), "123456");
  EXPECT_EQ(Cell(written, 127, 255), std::string(255, 'm'));
  EXPECT_EQ(Cell(written, 404, 6), "-12345");
}

TEST_F(EventLogFileTest, ADamagedFileBecomesAnEmptyLog) {
  AppendEvents(3, 2);
  // The starting point has counters 2, 2 and 3: two used rows, the newest in row 2, room for
  // three.
  const std::string valid = Log();
  using Damage = std::function<std::string(std::string)>;
  struct DamageRow {
    const char* name;
    // The text is passed by value, so each damage edits its own copy and the valid log stays
    // intact for the next row.
    Damage damage;
  };
  // Offsets 0, 18 and 36 replace a whole counter, and offset 4 the digits of the first one. These
  // edits keep the file size, so the contents must be checked as well. Newest 3 is within
  // capacity, but two used rows that start at row 1 must end at row 2.
  const DamageRow rows[] = {
      {"empty", [](std::string) { return std::string(); }},
      {"a counter is no number", [](std::string s) { return s.replace(4, 10, "abc       "); }},
      {"used beyond capacity", [](std::string s) { return s.replace(0, 18, Counter(9)); }},
      {"newest beyond capacity", [](std::string s) { return s.replace(18, 18, Counter(70000)); }},
      {"used rows not ending at newest",
       [](std::string s) { return s.replace(18, 18, Counter(3)); }},
      {"capacity above the maximum",
       [](std::string s) { return s.replace(36, 18, Counter(100000)); }},
      {"a counter with digits past its blanks",
       [](std::string s) { return s.replace(4, 10, "2 7       "); }},
      {"truncated", [](std::string s) { return s.substr(0, 1000); }},
      {"longer than its rows", [](std::string s) { return s + "junk"; }},
      {"another header", [](std::string s) { return s.replace(100, 1, "#"); }},
      {"not a log", [](std::string) { return std::string(3000, '\x7f'); }},
  };
  for (const DamageRow& row : rows) {
    // Three rows match the capacity of the valid log and five do not, so damage has to be noticed
    // both when the file would be kept as it is and when it would be laid out again.
    for (unsigned rowsWanted : {3u, 5u}) {
      SCOPED_TRACE(std::string(row.name) + ", opened with " + std::to_string(rowsWanted) + " rows");
      scratch_.WriteFile("app.html", row.damage(valid));
      EventLogFile log(WideLogPath(), rowsWanted, 0);
      ASSERT_TRUE(log.IsOpen());
      EXPECT_EQ(Log(), EmptyLog(0, rowsWanted, rowsWanted));
      // The replacement must be a working log, not just an empty page: the next event goes to row
      // 1.
      EXPECT_TRUE(Append(log, "after repair"));
      EXPECT_EQ(Log().substr(0, 54), Counter(1) + Counter(1) + Counter(rowsWanted));
      EXPECT_EQ(FolderEntries(), std::vector<std::string>{"app.html"});
    }
  }
}

TEST_F(EventLogFileTest, ALogThatCannotBeCreatedStaysClosed) {
  // The parent folder does not exist. The constructor does not throw and does not create the
  // folder; the failure shows in IsOpen and in the result of Append.
  EventLogFile log(WidePath(scratch_, "missing/app.html"), 3, 0);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(Append(log, "lost"));
  EXPECT_FALSE(scratch_.Exists("missing"));
}

}  // namespace
}  // namespace hj::brx

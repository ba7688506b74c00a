/*
 * Runs ParseAuthDateHeader over a table of date texts and one null pointer. Accepted texts must
 * give the exact second, moved from the Unix epoch to the 1904 epoch that AbsTime counts from,
 * with no fraction. Refused texts must all leave the same syntax message, whichever part of the
 * date is at fault.
 */
#include "frontend/api_key/auth_date_header.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// From 1904 to 1970 there are 66 years with 17 leap days: 66 * 365 + 17 = 24107 days of 86400
// seconds.
constexpr int64_t kSeconds1904To1970 = 2082844800;
constexpr char kSyntax[] = "Incorrect X_HJ_DATE syntax: expected YYYY-MM-DD HH:MM:SS";

struct DateRow {
  const char* text;
  bool parses;
  int64_t unixSeconds;  // when it parses
};

// Fields may be shorter than the form but not longer or empty, and one capital Z may follow. The
// calendar is checked too: 29 February passes in 2024 and not in 2023. A short year is taken
// literally: "26-12-27" is the year 26, which is 730485 days before the same date in 2026.
TEST(AuthDateHeaderTest, ParsesTheUtcFormWithOrWithoutLeadingZeros) {
  const DateRow rows[] = {
      {"1970-01-01 00:00:00", true, 0},
      {"2026-12-27 10:00:00", true, 1798365600},
      {"2026-12-27 10:00:00Z", true, 1798365600},
      {"2024-02-29 23:59:59", true, 1709251199},
      {"2000-03-01 00:00:00", true, 951868800},
      {"1969-12-31 23:59:59", true, -1},
      {"2023-02-29 00:00:00", false, 0},
      {"2026-13-01 00:00:00", false, 0},
      {"2026-00-01 00:00:00", false, 0},
      {"2026-04-31 00:00:00", false, 0},
      {"2026-12-27 24:00:00", false, 0},
      {"2026-12-27 10:60:00", false, 0},
      {"2026-12-27 10:00:60", false, 0},
      {"2026-12-27 10:00:00ZZ", false, 0},
      {"2026-12-27 10:00:00 ", false, 0},
      {"2026-12-27 10:00:00z", false, 0},
      {"2026-12-27 10:00", false, 0},
      {"2026-12-27T10:00:00", false, 0},
      {"2026-1-27 10:00:00", true, 1769508000},
      {"2026-1-5 7:03:09", true, 1767596589},
      {"2026-1-5 7:3:9Z", true, 1767596589},
      {"26-12-27 10:00:00", true, -61315538400},
      {"2026-2-30 1:0:0", false, 0},
      {"2026-1-5 24:3:9", false, 0},
      {"2026-001-05 00:00:00", false, 0},
      {"20261-01-05 00:00:00", false, 0},
      {"2026-01-05 000:00:00", false, 0},
      {"2026--05 00:00:00", false, 0},
      {"2026-01-05 00:00:", false, 0},
      {"2026-01-05  0:00:00", false, 0},
      {"-2026-01-05 00:00:00", false, 0},
      {" 2026-12-27 10:00:00", false, 0},
      {"2026-12-27 1a:00:00", false, 0},
      {"", false, 0},
  };
  for (const DateRow& row : rows) {
    SCOPED_TRACE(row.text);
    hj::brx::AbsTime time;
    std::string reason;
    // Stops at the first wrong verdict, because the checks below rely on it to choose between time
    // and reason.
    ASSERT_EQ(ParseAuthDateHeader(row.text, time, reason), row.parses);
    if (row.parses) {
      // For "1969-12-31 23:59:59" this is -1 + 2082844800 = 2082844799, so dates before 1970 stay
      // positive here.
      EXPECT_EQ(time.Seconds(), row.unixSeconds + kSeconds1904To1970);
      EXPECT_EQ(time.Fraction(), 0u);
    } else {
      EXPECT_EQ(reason, kSyntax);
    }
  }
}

TEST(AuthDateHeaderTest, RefusesANullText) {
  hj::brx::AbsTime time;
  std::string reason;
  EXPECT_FALSE(ParseAuthDateHeader(nullptr, time, reason));
  EXPECT_EQ(reason, kSyntax);
}

}  // namespace
}  // namespace tarvel

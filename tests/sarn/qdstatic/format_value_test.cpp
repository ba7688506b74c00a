/*
 * Checks FormatValue against tables of value, format code and buffer size. A row fixes both the
 * text and the returned number: the text's length when it fits, or the negated count of stars when
 * the value cannot be shown. ExpectRows runs the tables, and the last test calls the function
 * directly for tiny, empty and null buffers.
 */
#include "sarn/qdstatic/format_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
  const char* name;
  double value;
  uint32_t code;
  uint32_t size;
  const char* text;
  int32_t result;
};

template <std::size_t N>
void ExpectRows(const Row (&rows)[N]) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char buffer[64];
    // The row's size is passed, not the 64 bytes really there, so a row can act out a short
    // buffer.
    EXPECT_EQ(FormatValue(row.value, row.code, buffer, row.size), row.result);
    EXPECT_EQ(std::string(buffer), row.text);
  }
}

TEST(FormatValueTest, Formats) {
  // The size includes the terminator: with size 4, 123 fits and returns 3, but 1234 gives three
  // stars and -3. The stars fill size - 1 places up to 15, so size 32 gives -15 and size 8 gives
  // -7. A fixed form that is too long is first tried in the general form, as 123456.789 in 12
  // bytes shows by giving "123457".
  const Row rows[] = {
      {"quarter", 0.25, 0, 32, "0.25", 4},
      {"exponent trimmed", 1.5e7, 0, 32, "1.5E+7", 6},
      {"small", 1e-10, 0, 32, "1E-10", 5},
      {"three-digit exponent", 1e100, 0, 32, "1E+100", 6},
      {"six significant digits", 1234567, 0, 32, "1.23457E+6", 10},
      {"negative", -2, 0, 32, "-2", 2},
      {"fixed 2", 3.14159, 3, 32, "3.14", 4},
      {"fixed 0", 2.5, 1, 32, "2", 1},
      {"exponent 1", 12345, 11, 32, "1.2E+4", 6},
      {"padded width 4", 7, 21, 32, "0007", 4},
      {"day as hours", 0.5, 26, 32, "12", 2},
      {"day as minutes, 1 decimal", 0.5, 30, 32, "720.0", 5},
      {"elapsed hours and minutes", 1.5, 35, 32, "36:00", 5},
      {"elapsed with seconds", 1.0 / 24 + 61.0 / 86400, 36, 32, "01:01:01", 8},
      {"elapsed with milliseconds", 1.5 / 86400, 39, 32, "00:00:01.500", 12},
      {"elapsed minutes first, tenths", 90.25 / 86400, 41, 32, "01:30.2", 7},
      {"elapsed minutes first", 90.0 / 86400, 40, 32, "01:30", 5},
      {"elapsed negative", -1, 36, 32, "***************", -15},
      {"elapsed too large", 3e9, 35, 8, "*******", -7},
      {"code 74 is general", 0.25, 74, 32, "0.25", 4},
      {"too long gives stars", 123456, 0, 4, "***", -3},
      {"exactly the size does not fit", 1234, 0, 4, "***", -3},
      {"fits with its terminator", 123, 0, 4, "123", 3},
      {"fixed falls back to general", 123456.789, 9, 12, "123457", 6},
      {"at most 15 stars", 1e100, 12, 3, "**", -2},
  };
  ExpectRows(rows);
}

// 2024-03-15 12:34:56.7 as days since 1 January 1900 (31 cycles of 1461 days
// to 2024, then 74 days).
constexpr double kMoment = 45365 + 45296.7 / 86400;

TEST(FormatValueTest, CalendarAndHexadecimalFormats) {
  // Day 0 is 1 January 1900, and a cycle of 1461 days starts with its leap year. Day 59 is
  // therefore 29 February 1900, which the Gregorian calendar lacks, and day 1460 ends 1903. The
  // value 1 - 1e-9 lies about 86 microseconds before midnight, close enough to be shown as the
  // next day. In the hexadecimal rows the code sets the least number of digits: 58 pads 26 (0x1A)
  // to three, giving 0x01A. Larger values keep their low 32 bits, so 8589934591, which is 2^33 -
  // 1, shows as 0xFFFFFFFF.
  const Row rows[] = {
      {"time of day", kMoment, 44, 32, "12:34", 5},
      {"time of day with seconds", kMoment, 45, 32, "12:34:56", 8},
      {"month/day and time", kMoment, 46, 32, "03/15 12:34", 11},
      {"day/month and time", kMoment, 47, 32, "15/03 12:34", 11},
      {"month/day and time with seconds", kMoment, 48, 32, "03/15 12:34:56", 14},
      {"day/month and time with seconds", kMoment, 49, 32, "15/03 12:34:56", 14},
      {"month/day/year", kMoment, 50, 32, "03/15/24", 8},
      {"day/month/year", kMoment, 51, 32, "15/03/24", 8},
      {"month/day/year and time", kMoment, 52, 32, "03/15/24 12:34", 14},
      {"day/month/year and time", kMoment, 53, 32, "15/03/24 12:34", 14},
      {"month/day/year and time with seconds", kMoment, 54, 32, "03/15/24 12:34:56", 17},
      {"day/month/year and time with seconds", kMoment, 55, 32, "15/03/24 12:34:56", 17},
      {"hexadecimal, 1 digit", 255, 56, 32, "0xFF", 4},
      {"hexadecimal, 2 digits", 10, 57, 32, "0x0A", 4},
      {"hexadecimal, 8 digits", 255, 63, 32, "0x000000FF", 10},
      {"hexadecimal, the low 32 bits", 8589934591.0, 63, 32, "0xFFFFFFFF", 10},
      {"hexadecimal, negative", -1, 56, 32, "0xFFFFFFFF", 10},
      {"hexadecimal, fraction dropped", 26.9, 58, 32, "0x01A", 5},
      {"hexadecimal out of range", 1e300, 60, 32, "***************", -15},
      {"month/day/4-digit year", kMoment, 64, 32, "03/15/2024", 10},
      {"day/month/4-digit year", kMoment, 65, 32, "15/03/2024", 10},
      {"month/day/4-digit year and time", kMoment, 66, 32, "03/15/2024 12:34", 16},
      {"day/month/4-digit year and time", kMoment, 67, 32, "15/03/2024 12:34", 16},
      {"month/day/4-digit year, time with seconds", kMoment, 68, 32, "03/15/2024 12:34:56", 19},
      {"day/month/4-digit year, time with seconds", kMoment, 69, 32, "15/03/2024 12:34:56", 19},
      {"year-month-day", kMoment, 70, 32, "2024-03-15", 10},
      {"year-month-day and time", kMoment, 71, 32, "2024-03-15 12:34", 16},
      {"year-month-day and time with seconds", kMoment, 72, 32, "2024-03-15 12:34:56", 19},
      {"time of day with tenths", kMoment, 73, 32, "12:34:56.7", 10},
      {"day 0", 0, 70, 32, "1900-01-01", 10},
      {"1900 is the leap year of its cycle", 59, 64, 32, "02/29/1900", 10},
      {"a year after the leap year", 366, 70, 32, "1901-01-01", 10},
      {"the last day of a cycle", 1460, 70, 32, "1903-12-31", 10},
      {"1e-8 days carry a day's last instant", 1 - 1e-9, 72, 32, "1900-01-02 00:00:00", 19},
      {"negative day count", -1, 70, 32, "***************", -15},
      {"date too long for the buffer", kMoment, 70, 8, "*******", -7},
  };
  ExpectRows(rows);
}

TEST(FormatValueTest, StarsStopAtFifteen) {
  // Size 12 leaves room for 11 stars and the terminator, and size 2 leaves room for one star.
  char buffer[64];
  // Exponent form of a long mantissa that no 20-byte buffer holds.
  EXPECT_EQ(FormatValue(1.0 / 3.0, 18, buffer, 12), -11);
  EXPECT_EQ(std::string(buffer), "***********");
  EXPECT_EQ(FormatValue(1.0 / 3.0, 18, buffer, 2), -1);
  // With no room at all, or no buffer, the result is 0 rather than a negative count, so 0 means
  // that no text was produced.
  EXPECT_EQ(FormatValue(1.0 / 3.0, 7, buffer, 0), 0);
  EXPECT_EQ(FormatValue(1.0 / 3.0, 7, nullptr, 10), 0);
}

}  // namespace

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

TEST(FormatValueTest, Formats) {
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
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char buffer[64];
    EXPECT_EQ(FormatValue(row.value, row.code, buffer, row.size), row.result);
    EXPECT_EQ(std::string(buffer), row.text);
  }
}

TEST(FormatValueTest, StarsStopAtFifteen) {
  char buffer[64];
  // Exponent form of a long mantissa that no 20-byte buffer holds.
  EXPECT_EQ(FormatValue(1.0 / 3.0, 18, buffer, 12), -11);
  EXPECT_EQ(std::string(buffer), "***********");
  EXPECT_EQ(FormatValue(1.0 / 3.0, 18, buffer, 2), -1);
  EXPECT_EQ(FormatValue(1.0 / 3.0, 7, buffer, 0), 0);
  EXPECT_EQ(FormatValue(1.0 / 3.0, 7, nullptr, 10), 0);
}

}  // namespace

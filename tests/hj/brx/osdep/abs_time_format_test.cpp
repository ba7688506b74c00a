/*
 * Checks how a time value becomes text, and the helpers that supply the user's formats, the
 * decimal separator, the time zone and the fraction digits. Tests on the fixture start from a
 * fixed US Eastern zone and an empty registry, so the default formats are known, and a test that
 * needs other settings rewrites the registry midway. The conversion of locale pictures to strftime
 * formats needs neither, so it is tested without the fixture.
 */
#include "hj/brx/osdep/abs_time_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/locale_format.h"
#include "support/registry_fixture.h"
#include "support/wide_paths.h"
#include "hj/brx/osdep/system_time.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;
using hj::support::Wide;

constexpr int64_t kUnixEpoch = 2082844800;  // 1970-01-01 in seconds since 1904
constexpr int64_t kMarch7 = 1709845509;     // 2024-03-07 21:05:09 UTC, a Thursday
constexpr int64_t kJuly4 = 1720108800;      // 2024-07-04 16:00:00 UTC
constexpr int64_t kMarch5 = 1709672709;     // 2024-03-05 21:05:09 UTC
// Start of 1601 and start of the year 10000, both in UTC. The first second of 1601 and the last
// one before 10000 must render; times a day outside them must be refused.
constexpr int64_t kYear1601 = -11644473600;
constexpr int64_t kYear10000 = 253402300800;

AbsTime FromUnix(int64_t seconds, double fraction = 0.0) {
  // The fraction is added, so it counts forward even before 1970: FromUnix(-1, 0.75) lies a
  // quarter of a second before the Unix epoch, at 23:59:59.750.
  return AbsTime(0, seconds + kUnixEpoch) + AbsTime::FromDouble(fraction);
}

// Local time is US Eastern (with its daylight saving rules, no zone files
// needed), and the registry is empty unless a test writes one.
class AbsTimeFormatTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Daylight saving runs from the second Sunday in March to the first in November. March 7, 2024
    // is therefore still at UTC-5 (21:05:09 becomes 16:05:09), while July 4 is at UTC-4 (16:00
    // becomes 12:00).
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    // Makes the C library read the new TZ; localtime_r, for one, is not required to do so by
    // itself.
    tzset();
  }
  void SetUp() override { UseRegistry(""); }
  void TearDown() override { hj::support::UseNoRegistry(); }

  void UseRegistry(const std::string& text) { registry_.Write(text); }

 private:
  // Must stay above registry_, which is built from it: members are constructed in declaration
  // order and destroyed in reverse.
  ScratchDirectory scratch_;
  hj::support::RegistryFixture registry_{scratch_};
};

// Arguments of one AbsTimeToString call and its result. A null format stands for the user's own
// and an empty one drops that part. Zone 0 is UTC and 1 is local time.
struct FormatRow {
  const char* name;
  AbsTime value;
  const wchar_t* dateFormat;
  const wchar_t* timeFormat;
  uint32_t digits;
  int zone;
  bool timeFirst;
  const wchar_t* suffix;
  const wchar_t* expected;
};

TEST_F(AbsTimeFormatTest, RendersThePartsAsAsked) {
  // Rounding depends on digits and zone. With three digits, 9.9996 s rounds to 10.000 and carries
  // into the seconds. With no digits, 9.75 s shows as 10 in local time but as 9 in UTC. A suffix
  // belongs to the time, so the date-only row loses both its suffix and its fraction.
  const FormatRow rows[] = {
      {"user formats, local", FromUnix(kMarch7), nullptr, nullptr, 0, 1, false, nullptr,
       L"3/7/2024 4:05:09 PM"},
      {"three digits", FromUnix(kMarch7, 0.25), nullptr, nullptr, 3, 1, false, nullptr,
       L"3/7/2024 4:05:09.250 PM"},
      {"fraction carries into the next second", FromUnix(kMarch7, 0.9996), nullptr, nullptr, 3, 1,
       false, nullptr, L"3/7/2024 4:05:10.000 PM"},
      {"local rounds to the nearest second", FromUnix(kMarch7, 0.75), nullptr, nullptr, 0, 1, false,
       nullptr, L"3/7/2024 4:05:10 PM"},
      {"daylight saving time", FromUnix(kJuly4), nullptr, nullptr, 0, 1, false, nullptr,
       L"7/4/2024 12:00:00 PM"},
      {"any other zone mode is local", FromUnix(kJuly4), nullptr, nullptr, 0, 7, false, nullptr,
       L"7/4/2024 12:00:00 PM"},
      {"utc", FromUnix(kMarch7), nullptr, nullptr, 0, 0, false, nullptr, L"3/7/2024 9:05:09 PM"},
      {"utc keeps the second below", FromUnix(kMarch7, 0.75), nullptr, nullptr, 0, 0, false,
       nullptr, L"3/7/2024 9:05:09 PM"},
      {"explicit formats", FromUnix(kMarch7), L"%d/%m/%Y", L"%H:%M:%S", 0, 1, false, nullptr,
       L"07/03/2024 16:05:09"},
      {"no leading zeros", FromUnix(kMarch5), L"%#d/%#m/%Y", L"%#H:%#M:%#S", 0, 0, false, nullptr,
       L"5/3/2024 21:5:9"},
      {"time first", FromUnix(kMarch7), nullptr, nullptr, 0, 1, true, nullptr,
       L"4:05:09 PM 3/7/2024"},
      {"suffix after the time", FromUnix(kMarch7, 0.25), nullptr, nullptr, 3, 1, false, L"EST",
       L"3/7/2024 4:05:09.250 PM EST"},
      {"date only", FromUnix(kMarch7, 0.25), nullptr, L"", 3, 1, false, L"EST", L"3/7/2024"},
      {"time only", FromUnix(kMarch7), L"", nullptr, 0, 1, false, nullptr, L"4:05:09 PM"},
      {"names in English", FromUnix(kMarch7), L"%A %B %a %b", L"", 0, 1, false, nullptr,
       L"Thursday March Thu Mar"},
      {"percent stays literal", FromUnix(kMarch7), L"100%%", L"", 0, 1, false, nullptr, L"100%"},
      {"digits after %#S", FromUnix(kMarch7, 0.5), L"", L"%#S", 2, 0, false, nullptr, L"9.50"},
      {"before 1970 in utc", FromUnix(-1, 0.75), nullptr, nullptr, 3, 0, false, nullptr,
       L"12/31/1969 11:59:59.750 PM"},
      {"before 1970 keeps the second the fraction belongs to", FromUnix(-1, 0.75), nullptr, nullptr,
       3, 1, false, nullptr, L"12/31/1969 6:59:59.750 PM"},
      {"first day of 1601", FromUnix(kYear1601), nullptr, nullptr, 0, 0, false, nullptr,
       L"1/1/1601 12:00:00 AM"},
      {"last second of 9999", FromUnix(kYear10000 - 1), L"%Y-%m-%d", L"%H:%M:%S", 0, 0, false,
       nullptr, L"9999-12-31 23:59:59"},
  };
  for (const FormatRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Wide(AbsTimeToString(row.value, row.dateFormat, row.timeFormat, row.digits, row.zone,
                                   row.timeFirst, row.suffix)),
              std::wstring(row.expected));
  }
}

TEST_F(AbsTimeFormatTest, RefusesWhatItCannotShow) {
  // The smallest value yields empty text, whereas the largest one, below, throws.
  EXPECT_EQ(Wide(AbsTimeToString(AbsTimeMin, nullptr, nullptr, 3)), L"");
  EXPECT_THROW(AbsTimeToString(FromUnix(kMarch7), nullptr, nullptr, 4), exception::InvalidArgument);
  for (const int zone : {0, 1, 2}) {
    SCOPED_TRACE(zone);
    // A whole day past the limit, because local time lags UTC here: 10000-01-01 00:00 UTC would
    // still be 9999-12-31 19:00 in local time.
    EXPECT_THROW(AbsTimeToString(FromUnix(kYear10000 + 86400), nullptr, nullptr, 0, zone),
                 exception::OutOfRange);
    EXPECT_THROW(AbsTimeToString(FromUnix(kYear1601 - 86400), nullptr, nullptr, 0, zone),
                 exception::OutOfRange);
    EXPECT_THROW(AbsTimeToString(AbsTimeMax, nullptr, nullptr, 0, zone), exception::OutOfRange);
  }
}

TEST_F(AbsTimeFormatTest, CurrentOffsetModeShiftsUtcByTodaysOffset) {
  const AbsTime value = FromUnix(kJuly4);
  // The offset is in minutes and negative west of Greenwich, so it is added. Mode 2 uses the
  // offset in force today, not on the value's date: run in winter, this July value shows 11:00 AM
  // instead of 12:00 PM. Deriving the expectation from GetTimeZone keeps the test valid in both
  // seasons.
  const AbsTime shifted = value + AbsTime(GetTimeZone(false).offset * 60);
  EXPECT_EQ(Wide(AbsTimeToString(value, nullptr, nullptr, 0, 2)),
            Wide(AbsTimeToString(shifted, nullptr, nullptr, 0, 0)));
}

TEST_F(AbsTimeFormatTest, UserSettingsComeFromTheRegistry) {
  EXPECT_EQ(Wide(GetSystemDateFormat()), L"%#m/%#d/%Y");
  EXPECT_EQ(Wide(GetSystemTimeFormat()), L"%#I:%M:%S %p");
  EXPECT_EQ(Wide(GetDecimalSeparator()), L".");
  UseRegistry(
      "[HKEY_CURRENT_USER\\Control Panel\\International]\n"
      "sShortDate = sz:dd.MM.yyyy\n"
      "sTimeFormat = sz:HH:mm:ss\n"
      "sDecimal = sz:,\n");
  EXPECT_EQ(Wide(AbsTimeToString(FromUnix(kMarch7, 0.25), nullptr, nullptr, 3)),
            L"07.03.2024 16:05:09,250");
  UseRegistry("[HKEY_CURRENT_USER\\Control Panel\\International]\nsDecimal = sz:%\n");
  // Both formats are passed in, so only the separator comes from the registry. A percent sign
  // placed unescaped in a strftime format would start a conversion; it has to come out as plain
  // text.
  EXPECT_EQ(Wide(AbsTimeToString(FromUnix(kMarch7, 0.25), L"", L"%S", 3, 0)), L"09%250");
}

TEST_F(AbsTimeFormatTest, ExpandFractionalSecondsFollowsEverySecondsConversion) {
  WString format(L"%S %#S %%S %M");
  AbsTime value = FromUnix(kMarch7, 0.125);
  ExpandFractionalSeconds(format, value, 3);
  // In %%S the first two characters are an escaped percent sign, so the S is plain text and gets
  // no digits.
  EXPECT_EQ(Wide(format), L"%S.125 %#S.125 %%S %M");
  EXPECT_EQ(value, FromUnix(kMarch7, 0.125));
  format = L"%S";
  value = FromUnix(kMarch7, 0.96);
  ExpandFractionalSeconds(format, value, 1);
  EXPECT_EQ(Wide(format), L"%S.0");
  // 0.96 rounds to 1.0 at one digit, so the text gets .0 and the value moves up one second. Its
  // fraction stays 0.96; rounding the value again afterwards would count the carry twice.
  EXPECT_EQ(value, FromUnix(kMarch7 + 1, 0.96));
}

TEST_F(AbsTimeFormatTest, TimeZoneOfTheEnvironment) {
  const TimeZone zone = GetTimeZone(true);
  // -300 in winter and -240 in summer, depending on the day the test runs.
  EXPECT_TRUE(zone.offset == -300 || zone.offset == -240) << zone.offset;
  EXPECT_EQ(Wide(zone.name), L"EST");  // the standard name, also in summer
  EXPECT_TRUE(GetTimeZone(false).name.IsEmpty());
}

struct PictureRow {
  const wchar_t* picture;
  const wchar_t* format;
};

TEST(ConvertLocaleFormatTest, PicturesBecomeStrftimeFormats) {
  // The length of a run picks the conversion: d, dd, ddd and dddd give %#d, %d, %a and %A. Quotes
  // only switch literal text on and off, so a doubled quote leaves nothing behind, and a literal
  // percent sign is doubled for strftime.
  const PictureRow rows[] = {
      {L"dd/MM/yyyy", L"%d/%m/%Y"},
      {L"h:mm:ss tt", L"%#I:%M:%S %p"},
      {L"'Uhr' HH", L"Uhr %H"},
      {L"M/d/yyyy", L"%#m/%#d/%Y"},
      {L"dddd, MMMM d", L"%A, %B %#d"},
      {L"ddd MMM yy H:m:s t", L"%a %b %y %#H:%#M:%#S %p"},
      {L"y", L"%#y"},
      {L"yyy.ddddd.hhh.MMMMM.ttt", L"...."},  // runs longer than listed give nothing
      {L"gg yyyy", L" %Y"},
      {L"HH 'o''clock'", L"%H oclock"},
      {L"HH 'open", L"%H open"},  // a picture ending inside quotes ends there
      {L"50%", L"50%%"},
      {L"", L""},
  };
  for (const PictureRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "picture " << NString(WString(row.picture)).c_str());
    EXPECT_EQ(Wide(ConvertLocaleFormat(WString(row.picture))), std::wstring(row.format));
  }
}

}  // namespace
}  // namespace hj::brx::osdep

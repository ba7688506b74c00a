/*
 * Checks that %NAME% references are replaced by environment values when the variable is set and
 * otherwise stay as written.
 */
#include "hj/brx/osdep/environment_strings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace hj::brx::osdep {
namespace {

struct ExpandRow {
  const char* name;
  const char* text;
  const char* expected;
};

// A variable set to empty text still counts as set and vanishes. After an unset name the scan
// resumes behind its closing percent sign, so the reference that follows is still found.
const ExpandRow kRows[] = {
    {"no reference", "/opt/engines", "/opt/engines"},
    {"one reference", "%HJ_TEST_PF%/Veltrane", "/srv/pf/Veltrane"},
    {"two references", "%HJ_TEST_PF%:%HJ_TEST_EMPTY%:%HJ_TEST_PF%", "/srv/pf::/srv/pf"},
    {"names are case-sensitive here", "%hj_test_pf%", "%hj_test_pf%"},
    {"an unset name stays", "%HJ_TEST_UNSET%/x", "%HJ_TEST_UNSET%/x"},
    {"an unset name then a set one", "%HJ_TEST_UNSET%%HJ_TEST_PF%", "%HJ_TEST_UNSET%/srv/pf"},
    {"a lone percent stays", "100% done", "100% done"},
    {"an empty name stays", "a%%b", "a%%b"},
    {"an unclosed reference stays", "x%HJ_TEST_PF", "x%HJ_TEST_PF"},
};

TEST(EnvironmentStringsTest, ReplacesSetReferencesOnly) {
  // The last argument overwrites values inherited from the calling environment.
  setenv("HJ_TEST_PF", "/srv/pf", 1);
  setenv("HJ_TEST_EMPTY", "", 1);
  unsetenv("HJ_TEST_UNSET");
  for (const ExpandRow& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(ExpandEnvironmentStrings(NString(row.text)).c_str(), row.expected);
  }
}

}  // namespace
}  // namespace hj::brx::osdep

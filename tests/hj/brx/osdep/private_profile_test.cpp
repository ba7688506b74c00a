/*
 * Checks an INI lookup modelled on the Windows call of that name: it finds the section, then the
 * key, copies the value or the default into the caller's buffer and returns the length without the
 * terminator. One text full of awkward spellings serves a table of lookups. A second test covers
 * unreadable files, a null section and a zero-size buffer.
 */
#include "hj/brx/osdep/private_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_directory.h"

namespace hj::brx::osdep {
namespace {

// The krrt section comes twice, and its first occurrence holds the dllpath key twice; the first
// match wins at both levels.
const char kHostIni[] =
    "; the host program's settings\n"
    "[Korlan]\n"
    "DLLPath = /from/korlan\n"
    "\n"
    "  [ krrt ]  \r\n"
    "  dllpath   =   /opt/engines/8.6   \r\n"
    "DLLPath = /second/key\n"
    "Quoted = \"  spaced out  \"\n"
    "Single = 'x'\n"
    "Unbalanced = \"x\n"
    "Escaped = C:\\n\\t\n"
    "Empty =\n"
    "; Commented = yes\n"
    "NoEquals\n"
    "[KRQXRT]\n"
    "DLLPath=/qx\n"
    "[KRRT]\n"
    "Later = from the second section of that name\n";

struct ProfileRow {
  const char* name;
  const char* section;
  const char* key;
  const char* defaultValue;
  // The buffer size passed to the call, terminator included: 5 leaves room for the four characters
  // of "/opt".
  uint32_t size;
  const char* expected;
};

// A default loses its trailing blanks, and it is not used for a key that exists with an empty
// value.
const ProfileRow kRows[] = {
    {"names ignore case and blanks", "KRRT", "DLLPath", "", 260, "/opt/engines/8.6"},
    {"the section matters", "Korlan", "DLLPath", "", 260, "/from/korlan"},
    {"another section", "KRQXRT", "dllpath", "", 260, "/qx"},
    {"one pair of quotes goes", "KRRT", "Quoted", "", 260, "  spaced out  "},
    {"single quotes too", "KRRT", "Single", "", 260, "x"},
    {"an unbalanced quote stays", "KRRT", "Unbalanced", "", 260, "\"x"},
    {"backslashes are not escapes", "KRRT", "Escaped", "", 260, "C:\\n\\t"},
    {"an empty value is found empty", "KRRT", "Empty", "dflt", 260, ""},
    {"a comment is no key", "KRRT", "; Commented", "dflt", 260, "dflt"},
    {"a missing key gives the default", "KRRT", "Missing", "dflt  ", 260, "dflt"},
    {"a missing section gives the default", "Nowhere", "DLLPath", "dflt", 260, "dflt"},
    {"only the first section of a name counts", "KRRT", "Later", "dflt", 260, "dflt"},
    {"a null default is empty", "KRRT", "Missing", nullptr, 260, ""},
    {"the value is cut to the buffer", "KRRT", "DLLPath", "", 5, "/opt"},
    {"a buffer of one holds the terminator", "KRRT", "DLLPath", "", 1, ""},
};

TEST(PrivateProfileTest, LooksUpOneKeyAsWindowsDoes) {
  hj::support::ScratchDirectory scratch;
  scratch.WriteFile("host.ini", kHostIni);
  const std::string file = scratch.Path("host.ini");
  for (const ProfileRow& row : kRows) {
    SCOPED_TRACE(row.name);
    // Prefilled so that a call that writes nothing is noticed, even where an empty string is
    // expected.
    char buffer[260] = "unchanged";
    const uint32_t copied = GetPrivateProfileStringA(row.section, row.key, row.defaultValue, buffer,
                                                     row.size, file.c_str());
    EXPECT_STREQ(buffer, row.expected);
    EXPECT_EQ(copied, std::string(row.expected).size());
  }
}

TEST(PrivateProfileTest, AFileThatCannotBeReadGivesTheDefault) {
  hj::support::ScratchDirectory scratch;
  char buffer[16] = "unchanged";
  EXPECT_EQ(GetPrivateProfileStringA("KRRT", "DLLPath", "none", buffer, sizeof buffer,
                                     scratch.Path("missing.ini").c_str()),
            4u);
  EXPECT_STREQ(buffer, "none");
  // This path is the directory itself, which exists but cannot be read as a file.
  EXPECT_EQ(GetPrivateProfileStringA("KRRT", "DLLPath", "none", buffer, sizeof buffer,
                                     scratch.Path().c_str()),
            4u);
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, "DLLPath", "none", buffer, sizeof buffer, "x.ini"),
            4u);
  // A size of 0 leaves no room even for the terminator, so nothing counts as copied.
  EXPECT_EQ(GetPrivateProfileStringA("KRRT", "DLLPath", "none", buffer, 0, "x.ini"), 0u);
}

}  // namespace
}  // namespace hj::brx::osdep

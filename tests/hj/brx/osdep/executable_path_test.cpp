/*
 * Checks the path, directory and base name reported for the executable, first against the kernel's
 * view of the running process and then for made-up paths set through a test override. The override
 * outlives the call that sets it, so the table test has to drop it before it ends.
 */
#include "hj/brx/osdep/executable_path.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

#include "support/wide_paths.h"

namespace hj::brx::osdep {
namespace {

using hj::support::Wide;

TEST(ExecutablePathTest, TheRunningProgram) {
  char resolved[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", resolved), nullptr);
  const std::wstring full = Wide(WString(resolved));
  EXPECT_EQ(Wide(_GetExeFullPath()), full);
  // The + 1 keeps the trailing separator: for /a/b/prog, rfind gives 4 and the first five
  // characters, /a/b/, remain.
  EXPECT_EQ(Wide(GetExeDirectory()), full.substr(0, full.rfind(L'/') + 1));
  // Ties the test to the name its binary is built under; renaming the target breaks it.
  EXPECT_EQ(Wide(GetExeBaseName()), L"brx_osdep_executable_path_test");
}

TEST(ExecutablePathTest, DirectoryAndBaseNameTable) {
  struct Row {
    const char* name;
    const wchar_t* executable;
    const wchar_t* directory;
    const wchar_t* baseName;
  };
  const Row rows[] = {
      {"no extension", L"/p/hjwebserver", L"/p/", L"hjwebserver"},
      {"cut at the last dot", L"/p/server.x", L"/p/", L"server"},
      {"several dots", L"/p/server.x.exe", L"/p/", L"server.x"},
      {"leading dot only", L"/p/.hidden", L"/p/", L""},
      {"in the root", L"/server", L"/", L"server"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetExeFullPathForTest(WString(row.executable));
    EXPECT_EQ(Wide(_GetExeFullPath()), row.executable);
    EXPECT_EQ(Wide(GetExeDirectory()), row.directory);
    EXPECT_EQ(Wide(GetExeBaseName()), row.baseName);
  }
  // A default-constructed path drops the override, so the real program's name comes back;
  // otherwise /server would leak into a test that runs later in this process.
  SetExeFullPathForTest(WString());
  EXPECT_EQ(Wide(GetExeBaseName()), L"brx_osdep_executable_path_test");
}

}  // namespace
}  // namespace hj::brx::osdep

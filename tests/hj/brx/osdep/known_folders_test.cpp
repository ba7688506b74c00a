/*
 * Checks where the product's data and shared folders are looked up: in the registry when it has a
 * usable value, else under built-in machine folders. Each table row selects a registry file, asks
 * for one folder through Lookup and compares the path.
 */
#include "hj/brx/osdep/known_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "support/registry_fixture.h"
#include "support/wide_paths.h"

namespace hj::brx::osdep {
namespace {

using hj::support::Wide;

enum class Folder { kPubAppData, kShared64, kShared32 };

struct FolderRow {
  const char* name;
  const char* registryFile;  // in the fixtures' registry folder
  Folder folder;
  const wchar_t* expected;
};

// A value of the wrong type, a missing file and a malformed one all lead to the defaults, not to
// an error. The absent.ini rows rely on no file of that name in the fixtures.
const FolderRow kFolderRows[] = {
    {"public data from HJPUBAPPDATADIR", "known_folders.ini", Folder::kPubAppData,
     L"/srv/fixture/public"},
    {"shared from HJDIR64 joined with Shared", "known_folders.ini", Folder::kShared64,
     L"/srv/fixture/veltrane/Shared"},
    {"32-bit shared from HJSHAREDDIR in the 32-bit view", "known_folders.ini", Folder::kShared32,
     L"/srv/fixture/shared32"},
    {"HJSHAREDDIR64 wins over HJDIR64", "known_folders_overrides.ini", Folder::kShared64,
     L"/srv/fixture/shared64"},
    {"a dword HJPUBAPPDATADIR counts as missing", "known_folders_overrides.ini",
     Folder::kPubAppData, L"/var/lib/Veltrane"},
    {"32-bit view without values", "known_folders_overrides.ini", Folder::kShared32,
     L"/opt/Veltrane/Shared"},
    {"no registry file: common application data", "absent.ini", Folder::kPubAppData,
     L"/var/lib/Veltrane"},
    {"no registry file: program files", "absent.ini", Folder::kShared64, L"/opt/Veltrane/Shared"},
    {"malformed registry file: the defaults", "malformed.ini", Folder::kPubAppData,
     L"/var/lib/Veltrane"},
};

WString Lookup(Folder folder) {
  switch (folder) {
    case Folder::kPubAppData: return GetHJPubAppDataDir();
    case Folder::kShared64: return GetHJSharedDir64();
    // The argument true asks for the 32-bit view, whose values are separate from the 64-bit ones.
    case Folder::kShared32: return GetHJSharedDir(true);
  }
  return WString();
}

TEST(SpecialFoldersTest, FromTheRegistryElseTheDefaults) {
  for (const FolderRow& row : kFolderRows) {
    SCOPED_TRACE(row.name);
    // Rows ask for the same folder under different files, so a result remembered from an earlier
    // lookup would fail here.
    hj::support::UseRegistryFile(std::string(HJ_FIXTURES_DIR "/registry/") + row.registryFile);
    EXPECT_EQ(Wide(Lookup(row.folder)), row.expected);
  }
}

TEST(SpecialFoldersTest, MachineFolders) {
  EXPECT_EQ(Wide(GetCommonAppDataFolder()), L"/var/lib");
  EXPECT_EQ(Wide(GetProgramFilesFolder()), L"/opt");
}

}  // namespace
}  // namespace hj::brx::osdep

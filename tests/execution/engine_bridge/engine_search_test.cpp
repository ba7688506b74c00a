// The engine search: every step of its order, the first hit winning, the
// misses that fall through to the next step, and no engine at all.
#include "execution/engine_bridge/engine_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_environment.h"

namespace tarvel {
namespace {

using testing::EngineEnvironment;

// The places a test can put an engine library for version 8.6.
constexpr const char* kIni = "ini";
constexpr const char* kIniQx = "ini-qx";
constexpr const char* kHost = "host";
constexpr const char* kRegistry = "registry/8.6";
constexpr const char* kRegistryQx = "registry-qx/8.6";
constexpr const char* kExpanded = "pf/custom/8.6";
constexpr const char* kProgramFiles = "pf/Veltrane/Shared/Korlan Run-Time/8.6";
constexpr const char* kProgramFilesDir = "pfdir/Veltrane/Shared/Korlan Run-Time/8.6";
constexpr const char* kFixed = "fixed/8.6";

// One search: the places offered to it and the folder that must win. Where several folders hold
// the library, the expected one shows which step comes earlier.
struct SearchRow {
  const char* name;
  int32_t kind;
  const char* version;
  const char* hostIni;       // fixture, or none
  const char* registry;      // fixture
  const char* programFiles;  // ProgramFiles below the scratch folder; "" unset
  // Each of these folders gets an empty file with the library's name before the search runs.
  std::vector<const char*> libraryIn;
  const char* expected;  // folder of the hit, or none
};

// The folders are listed in the order the search tries them, so the first one is the expected hit
// when all hold the library.
const std::vector<const char*> kEverywhere = {
    kIni, kHost, kRegistry, kProgramFiles, kProgramFilesDir, kFixed};

// Read downwards, the first rows take away the place that won before, so the next step has to
// answer. The expanded row also fills the plain ProgramFiles folder, which would win if the
// registry text were used unexpanded. For "../x" the library lies in x, just where "fixed/../x"
// would lead, so a miss means the version was refused and not merely absent. The backslash row
// likewise creates a folder with exactly that name.
const SearchRow kSearchRows[] = {
    {"the host's INI file comes first", 0, "8.6", "host_ini/dll_path.ini",
     "registry/search_steps.ini", "pf", kEverywhere, kIni},
    {"an INI folder without the library falls to the host's folder",
     0,
     "8.6",
     "host_ini/dll_path_without_dll.ini",
     "registry/search_steps.ini",
     "pf",
     {kHost, kRegistry},
     kHost},
    {"the host's folder without an INI file",
     0,
     "8.6",
     nullptr,
     "registry/search_steps.ini",
     "pf",
     {kHost, kRegistry},
     kHost},
    {"then the version's registry key",
     0,
     "8.6",
     "host_ini/dll_path_without_dll.ini",
     "registry/search_steps.ini",
     "pf",
     {kRegistry, kProgramFiles, kProgramFilesDir, kFixed},
     kRegistry},
    {"a registry folder with environment references is expanded",
     0,
     "8.6",
     nullptr,
     "registry/expand_path.ini",
     "pf",
     {kExpanded, kProgramFiles},
     kExpanded},
    {"a registry Path that is no text misses",
     0,
     "8.6",
     nullptr,
     "registry/wrong_type.ini",
     "pf",
     {kProgramFiles},
     kProgramFiles},
    {"then the ProgramFiles folder",
     0,
     "8.6",
     nullptr,
     "registry/search_steps.ini",
     "pf",
     {kProgramFiles, kProgramFilesDir, kFixed},
     kProgramFiles},
    {"ProgramFiles unset goes on to the registry's program-files folder",
     0,
     "8.6",
     nullptr,
     "registry/search_steps.ini",
     "",
     {kProgramFiles, kProgramFilesDir, kFixed},
     kProgramFilesDir},
    {"the fixed folder comes last", 0, "8.6", nullptr, "registry/empty.ini", "", {kFixed}, kFixed},
    {"another version's folders do not count",
     0,
     "8.0",
     "host_ini/dll_path_without_dll.ini",
     "registry/search_steps.ini",
     "pf",
     {kRegistry, kProgramFiles, kProgramFilesDir, kFixed},
     nullptr},
    {"no engine anywhere", 0, "8.6", nullptr, "registry/empty.ini", "pf", {}, nullptr},
    {"a version that climbs out of the folder finds nothing",
     0,
     "../x",
     nullptr,
     "registry/empty.ini",
     "",
     {"x", "fixed/other"},
     nullptr},
    {"a version with a backslash finds nothing",
     0,
     "8.6\\..",
     nullptr,
     "registry/search_steps.ini",
     "",
     {kRegistry, "fixed/8.6\\.."},
     nullptr},
    {"the second flavour has its own INI section",
     1,
     "8.6",
     "host_ini/dll_path.ini",
     "registry/search_steps.ini",
     "pf",
     {kIni, kIniQx, kRegistryQx},
     kIniQx},
    {"the second flavour has its own registry key",
     1,
     "8.6",
     nullptr,
     "registry/search_steps.ini",
     "pf",
     {kRegistry, kRegistryQx},
     kRegistryQx},
};

TEST(EngineSearch, FollowsItsOrderAndTheFirstHitWins) {
  for (const SearchRow& row : kSearchRows) {
    SCOPED_TRACE(row.name);
    // A new environment for each row keeps the folders and settings of one row from giving the
    // next one a hit.
    EngineEnvironment environment;
    if (row.hostIni) environment.UseHostIni(row.hostIni);
    environment.UseRegistry(row.registry);
    environment.SetProgramFiles(row.programFiles);
    // The file name follows the kind, so a row of kind 1 puts krqxrt.so even into the folders that
    // the other rows fill with krrt.so.
    const std::string library = row.kind == 0 ? "krrt.so" : "krqxrt.so";
    for (const char* folder : row.libraryIn) {
      environment.Scratch().MakeDirectory(folder);
      // The file is empty, yet it counts as a hit: the search looks for a file of that name and
      // does not open it as a library.
      environment.Scratch().WriteFile(std::string(folder) + "/" + library, "");
    }
    hj::brx::NString found;
    const bool hit = FindDllPath(row.kind, row.version, &found);
    // This stops the test at the first row that differs, since found means nothing when the search
    // and the row disagree.
    ASSERT_EQ(hit, row.expected != nullptr);
    if (hit) {
      EXPECT_EQ(std::string(found.c_str()), environment.Path(row.expected) + "/" + library);
    }
  }
}

TEST(EngineSearch, AFolderNamedLikeTheLibraryIsNoHit) {
  EngineEnvironment environment;
  // The host's folder is tried before the fixed one, so a check for mere existence would stop at
  // this folder. Only a plain file may count, and the search has to go on to the fixed folder.
  environment.Scratch().MakeDirectory("host/krrt.so");
  environment.Scratch().MakeDirectory(kFixed);
  environment.Scratch().WriteFile(std::string(kFixed) + "/krrt.so", "");
  hj::brx::NString found;
  ASSERT_TRUE(FindDllPath(0, "8.6", &found));
  EXPECT_EQ(std::string(found.c_str()), environment.Path(kFixed) + "/krrt.so");
}

TEST(EngineSearch, AFolderTooLongForThePathBufferMisses) {
  EngineEnvironment environment;
  // "host/" and 250 letters make 255 characters, and "/krrt.so" brings them to 263 before the
  // scratch folder's own path is added. The single name of 250 letters is still short enough for
  // the file system to create.
  const std::string deep = "host/" + std::string(250, 'd');
  environment.Scratch().MakeDirectory(deep);
  environment.Scratch().WriteFile(deep + "/krrt.so", "");
  // The INI file names a folder that really holds the library, so nothing but the length can
  // explain the miss. The hit must then come from the fixed folder.
  environment.Scratch().WriteFile("host/hjhost.ini",
                                  "[KRRT]\nDLLPath=" + environment.Path(deep) + "\n");
  environment.Scratch().MakeDirectory(kFixed);
  environment.Scratch().WriteFile(std::string(kFixed) + "/krrt.so", "");
  hj::brx::NString found;
  ASSERT_TRUE(FindDllPath(0, "8.6", &found));
  EXPECT_EQ(std::string(found.c_str()), environment.Path(kFixed) + "/krrt.so");
}

TEST(EngineSearch, NoEngineFoundLoadsNothing) {
  EngineEnvironment environment;
  environment.UseRegistry("registry/empty.ini");
  hj::brx::osdep::SharedLibrary module;
  EXPECT_EQ(FindRunTimeEngine(0, "8.6", &module), kErrorDllNotFound);
  EXPECT_FALSE(module.IsLoaded());
  // Kind 2 gives the same error here, and the module object from the failed first call can be
  // passed in again.
  EXPECT_EQ(FindRunTimeEngine(2, "8.6", &module), kErrorDllNotFound);
}

TEST(EngineSearch, AFoundEngineIsLoaded) {
  EngineEnvironment environment;
  const std::string copy = environment.CopyEngine(kRegistry);
  environment.UseRegistry("registry/search_steps.ini");
  hj::brx::osdep::SharedLibrary module;
  // A result of 0 means success, and the module object then owns the load.
  ASSERT_EQ(FindRunTimeEngine(0, "8.6", &module), 0u);
  ASSERT_TRUE(module.IsLoaded());
  EXPECT_NE(module.GetProcAddress("GetCInterfaceFunctionTable", true), nullptr);
  EXPECT_TRUE(testing::IsModuleLoaded(copy));
  // Unloading by hand, before the object goes out of scope, lets the next line check that no other
  // load of the copy remains.
  module.Unload();
  EXPECT_FALSE(testing::IsModuleLoaded(copy));
}

}  // namespace
}  // namespace tarvel

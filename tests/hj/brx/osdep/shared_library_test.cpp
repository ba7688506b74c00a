/*
 * Exercises SharedLibrary on a small test library from the build, and GetInterfaceCall, which
 * calls one of its exports and reports through a StatusChain. The tests cover the mapping of
 * Windows library names, required against optional exports, and how copies keep the library
 * mapped. The library counts its live objects, and the tests read that count to show that
 * interfaces are released.
 */
#include "hj/brx/osdep/shared_library.h"

#include <gtest/gtest.h>

#include <string>

#include "hj/brx/get_interface_call.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/status_codes.h"

namespace hj::brx::osdep {
namespace {

// The test library's path without an extension, from the build.
WString ExportsBase() { return WString(TEST_EXPORTS_BASE); }

std::wstring Std(const WString& text) { return std::wstring(text.c_str(), text.Length()); }

// The lookup is a required one, so a missing counter throws instead of giving a null pointer to
// call.
int LiveObjects(const SharedLibrary& library) {
  using Counter = int (*)();
  return reinterpret_cast<Counter>(library.GetProcAddress("LiveObjectsForTest", false))();
}

struct NameRow {
  const wchar_t* name;
  const wchar_t* decorated;
};

TEST(SharedLibraryTest, DecorateNameMapsWindowsNames) {
  // A .dll ending is replaced whatever its letter case, and a leaf without an extension gains .so.
  // Other endings stay, so a.dll.bak is left alone.
  const NameRow rows[] = {
      {L"tarvel", L"tarvel.so"},
      {L"tarvel.dll", L"tarvel.so"},
      {L"KRRT.DLL", L"KRRT.so"},
      {L"/opt/x/hjmorvpce.Dll", L"/opt/x/hjmorvpce.so"},
      {L"/opt/x.d/hjsarncor", L"/opt/x.d/hjsarncor.so"},  // a dot in a folder is no extension
      {L"krrt.so", L"krrt.so"},
      {L"/x/y.z", L"/x/y.z"},
      {L"a.dll.bak", L"a.dll.bak"},
      {L"/opt/x/", L"/opt/x/"},  // no leaf name
      {L"", L""},
  };
  for (const NameRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "name " << Std(WString(row.name)).c_str());
    EXPECT_EQ(Std(SharedLibrary::DecorateName(WString(row.name))), std::wstring(row.decorated));
  }
}

TEST(SharedLibraryTest, LoadsByTheSystemsNames) {
  for (const wchar_t* suffix : {L"", L".dll", L".DLL"}) {
    SCOPED_TRACE(::testing::Message() << "suffix " << Std(WString(suffix)).c_str());
    SharedLibrary library(ExportsBase() + suffix);
    EXPECT_TRUE(library.IsLoaded());
    // All three spellings end in one name, because GetName gives the decorated form.
    EXPECT_EQ(Std(library.GetName()), Std(ExportsBase() + L".so"));
  }
}

TEST(SharedLibraryTest, RequiredAndOptionalExports) {
  SharedLibrary library(ExportsBase());
  ASSERT_TRUE(library.IsLoaded());
  EXPECT_NE(library.GetProcAddress("GetInterface", false), nullptr);
  EXPECT_NE(library.GetProcAddress(WString(L"GetInterface"), true), nullptr);
  // The second argument marks the export as optional: true turns a missing one into null, false
  // into an exception.
  EXPECT_EQ(library.GetProcAddress("NoSuchExport", true), nullptr);
  try {
    library.GetProcAddress(WString(L"NoSuchExport"), false);
    ADD_FAILURE() << "a missing required export must throw";
  } catch (const WinError& error) {
    EXPECT_EQ(error.GetOSErrorCode(), 127u);
    EXPECT_NE(std::string(error.what()).find("NoSuchExport"), std::string::npos);
  }
}

TEST(SharedLibraryTest, LibraryNotLoaded) {
  // A failed load does not throw from the constructor; it surfaces in IsLoaded or at the first
  // required lookup.
  SharedLibrary missing(WString(L"/nonexistent/no_such_library"));
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(missing.GetProcAddress("GetInterface", true), nullptr);
  try {
    missing.GetProcAddress("GetInterface", false);
    ADD_FAILURE() << "an export of an unloaded library must throw";
  } catch (const WinError& error) {
    EXPECT_STREQ(error.what(), "library not loaded");
    EXPECT_EQ(error.GetOSErrorCode(), 9999u);
  }
  SharedLibrary empty;
  // Loading without a name leaves the object unloaded and does not throw.
  empty.Load();
  EXPECT_FALSE(empty.IsLoaded());
}

TEST(SharedLibraryTest, CopiesHoldTheirOwnReference) {
  SharedLibrary copy;
  {
    SharedLibrary original(ExportsBase());
    // Assignment here and copy construction below are separate code paths, and each must take a
    // reference.
    copy = original;
    SharedLibrary second(original);
    EXPECT_TRUE(second.IsLoaded());
  }
  ASSERT_TRUE(copy.IsLoaded());
  EXPECT_EQ(LiveObjects(copy), 0);  // still mapped after the others let go
  copy.Unload();
  EXPECT_FALSE(copy.IsLoaded());
  // A copy takes over the unloaded state and does not load the library afresh.
  const SharedLibrary unloadedCopy(copy);
  EXPECT_FALSE(unloadedCopy.IsLoaded());
}

TEST(SharedLibraryTest, NotOwnedIsNeverFreed) {
  // The false gives up ownership, so Unload must leave the library loaded.
  SharedLibrary library(ExportsBase(), false);
  library.Unload();
  EXPECT_TRUE(library.IsLoaded());
}

TEST(SharedLibraryTest, HostProgramFindsTheProcesssExports) {
  const SharedLibrary host = SharedLibrary::HostProgram();
  ASSERT_TRUE(host.IsLoaded());
  // malloc normally comes from the C library, so the lookup has to reach beyond the program's own
  // file.
  EXPECT_NE(host.GetProcAddress("malloc", false), nullptr);
  const SharedLibrary copy(host);
  EXPECT_TRUE(copy.IsLoaded());
}

struct CallRow {
  const char* name;
  const wchar_t* exportName;
  int32_t code;
  bool holdsInterface;
};

TEST(GetInterfaceCallTest, ReportsThroughTheChain) {
  const SharedLibrary library(ExportsBase());
  ASSERT_TRUE(library.IsLoaded());
  // A code of 1 still delivers the interface. kStatusFail is set before the export runs, so an
  // export that leaves the status alone counts as failed.
  const CallRow rows[] = {
      {"success", L"GetInterface", 0, true},
      {"warning still gives the interface", L"GetInterfaceWarning", 1, true},
      {"export left the preset", L"GetInterfaceLeavingPreset", kStatusFail, false},
      {"missing export", L"NoSuchExport", kStatusMissingExport, false},
  };
  for (const CallRow& row : rows) {
    SCOPED_TRACE(row.name);
    StatusChain status;
    RefPtr<IRefCounted> result;
    // The temporary presets the chain when it is built, then looks up the export and calls it.
    GetInterfaceCall(2001, status, WString(row.exportName))(library, result);
    EXPECT_EQ(status.code, row.code);
    EXPECT_EQ(static_cast<bool>(result), row.holdsInterface);
    EXPECT_EQ(LiveObjects(library), row.holdsInterface ? 1 : 0);  // nothing leaked
    result.Reset();
    // Reset drops the only reference held here; a count above 0 would mean that the call took one
    // too many.
    EXPECT_EQ(LiveObjects(library), 0);
  }
  using Version = uint32_t (*)();
  // The library remembers the version it was last passed, which shows that the 2001 given above
  // reached the export.
  EXPECT_EQ(reinterpret_cast<Version>(library.GetProcAddress("LastVersionForTest", false))(),
            2001u);
}

TEST(GetInterfaceCallTest, PresetClearsTheChain) {
  StatusChain status;
  status.CreateDescription(L"older");
  status.code = -5;
  // Building the call is enough to replace the old code and drop the old description.
  GetInterfaceCall call(0, status);
  EXPECT_EQ(status.code, kStatusFail);
  EXPECT_EQ(status.description, nullptr);

  RefPtr<IRefCounted> result;
  call(SharedLibrary(), result);  // a library that is not loaded has no export
  // The missing export replaces the preset kStatusFail, so the two failures can be told apart.
  EXPECT_EQ(status.code, kStatusMissingExport);
  EXPECT_FALSE(result);
}

}  // namespace
}  // namespace hj::brx::osdep

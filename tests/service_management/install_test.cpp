// Installing packages from the install folder and cleaning the install, temp
// and deployed folders, on a scratch services tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hj/brx/status_chain.h"
#include "service_management/service_manager.h"
#include "service_management/services_tree.h"
#include "support/files.h"

namespace tarvel::testing {
namespace {

using belmix::test::ZipEntry;
using hj::brx::StatusChain;
using hj::brx::WString;

// Neither constant carries the separator, so tests put "foo-" or "svc-" in front. They differ in
// their first character, and '1' sorts before 'A'. The two tie tests rely on this: they create the
// kGuidB name first and still expect the kGuidA name to survive.
constexpr const char* kGuidA = "11111111-2222-3333-4444-555555555555";
constexpr const char* kGuidB = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

using hj::support::ReadFile;

// Whether a name is service, '-' and a GUID.
bool IsInstanceOf(const std::string& name, const std::string& service) {
  // StripGUIDFromServiceName edits its argument in place, so it works on a wide copy and name
  // keeps its full length for the comparison below.
  WString wide = ServicesTree::Wide(name);
  ServiceManager::StripGUIDFromServiceName(wide);
  // 37 is one separator plus the 36 characters of a GUID (32 hex digits and 4 dashes). "foo-" with
  // a GUID has 40 characters and strips to 3, and 3 + 37 = 40. A plain "foo" comes back
  // unstripped, so 3 + 37 does not match its length of 3 and it is refused.
  return wide.Length() + 37 == name.size() && wide == ServicesTree::Wide(service);
}

// gtest builds a new fixture object for each test, so no test sees the folders or the manager of
// another. Loops inside one test do share them and must clear what an earlier round left.
class InstallTest : public ::testing::Test {
 protected:
  // The time is set after the package is written, because writing would give the file the current
  // time. Tests choose small numbers such as 1000 and 2000 so that age never depends on how fast
  // they run.
  std::string Drop(const std::string& file, const std::string& service, const std::string& version,
                   long time) {
    const std::string path = tree_.DropPackage(file, ServiceLayout{service, version});
    ServicesTree::SetTime(path, time);
    return path;
  }
  // The layout's service is "svc" whatever the directory is called, so only the directory name
  // tells instances of different services apart. The age goes on the marker file, not on the
  // directory, and a negative markerTime leaves the marker out altogether.
  void MakeInstance(const std::string& name, const std::string& version, long markerTime) {
    tree_.WriteServiceDirectory(tree_.Deployed(name), ServiceLayout{"svc", version});
    if (markerTime >= 0) {
      std::ofstream(tree_.Deployed(name + "/service_installed.txt"));
      ServicesTree::SetTime(tree_.Deployed(name + "/service_installed.txt"), markerTime);
    }
  }
  // The version the Tav of the one instance of service answers.
  std::string InstalledVersion(const std::string& service) {
    // Returns the raw text of Version.tav from the first match, which is why callers search it for
    // a quoted version instead of comparing for equality.
    for (const std::string& name : ServicesTree::Names(tree_.Deployed())) {
      if (IsInstanceOf(name, service)) return ReadFile(tree_.Deployed(name + "/Version.tav"));
    }
    return "none";
  }

  // Declared before manager_, so the tree is set up before the manager is constructed and outlives
  // it.
  ServicesTree tree_;
  ServiceManager manager_;
};

// The character before the GUID goes with it, whichever it is. A name that is only separator and
// GUID stays whole, since stripping it would leave an empty service name, and the final X of the
// broken GUID is no hex digit.
TEST(StripGUIDFromServiceName, RemovesOnlyASeparatorAndAGuid) {
  struct Row {
    const char* name;
    const char* in;
    const char* out;
  } rows[] = {
      {"guid suffix", "foo-11111111-2222-3333-4444-555555555555", "foo"},
      {"any separator", "foo_11111111-2222-3333-4444-555555555555", "foo"},
      {"lower case", "foo-aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee", "foo"},
      {"no guid", "tools", "tools"},
      {"guid alone", "-11111111-2222-3333-4444-555555555555",
       "-11111111-2222-3333-4444-555555555555"},
      {"broken guid", "foo-11111111-2222-3333-4444-55555555555X",
       "foo-11111111-2222-3333-4444-55555555555X"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WString name = ServicesTree::Wide(row.in);
    ServiceManager::StripGUIDFromServiceName(name);
    EXPECT_TRUE(name.Compare(ServicesTree::Wide(row.out)) == 0);
  }
}

TEST_F(InstallTest, InstallsOnlyTheNewestPackageOfEachService) {
  Drop(std::string("foo-") + kGuidA + ".krws", "foo", "old", 1000);
  Drop(std::string("foo-") + kGuidB + ".KRWS", "foo", "new", 2000);
  Drop("foobar.krws", "foobar", "other", 500);  // begins like foo: not foo's
  StatusChain status;
  manager_.InstallServices(status);
  EXPECT_EQ(status.code, 0);
  // The quotes belong to the searched text, so a longer version that merely contains "new" would
  // not match.
  EXPECT_NE(InstalledVersion("foo").find("\"new\""), std::string::npos);
  EXPECT_NE(InstalledVersion("foobar").find("\"other\""), std::string::npos);
  // One directory for foo and one for foobar; a third would mean that the older foo package had
  // been unpacked too.
  EXPECT_EQ(ServicesTree::Names(tree_.Deployed()).size(), 2u);
  // The superseded foo package must go as well as the installed ones, or it would be picked up by
  // a later installation.
  EXPECT_TRUE(ServicesTree::Names(tree_.Install()).empty());
}

TEST_F(InstallTest, EqualPackageTimesKeepTheFirstListed) {
  Drop(std::string("foo-") + kGuidB + ".krws", "foo", "second", 1000);
  Drop(std::string("foo-") + kGuidA + ".krws", "foo", "first", 1000);
  StatusChain status;
  // Only the pruning step runs here, so the surviving package remains in the install folder to be
  // looked at.
  manager_.RemoveOlderKRWSFiles(L"foo", status);
  EXPECT_EQ(ServicesTree::Names(tree_.Install()),
            std::vector<std::string>{std::string("foo-") + kGuidA + ".krws"});
}

TEST_F(InstallTest, PackagesWithoutReadableTimesAreAllKept) {
  // Links to nothing: listed, but without a time.
  std::filesystem::create_symlink(tree_.Install("gone1"),
                                  tree_.Install(std::string("foo-") + kGuidA + ".krws"));
  std::filesystem::create_symlink(tree_.Install("gone2"),
                                  tree_.Install(std::string("foo-") + kGuidB + ".krws"));
  StatusChain status;
  manager_.RemoveOlderKRWSFiles(L"foo", status);
  // With no time to compare, neither package can be called older, so neither may be deleted.
  EXPECT_EQ(ServicesTree::Names(tree_.Install()).size(), 2u);
}

TEST_F(InstallTest, APackageWithoutGuidGetsADirectoryOfItsOwn) {
  for (const char* file : {"tools.krws", "tools.KRWS"}) {
    SCOPED_TRACE(file);
    // The instance of the first round would otherwise still be there and break the count of one in
    // the second.
    std::filesystem::remove_all(tree_.Deployed());
    std::filesystem::create_directories(tree_.Deployed());
    const std::string package = Drop(file, "tools", "1", 1000);
    WString directory;
    StatusChain status;
    manager_.InstallServiceFromKRWS(ServicesTree::Wide(package), directory, status);
    ASSERT_EQ(status.code, 0);
    const std::vector<std::string> names = ServicesTree::Names(tree_.Deployed());
    // Must be an ASSERT, because names[0] is read next.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsInstanceOf(names[0], "tools")) << names[0];
    // The path handed back is the full instance directory, ending in a slash.
    EXPECT_TRUE(directory == ServicesTree::Wide(tree_.Deployed(names[0] + "/")));
    EXPECT_TRUE(std::filesystem::exists(tree_.Deployed(names[0] + "/service_installed.txt")));
    EXPECT_FALSE(std::filesystem::exists(package));
  }
}

TEST_F(InstallTest, TheSamePackageTwiceGetsTwoDirectories) {
  const std::string file = std::string("foo-") + kGuidA + ".krws";
  for (const char* version : {"1", "2"}) {
    WString directory;
    StatusChain status;
    // The package is dropped anew in each round because a successful installation deletes it. Both
    // rounds use the same GUID in the file name, so the second needs a different directory name,
    // and installing alone does not remove the earlier instance.
    manager_.InstallServiceFromKRWS(ServicesTree::Wide(Drop(file, "foo", version, 1000)), directory,
                                    status);
    EXPECT_EQ(status.code, 0);
  }
  const std::vector<std::string> names = ServicesTree::Names(tree_.Deployed());
  ASSERT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    EXPECT_TRUE(IsInstanceOf(name, "foo")) << name;
    EXPECT_TRUE(std::filesystem::exists(tree_.Deployed(name + "/Version.tav")));
  }
}

TEST_F(InstallTest, ABrokenPackageLeavesNoInstanceBehind) {
  struct Row {
    const char* name;
    std::vector<ZipEntry> entries;
    const char* bytes;  // written instead of a zip when set
  } rows[] = {
      {"not a zip", {}, "this is not an archive"},
      {"truncated", {}, "PK\x03\x04\x14\x00\x00\x00\x08\x00"},
      {"escaping entry", {{"../../escaped.txt", "x"}, {"WebService.ini", "[Service]\n"}}, nullptr},
      {"link entry", {{"WebService.ini", "/etc/passwd", true}}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string package = tree_.Install("broken.krws");
    if (row.bytes != nullptr) {
      std::ofstream(package, std::ios::binary) << row.bytes;
    } else {
      package = tree_.DropPackage("broken.krws", row.entries);
    }
    WString directory;
    StatusChain status;
    manager_.InstallServiceFromKRWS(ServicesTree::Wide(package), directory, status);
    EXPECT_TRUE(status.IsError());
    // A failed unpacking takes back the instance directory, and the package is deleted too, so it
    // is not tried again.
    EXPECT_TRUE(ServicesTree::Names(tree_.Deployed()).empty());
    EXPECT_TRUE(ServicesTree::Names(tree_.Install()).empty());
    // Two levels up from an instance directory is the parent of the deployed folder, which is
    // where the entry "../../escaped.txt" would land.
    EXPECT_FALSE(std::filesystem::exists(tree_.Deployed("../escaped.txt")));
  }
}

TEST_F(InstallTest, OnlyTheNewestInstanceOfEachServiceStays) {
  MakeInstance(std::string("svc-") + kGuidA, "older", 1000);
  MakeInstance(std::string("svc-") + kGuidB, "newer", 2000);
  MakeInstance("svc-22222222-2222-3333-4444-555555555555", "unmarked", -1);
  // Its marker is the oldest of all, yet it stays, being the only instance of svcx.
  MakeInstance(std::string("svcx-") + kGuidA, "prefix", 10);  // another service
  StatusChain status;
  manager_.DeleteOldServiceInstances(status);
  EXPECT_EQ(status.code, 0);
  // The parentheses around the vector keep the macro from splitting its arguments at the comma
  // inside the braces. '-' sorts before 'x', hence svc- ahead of svcx-.
  EXPECT_EQ(
      ServicesTree::Names(tree_.Deployed()),
      (std::vector<std::string>{std::string("svc-") + kGuidB, std::string("svcx-") + kGuidA}));
}

TEST_F(InstallTest, EqualInstanceTimesKeepTheFirstListed) {
  MakeInstance(std::string("svc-") + kGuidB, "second", 1000);
  MakeInstance(std::string("svc-") + kGuidA, "first", 1000);
  StatusChain status;
  manager_.DeleteOldServiceInstances(status);
  EXPECT_EQ(ServicesTree::Names(tree_.Deployed()),
            std::vector<std::string>{std::string("svc-") + kGuidA});
}

TEST_F(InstallTest, CleanupEmptiesTheTempFolderAndOnlyTemporaryInstallFiles) {
  std::ofstream(tree_.Temp("upload.tmp"));
  std::ofstream(tree_.Temp("nodot"));
  std::filesystem::create_directories(tree_.Temp("sub/deeper"));
  // The upper-case extension must count as temporary too, while the package and the name without
  // an extension stay.
  std::ofstream(tree_.Install("part.TMP"));
  std::ofstream(tree_.Install("waiting.krws"));
  std::ofstream(tree_.Install("transfer-{1234}"));
  StatusChain status;
  manager_.CleanupTempDir(status);
  manager_.CleanupInstallDir(status);
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(ServicesTree::Names(tree_.Temp()).empty());
  EXPECT_EQ(ServicesTree::Names(tree_.Install()),
            (std::vector<std::string>{"transfer-{1234}", "waiting.krws"}));
}

TEST_F(InstallTest, RemovingATreeNeverFollowsALink) {
  std::filesystem::create_directories(tree_.Scratch().Path("outside"));
  std::ofstream(tree_.Scratch().Path("outside/keep.txt"));
  std::filesystem::create_directories(tree_.Deployed("svc"));
  std::filesystem::create_directory_symlink(tree_.Scratch().Path("outside"),
                                            tree_.Deployed("svc/link"));
  StatusChain status;
  ServiceManager::RemoveEntireDirectoryTree(ServicesTree::Wide(tree_.Deployed("svc")), status);
  EXPECT_EQ(status.code, 0);
  EXPECT_FALSE(std::filesystem::exists(tree_.Deployed("svc")));
  // The link itself goes with the tree, but the file in the directory it points to must survive.
  EXPECT_TRUE(std::filesystem::exists(tree_.Scratch().Path("outside/keep.txt")));
}

}  // namespace
}  // namespace tarvel::testing

/*
 * Builds zip files in a scratch folder, unpacks them into deployed/Svc and compares the status
 * code, the tree and the file contents. Package writes an archive, and Extract passes one status
 * through both the constructor and extract(), so an error from either comes back as the code.
 * Accepted packages merge into what the destination already holds. For refused ones the tests also
 * look around the destination, since a failed run must leave no partial folder or working file.
 */
#include "service_model/packages/unzipper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "hj/brx/exception.h"
#include "support/scratch_directory.h"
#include "service_model/packages/zip_builder.h"

namespace belmix {
namespace {

using hj::brx::StatusChain;
using hj::brx::WString;
using hj::support::ScratchDirectory;
using test::ZipEntry;
using Tree = std::set<std::string>;

// Does not descend, which is enough to spot a leftover folder or file next to the destination.
Tree TopLevel(const std::string& directory) {
  Tree names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// A relative name of `bytes` bytes whose components fit the file system.
std::string LongName(size_t bytes) {
  // Each round adds a component of 200 letters and a slash. For 511 bytes two rounds give 402, and
  // 109 letters follow; the strict comparison leaves at least one letter for the last component.
  std::string name;
  while (name.size() + 201 < bytes) name += std::string(200, 'd') + "/";
  return name + std::string(bytes - name.size(), 'f');
}

// The fixed start value makes every call with the same size return the same bytes, so a test can
// compare against its own copy.
std::string Pattern(size_t bytes) {
  std::string data(bytes, '\0');
  uint32_t state = 7;
  for (char& c : data) {
    // Unsigned arithmetic wraps at 32 bits by definition. The first step from 7 gives 3429651764,
    // whose upper half 52332 is divisible by 7, so the data begins with 'a'.
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 7);  // compressible, not trivially
  }
  return data;
}

class UnzipperTest : public ::testing::Test {
 protected:
  std::string Package(const std::vector<ZipEntry>& entries, const std::string& name = "pkg.krws") {
    const std::string path = scratch_ / name;
    // A failed write is reported here, so it is not mistaken for a fault of the unpacking.
    EXPECT_TRUE(test::WriteZip(path, entries));
    return path;
  }

  // Unpacks the archive into <scratch>/deployed/Svc and returns the status code.
  int32_t Extract(const std::string& archive, const ExtractionLimits& limits = ExtractionLimits()) {
    StatusChain status;
    Unzipper unzipper(WString(archive.c_str()), WString(Destination().c_str()), status, limits);
    unzipper.extract(status);
    return status.code;
  }

  std::string Destination() const { return scratch_ / "deployed/Svc"; }

  // The scratch tree less the destination's parent, which extraction creates.
  Tree TreeBesideTheDestination() const {
    Tree tree = scratch_.Tree(scratch_.Path());
    // Removes just the entry of the folder itself. Anything left inside it stays in the set and
    // fails the comparison.
    tree.erase("deployed/");
    return tree;
  }

  ScratchDirectory scratch_;
};

TEST_F(UnzipperTest, UnpacksAServiceTree) {
  const std::string large = Pattern(3 << 20);
  // Covers a folder with its own entry, one implied by a file path, an empty one, and a backslash
  // that has to become a folder level. The 3 MiB entry checks that long content arrives whole.
  const std::string archive = Package({
      {"a/", ""},
      {"a/b.txt", "inside a"},
      {"c.txt", "top"},
      {"b/c.txt", "no directory entry before"},
      {"empty/", ""},
      {"Tavs\\calc.tav", "backslash name"},
      {"big.bin", large},
  });
  ASSERT_EQ(Extract(archive), 0);
  EXPECT_EQ(scratch_.Tree(Destination()), (Tree{"a/", "a/b.txt", "b/", "b/c.txt", "big.bin",
                                                "c.txt", "empty/", "Tavs/", "Tavs/calc.tav"}));
  EXPECT_EQ(scratch_.ReadFile(Destination() + "/a/b.txt"), "inside a");
  EXPECT_EQ(scratch_.ReadFile(Destination() + "/Tavs/calc.tav"), "backslash name");
  EXPECT_EQ(scratch_.ReadFile(Destination() + "/big.bin"), large);
  // Nothing but the destination is left beside it.
  EXPECT_EQ(TopLevel(scratch_ / "deployed"), Tree{"Svc"});
}

TEST_F(UnzipperTest, EmptyArchiveGivesAnEmptyDirectory) {
  // An archive without entries is a success, and the destination is still created.
  ASSERT_EQ(Extract(Package({})), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Destination()));
  EXPECT_TRUE(scratch_.Tree(Destination()).empty());
}

TEST_F(UnzipperTest, OpensTheSameNameWithZip) {
  // The archive exists solely as Calc.krws.zip, while the unzipper is asked for Calc.krws.
  // ArchivePathNarrow must then report the name that was really opened.
  Package({{"x.txt", "x"}}, "Calc.krws.zip");
  StatusChain status;
  Unzipper unzipper(WString((scratch_ / "Calc.krws").c_str()), WString(Destination().c_str()),
                    status);
  unzipper.extract(status);
  EXPECT_EQ(status.code, 0);
  EXPECT_STREQ(unzipper.ArchivePathNarrow().c_str(), (scratch_ / "Calc.krws.zip").c_str());
  EXPECT_EQ(scratch_.ReadFile(Destination() + "/x.txt"), "x");
}

TEST_F(UnzipperTest, MergesIntoAnExistingDestination) {
  std::filesystem::create_directories(Destination() + "/a");
  scratch_.WriteFile(Destination() + "/service_installed.txt", "");
  scratch_.WriteFile(Destination() + "/a/old.txt", "old");
  scratch_.WriteFile(Destination() + "/c.txt", "replaced");
  // A file of the same name is replaced; files the package does not mention stay.
  ASSERT_EQ(Extract(Package({{"a/b.txt", "b"}, {"c.txt", "new"}})), 0);
  EXPECT_EQ(scratch_.Tree(Destination()),
            (Tree{"a/", "a/b.txt", "a/old.txt", "c.txt", "service_installed.txt"}));
  EXPECT_EQ(scratch_.ReadFile(Destination() + "/c.txt"), "new");
}

struct RefusedRow {
  const char* name;
  std::vector<ZipEntry> entries;
  ExtractionLimits limits;
};

TEST_F(UnzipperTest, RefusedPackagesLeaveNothingBehind) {
  const ExtractionLimits defaults;
  // Many rows begin with a harmless entry, so the refusal also has to cover what came before the
  // bad one. Names count as equal after backslashes become slashes and without regard to case. The
  // limits are total bytes, then entries: 3 entries exceed 2, and 2 + 5000 bytes exceed 4096.
  const RefusedRow rows[] = {
      {"parent component", {{"ok.txt", "ok"}, {"../x.txt", "out"}}, defaults},
      {"parent with backslash", {{"ok.txt", "ok"}, {"..\\x.txt", "out"}}, defaults},
      {"deeper parent", {{"ok.txt", "ok"}, {"a/../../x.txt", "out"}}, defaults},
      {"deeper parent with backslashes", {{"ok.txt", "ok"}, {"a\\..\\..\\x.txt", "out"}}, defaults},
      {"absolute", {{"ok.txt", "ok"}, {scratch_ / "x.txt", "out"}}, defaults},
      {"absolute with backslash", {{"ok.txt", "ok"}, {"\\x.txt", "out"}}, defaults},
      {"drive", {{"ok.txt", "ok"}, {"C:\\x.txt", "out"}}, defaults},
      {"drive-relative", {{"ok.txt", "ok"}, {"C:x.txt", "out"}}, defaults},
      {"symbolic link", {{"ok.txt", "ok"}, {"link", "/etc", true}}, defaults},
      {"same name twice", {{"a.txt", "first"}, {"b.txt", "b"}, {"a.txt", "second"}}, defaults},
      {"names differing in case", {{"Svc.ini", "first"}, {"SVC.INI", "second"}}, defaults},
      {"same name through a backslash", {{"a/b.txt", "first"}, {"a\\b.txt", "second"}}, defaults},
      {"directory named twice", {{"dir/", ""}, {"Dir/", ""}}, defaults},
      {"name of 600 bytes", {{"ok.txt", "ok"}, {LongName(600), "long"}}, defaults},
      {"name of 512 bytes", {{"ok.txt", "ok"}, {LongName(512), "long"}}, defaults},
      {"too many entries", {{"1", "1"}, {"2", "2"}, {"3", "3"}}, {defaults.maxTotalBytes, 2}},
      {"too large", {{"ok.txt", "ok"}, {"big", Pattern(5000)}}, {4096, defaults.maxEntries}},
      {"more data than the declared size",
       {{"ok.txt", "ok"}, {"bomb", std::string(1 << 20, '\0'), false, 10}},
       defaults},
  };
  for (const RefusedRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row writes the same pkg.krws again, so that file is all the scratch folder may hold
    // afterwards.
    const std::string archive = Package(row.entries);
    EXPECT_EQ(Extract(archive, row.limits), -1);
    EXPECT_EQ(TreeBesideTheDestination(), Tree{"pkg.krws"});
    EXPECT_FALSE(std::filesystem::exists(Destination()));
  }
}

// The largest accepted length; the table above refuses 512.
TEST_F(UnzipperTest, NameOf511BytesIsAccepted) {
  const std::string name = LongName(511);
  ASSERT_EQ(Extract(Package({{name, "fits"}})), 0);
  EXPECT_EQ(scratch_.ReadFile(Destination() + "/" + name), "fits");
}

TEST_F(UnzipperTest, RefusesToMergeOverADifferentKind) {
  std::filesystem::create_directories(Destination());
  scratch_.WriteFile(Destination() + "/a", "a file where the package has a directory");
  EXPECT_EQ(Extract(Package({{"a/b.txt", "b"}, {"c.txt", "c"}})), -1);
  // "a" without a slash is still the file. c.txt is missing although nothing stood in its way, so
  // a conflict stops the whole merge.
  EXPECT_EQ(scratch_.Tree(Destination()), Tree{"a"});
}

TEST_F(UnzipperTest, NeverWritesThroughALinkInTheDestination) {
  std::filesystem::create_directories(Destination());
  std::filesystem::create_directories(scratch_ / "outside");
  // The link sits where the package expects a folder, so following it would put b.txt into
  // "outside".
  std::filesystem::create_directory_symlink(scratch_ / "outside", Destination() + "/a");
  EXPECT_EQ(Extract(Package({{"a/b.txt", "b"}})), -1);
  EXPECT_TRUE(scratch_.Tree(scratch_ / "outside").empty());
}

// The archive with its end record claiming another number of entries.
std::string WithEndRecordCount(std::string archive, uint16_t count) {
  // Searches from the back because the end record closes the archive.
  const size_t record = archive.rfind(std::string("PK\x05\x06", 4));
  // Offsets 8 and 10 hold the entry count of this disk and of the whole archive, each as 16 bits
  // with the low byte first. Both are changed so that they agree with each other.
  for (const size_t field : {record + 8, record + 10}) {
    archive[field] = static_cast<char>(count & 0xff);
    archive[field + 1] = static_cast<char>(count >> 8);
  }
  return archive;
}

TEST_F(UnzipperTest, EndRecordMiscountingTheEntriesIsRefused) {
  const std::string good =
      scratch_.ReadFile(Package({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}}, "good.krws"));
  // The archive has three entries, so these counts cover too few, none and one too many.
  for (const uint16_t count : {0, 1, 2, 4}) {
    SCOPED_TRACE(count);
    const std::string path = scratch_ / "bad.krws";
    scratch_.WriteFile(path, WithEndRecordCount(good, count));
    EXPECT_EQ(Extract(path), -1);
    EXPECT_FALSE(std::filesystem::exists(Destination()));
  }
  // Same patching with the right number, which shows that the refusals above come from the count
  // and not from the rewriting.
  scratch_.WriteFile(scratch_ / "bad.krws", WithEndRecordCount(good, 3));
  EXPECT_EQ(Extract(scratch_ / "bad.krws"), 0);  // the true count
}

struct BadFileRow {
  const char* name;
  std::string content;  // of the package file; empty: no file at all
};

TEST_F(UnzipperTest, BadArchivesFailCleanly) {
  const std::string good = scratch_.ReadFile(
      Package({{"a.txt", Pattern(100000)}, {"b.txt", Pattern(100000)}}, "good.krws"));
  std::string corrupt = good;
  // Flips bits in 200 bytes within the first entry's data. XOR with a nonzero value changes each
  // of them, while the directory at the end stays intact.
  for (size_t i = 200; i < 400; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  // A zip end record without a comment is 22 bytes long, so "end record only" announces entries
  // that the file does not contain.
  const BadFileRow rows[] = {
      {"missing file", ""},
      {"not a zip", "[WebService]\nName=Calc\n"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"end record only", good.substr(good.size() - 22)},
      {"corrupt entry data", corrupt},
  };
  for (const BadFileRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = scratch_ / "bad.krws";
    // Needed for a row with no content, which would otherwise find the file of an earlier row.
    std::filesystem::remove(path);
    if (!row.content.empty()) scratch_.WriteFile(path, row.content);
    EXPECT_EQ(Extract(path), -1);
    // good.krws was written into the same scratch folder and is still there; bad.krws joins it
    // when the row has content.
    Tree expected{"good.krws"};
    if (!row.content.empty()) expected.insert("bad.krws");
    EXPECT_EQ(TreeBesideTheDestination(), expected);
  }
}

TEST_F(UnzipperTest, StatusWithAnErrorDoesNothing) {
  StatusChain status;
  status.SetError(-5);
  Unzipper unzipper(WString(Package({{"a", "a"}}).c_str()), WString(Destination().c_str()), status);
  unzipper.extract(status);
  // The first error is kept, and neither the constructor nor extract() replaces it with the -1 of
  // a failed run.
  EXPECT_EQ(status.code, -5);
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

TEST_F(UnzipperTest, EmptyDestinationThrows) {
  StatusChain status;
  // The constructor itself throws here, so this mistake by the caller does not show up as a status
  // code.
  EXPECT_THROW(Unzipper(WString(L"/x.krws"), WString(), status),
               hj::brx::exception::InvalidArgument);
}

// Both string widths are changed in place. Each backslash is replaced, at the start and the end
// too, and existing slashes stay.
TEST(UnzipperDelimiters, BackslashesBecomeSlashes) {
  WString wide(L"a\\b\\c/d");
  Unzipper::fixDelimiters(wide);
  EXPECT_STREQ(wide.c_str(), L"a/b/c/d");
  hj::brx::NString narrow("\\x\\");
  Unzipper::fixDelimiters(narrow);
  EXPECT_STREQ(narrow.c_str(), "/x/");
}

}  // namespace
}  // namespace belmix

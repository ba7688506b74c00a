/*
 * Exercises the file system functions on real files inside scratch directories that each test
 * creates for itself. The tests pin which failures come back as a plain false and which as an
 * exception, and of which class. Two kinds of bad input recur: relative paths, and paths with an
 * embedded NUL that a C call would silently cut short. Links are the other theme, since some
 * functions look through them while the deleting ones must act on the link itself.
 */
#include "hj/brx/osdep/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/file_time.h"
#include "hj/brx/osdep/os_exception.h"
#include "support/wide_paths.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;

// IsDirectory and IsFile look through a link to its target, whereas IsRegularFileItself judges the
// entry itself. A link to a file is therefore a file to the second and not to the third.
TEST(FileSystemTest, IsDirectoryAndIsFile) {
  ScratchDirectory scratch;
  scratch.MakeDirectory("dir");
  scratch.WriteFile("file", "x");
  scratch.MakeLink(scratch.Path("dir"), "dirlink");
  scratch.MakeLink(scratch.Path("file"), "filelink");
  // A named pipe exists but is neither a directory nor a regular file, so it tells "is a file"
  // apart from "exists and is no directory".
  ASSERT_EQ(mkfifo(scratch.Path("fifo").c_str(), 0600), 0);

  struct Row {
    const char* name;
    WString path;
    bool directory;
    bool file;
    bool fileItself;
  };
  // The explicit length 2 keeps both the NUL and the x after it. A system call would stop at the
  // NUL and see the existing dir, so a true here would mean that the path had been cut.
  const Row rows[] = {
      {"directory", WidePath(scratch, "dir"), true, false, false},
      {"regular file", WidePath(scratch, "file"), false, true, true},
      {"link to a directory", WidePath(scratch, "dirlink"), true, false, false},
      {"link to a file", WidePath(scratch, "filelink"), false, true, false},
      {"missing", WidePath(scratch, "missing"), false, false, false},
      {"a fifo is no file", WidePath(scratch, "fifo"), false, false, false},
      {"embedded NUL", WidePath(scratch, "dir") + WString(L"\0x", 2), false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsDirectory(row.path), row.directory);
    EXPECT_EQ(IsFile(row.path), row.file);
    EXPECT_EQ(IsRegularFileItself(row.path), row.fileItself);
  }
  // For a relative path two of the predicates answer false, but IsFile throws, so its callers have
  // to be ready for an exception.
  EXPECT_FALSE(IsDirectory(WString(L"dir")));
  EXPECT_FALSE(IsRegularFileItself(WString(L"file")));
  EXPECT_THROW(IsFile(WString(L"file")), exception::InvalidArgument);
}

// Symbolic and hard links lead to the same identity as the plain path, while a second file with
// equal contents does not. Identity is about the file, not its text or its name.
TEST(FileSystemTest, FileIdentityIsOneForEveryPathOfAFile) {
  ScratchDirectory scratch;
  scratch.WriteFile("file", "x");
  scratch.WriteFile("other", "x");
  scratch.MakeLink(scratch.Path("file"), "link");
  ASSERT_EQ(link(scratch.Path("file").c_str(), scratch.Path("hard").c_str()), 0);
  FileIdentity file, other, viaLink, viaHardLink, missing;
  ASSERT_TRUE(GetFileIdentity(WidePath(scratch, "file"), file));
  ASSERT_TRUE(GetFileIdentity(WidePath(scratch, "other"), other));
  ASSERT_TRUE(GetFileIdentity(WidePath(scratch, "link"), viaLink));
  ASSERT_TRUE(GetFileIdentity(WidePath(scratch, "hard"), viaHardLink));
  EXPECT_TRUE(file == viaLink);
  EXPECT_TRUE(file == viaHardLink);
  EXPECT_FALSE(file == other);
  // Two different identities must order one way or the other; if neither were less, an ordered
  // container would take them for the same key.
  EXPECT_TRUE(file < other || other < file);
  // Failure is a false return for a missing file, a relative path and an embedded NUL alike, with
  // no exception.
  EXPECT_FALSE(GetFileIdentity(WidePath(scratch, "missing"), missing));
  EXPECT_FALSE(GetFileIdentity(WString(L"file"), missing));
  EXPECT_FALSE(GetFileIdentity(WidePath(scratch, "file") + WString(L"\0x", 2), missing));
}

TEST(FileSystemTest, CreateDirectoryReportsExistingAndMissingParent) {
  ScratchDirectory scratch;
  EXPECT_THROW(CreateDirectory(WidePath(scratch)), exception::ObjectAlreadyExists);
  // Caught by hand because the message is checked too. A missing parent is reported as
  // AccessDenied, not as a nonexistent path, and the text carries the full path that was asked
  // for.
  try {
    CreateDirectory(WidePath(scratch, "missing/child"));
    FAIL() << "no exception";
  } catch (const exception::AccessDenied& denied) {
    EXPECT_EQ(std::string(denied.what()), "Access denied: " + scratch.Path("missing/child"));
  }
  CreateDirectory(WidePath(scratch, "made"));
  EXPECT_TRUE(scratch.Exists("made"));
}

// What follows the last separator counts as a file name and is not created: a/b/c makes a and a/b,
// while a/b/c/ makes c as well. A doubled separator adds no level.
TEST(FileSystemTest, CreateDirectoriesCreatesUpToTheLastSeparator) {
  struct Row {
    const char* name;
    std::string relative;
    std::vector<std::string> created;
    std::vector<std::string> absent;
  };
  const Row rows[] = {
      {"a file's folder", "a/b/c", {"a", "a/b"}, {"a/b/c"}},
      {"whole with a trailing separator", "a/b/c/", {"a", "a/b", "a/b/c"}, {}},
      {"repeated separators", "a//b/", {"a", "a/b"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh directory for each row, since the rows share names and folders left by an earlier
    // one would make the created checks pass by themselves.
    ScratchDirectory scratch;
    CreateDirectories(WidePath(scratch, row.relative));
    for (const std::string& path : row.created) EXPECT_TRUE(scratch.Exists(path)) << path;
    for (const std::string& path : row.absent) EXPECT_FALSE(scratch.Exists(path)) << path;
  }
}

TEST(FileSystemTest, CreateDirectoriesRefusals) {
  ScratchDirectory scratch;
  scratch.WriteFile("file", "x");
  // A component ending in a dot is refused before anything is created, which is why a. must be
  // absent even though it precedes b.
  EXPECT_THROW(CreateDirectories(WidePath(scratch, "a./b/")), exception::InvalidArgument);
  EXPECT_FALSE(scratch.Exists("a."));
  EXPECT_THROW(CreateDirectories(WidePath(scratch, "a/../b/")), exception::InvalidArgument);
  EXPECT_THROW(CreateDirectories(WString(L"rel/a/")), exception::InvalidArgument);
  // The cast gives the null pointer a type, so that the call picks the overload for wide text.
  EXPECT_THROW(CreateDirectories(static_cast<const wchar_t*>(nullptr)), exception::InvalidArgument);
  // A file in the way is no directory that a racing creator made.
  EXPECT_THROW(CreateDirectories(WidePath(scratch, "file/sub/")), exception::ObjectAlreadyExists);
}

// Two creators of the same tree (the administration thread and the transfer
// thread both create the install folder) must both succeed.
TEST(FileSystemTest, CreateDirectoriesToleratesAConcurrentCreator) {
  ScratchDirectory scratch;
  std::atomic<int> failures{0};
  // Each round uses a new tree, r0 to r39, so the four threads compete for six missing levels
  // every time instead of finding them already made.
  for (int round = 0; round < 40; ++round) {
    const WString path = WidePath(scratch, "r" + std::to_string(round) + "/a/b/c/d/e/");
    std::vector<std::thread> creators;
    for (int i = 0; i < 4; ++i) {
      creators.emplace_back([&] {
        // An exception that leaves a thread's function ends the whole process, so it is caught
        // here and counted. The counter is atomic because all four threads may add to it.
        try {
          CreateDirectories(path);
        } catch (const exception::Exception&) {
          ++failures;
        }
      });
    }
    // The threads hold path by reference, so they have to finish before the round ends and
    // destroys it.
    for (std::thread& creator : creators) creator.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST(FileSystemTest, DeleteAndMoveFiles) {
  ScratchDirectory scratch;
  scratch.WriteFile("from", "new");
  scratch.WriteFile("to", "old");
  // The target already exists, and the move must replace it instead of failing.
  MoveFile(WidePath(scratch, "from"), WidePath(scratch, "to"));
  EXPECT_FALSE(scratch.Exists("from"));
  EXPECT_TRUE(IsFile(WidePath(scratch, "to")));
  // Either side being relative is enough for a refusal.
  EXPECT_THROW(MoveFile(WString(L"to"), WidePath(scratch, "x")), exception::InvalidArgument);
  EXPECT_THROW(MoveFile(WidePath(scratch, "to"), WString(L"x")), exception::InvalidArgument);
  try {
    MoveFile(WidePath(scratch, "missing"), WidePath(scratch, "x"));
    FAIL() << "no exception";
  } catch (const WinError& error) {
    // Both numbers are pinned: the system error code and the status code that the exception
    // carries separately.
    EXPECT_EQ(error.GetOSErrorCode(), 2u);
    EXPECT_EQ(error.StatusCode(), 7);
  }

  scratch.MakeLink(scratch.Path("to"), "link");
  // Deleting a link removes the link and leaves its target, which the next checks and the second
  // delete rely on.
  DeleteFile(WidePath(scratch, "link"));
  EXPECT_FALSE(scratch.Exists("link"));
  EXPECT_TRUE(scratch.Exists("to"));
  DeleteFile(WidePath(scratch, "to"));
  EXPECT_FALSE(scratch.Exists("to"));
  EXPECT_THROW(DeleteFile(WidePath(scratch, "to")), WinError);
  // The file is gone by now, and a missing file gives WinError. InvalidArgument for these two
  // paths thus shows that the path is judged before the system is asked.
  EXPECT_THROW(DeleteFile(WString(L"to")), exception::InvalidArgument);
  EXPECT_THROW(DeleteFile(WidePath(scratch, "to") + WString(L"\0x", 2)),
               exception::InvalidArgument);
}

TEST(FileSystemTest, RemoveDirectoryNeedsAnEmptyExistingDirectory) {
  ScratchDirectory scratch;
  scratch.MakeDirectory("full");
  scratch.WriteFile("full/file", "x");
  scratch.MakeDirectory("empty");
  // A directory with contents gives AccessDenied, which keeps it distinct from a missing one.
  EXPECT_THROW(RemoveDirectory(WidePath(scratch, "full")), exception::AccessDenied);
  EXPECT_THROW(RemoveDirectory(WidePath(scratch, "missing")), exception::NonexistentException);
  // A directory of this name exists in the scratch folder, but a relative path is reported as
  // nonexistent all the same.
  EXPECT_THROW(RemoveDirectory(WString(L"empty")), exception::NonexistentException);
  RemoveDirectory(WidePath(scratch, "empty"));
  EXPECT_FALSE(scratch.Exists("empty"));
}

TEST(FileSystemTest, RecursiveDeleteNeverFollowsLinks) {
  // Everything the links point to lives in a second scratch directory, so a delete that followed
  // one of them would show up as a lost file there.
  ScratchDirectory outside;
  outside.WriteFile("keep.txt", "precious");
  outside.MakeDirectory("dir");
  outside.WriteFile("dir/inner.txt", "precious");

  ScratchDirectory scratch;
  scratch.MakeDirectory("tree/sub/deeper");
  scratch.WriteFile("tree/.hidden", "x");
  scratch.WriteFile("tree/sub/file", "x");
  scratch.WriteFile("tree/sub/deeper/File.TXT", "x");
  scratch.MakeLink(outside.Path(), "tree/link-to-outside-dir");
  scratch.MakeLink(outside.Path("dir"), "tree/sub/link-to-outside-subdir");
  scratch.MakeLink(outside.Path("keep.txt"), "tree/link-to-outside-file");
  // A link without a target has to be removed as well; skipped as missing, it would keep its
  // folder from becoming empty.
  scratch.MakeLink("/nonexistent/target", "tree/dangling");

  RemoveDirectoryRecursive(WidePath(scratch, "tree"));
  EXPECT_FALSE(scratch.Exists("tree"));
  EXPECT_TRUE(outside.Exists("keep.txt"));
  EXPECT_TRUE(outside.Exists("dir/inner.txt"));
}

TEST(FileSystemTest, RecursiveDeleteOfALinkRemovesTheLinkOnly) {
  ScratchDirectory outside;
  outside.WriteFile("keep.txt", "precious");
  ScratchDirectory scratch;
  scratch.MakeLink(outside.Path(), "link");
  // The link is the path handed in, not an entry met on the way down, so the starting point needs
  // the same care as the contents.
  RemoveDirectoryRecursive(WidePath(scratch, "link"));
  EXPECT_FALSE(scratch.Exists("link"));
  EXPECT_TRUE(outside.Exists("keep.txt"));
}

TEST(FileSystemTest, RecursiveDeleteNeedsAnExistingDirectory) {
  ScratchDirectory scratch;
  scratch.WriteFile("file", "x");
  EXPECT_THROW(RemoveDirectoryRecursive(WidePath(scratch, "missing")),
               exception::NonexistentException);
  // A plain file counts as no directory here: it is reported as nonexistent and must survive the
  // call.
  EXPECT_THROW(RemoveDirectoryRecursive(WidePath(scratch, "file")),
               exception::NonexistentException);
  EXPECT_THROW(RemoveDirectoryRecursive(WString(L"tree")), exception::NonexistentException);
  EXPECT_TRUE(scratch.Exists("file"));
}

TEST(FileSystemTest, LastWriteTime) {
  ScratchDirectory scratch;
  scratch.WriteFile("file", "x");
  // 2020-01-01 00:00:00.5 UTC
  const timespec times[2] = {{1577836800, 500000000}, {1577836800, 500000000}};
  // The array holds the access time and then the write time; both are set alike, so the test does
  // not depend on the order.
  ASSERT_EQ(utimensat(AT_FDCWD, scratch.Path("file").c_str(), times, 0), 0);
  const AbsTime written = GetFileLastWriteTime(WidePath(scratch, "file"));
  // AbsTime counts from a point 2082844800 seconds before the Unix epoch, so 3660681600 is
  // expected. The LL suffix matters, as that sum does not fit a 32-bit int.
  EXPECT_EQ(written.Seconds(), 1577836800 + 2082844800LL);
  // Compared with a tolerance, because the stored fraction need not be exactly one half.
  EXPECT_NEAR(written.FractionAsDouble(), 0.5, 1e-6);
  // A missing file yields the minimum time instead of an exception, so callers have to test for
  // that value.
  EXPECT_EQ(GetFileLastWriteTime(WidePath(scratch, "missing")), AbsTimeMin);
}

}  // namespace
}  // namespace hj::brx::osdep

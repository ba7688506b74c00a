// The fault knob of the file operations: each operation throws the chosen
// exception instead of calling the system, only on the paths and calls the
// rule names, and nothing changes once the rules are cleared.
#include "hj/brx/osdep/file_fault.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/binary_file.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/os_exception.h"
#include "support/wide_paths.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;

// The exception's kind as a word, so rows can name it.
std::string Thrown(const std::function<void()>& call) {
  // The first matching handler wins, so catch (...) has to stay last. Only WinError adds its
  // number, which lets a row expect the text "WinError 32" and so pin the code as well as the
  // class.
  try {
    call();
  } catch (const exception::AccessDenied&) {
    return "AccessDenied";
  } catch (const exception::ObjectAlreadyExists&) {
    return "ObjectAlreadyExists";
  } catch (const exception::InvalidArgument&) {
    return "InvalidArgument";
  } catch (const exception::NonexistentException&) {
    return "Nonexistent";
  } catch (const WinError& error) {
    return "WinError " + std::to_string(error.GetOSErrorCode());
  } catch (const std::bad_alloc&) {
    return "bad_alloc";
  } catch (...) {
    return "other";
  }
  return "none";
}

class FileFaultTest : public ::testing::Test {
 protected:
  // Rules outlive the call that sets them. gtest runs TearDown even after a fatal assertion, so a
  // test that stops early leaves no fault behind for the next one.
  void TearDown() override { ClearFileFaultsForTest(); }
  ScratchDirectory scratch_;
};

// Without a fault each row's call could succeed: made is absent, while empty and file exist. The
// exception can therefore only come from the rule, and the unchanged state afterwards shows that
// the system was not asked.
TEST_F(FileFaultTest, EachOperationThrowsTheChosenFaultAndLeavesTheFileSystemAlone) {
  scratch_.MakeDirectory("empty");
  scratch_.WriteFile("file", "x");
  const WString made = WidePath(scratch_, "made");
  const WString empty = WidePath(scratch_, "empty");
  const WString file = WidePath(scratch_, "file");
  struct Row {
    const char* name;
    FileOperation operation;
    FileFault fault;
    // The lambdas capture the three paths by reference, so those are declared before the rows and
    // outlive them.
    std::function<void()> call;
    const char* thrown;
  };
  const Row rows[] = {
      {"create, access denied", FileOperation::kCreateDirectory, FileFault::kAccessDenied,
       [&] { CreateDirectory(made); }, "AccessDenied"},
      {"create, exists", FileOperation::kCreateDirectory, FileFault::kObjectAlreadyExists,
       [&] { CreateDirectory(made); }, "ObjectAlreadyExists"},
      {"create levels, invalid", FileOperation::kCreateDirectory, FileFault::kInvalidArgument,
       [&] { CreateDirectories(made + L"/"); }, "InvalidArgument"},
      {"create, out of memory", FileOperation::kCreateDirectory, FileFault::kOutOfMemory,
       [&] { CreateDirectory(made); }, "bad_alloc"},
      {"remove, nonexistent", FileOperation::kRemoveDirectory, FileFault::kNonexistent,
       [&] { RemoveDirectoryRecursive(empty); }, "Nonexistent"},
      {"remove, in use", FileOperation::kRemoveDirectory, FileFault::kOSError,
       [&] { RemoveDirectory(empty); }, "WinError 32"},
      {"delete, in use", FileOperation::kDeleteFile, FileFault::kOSError, [&] { DeleteFile(file); },
       "WinError 32"},
      {"open, access denied", FileOperation::kOpenFile, FileFault::kAccessDenied,
       [&] { BinaryFile().Open(file, BinaryFile::kReadOnly); }, "AccessDenied"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // With no leaf and no counts given, the rule applies to whatever path the row uses and from
    // its first call on.
    FailFileOperationForTest(row.operation, row.fault);
    EXPECT_EQ(Thrown(row.call), row.thrown);
    // Cleared inside the loop, so that one row's rule cannot decide the next row's call.
    ClearFileFaultsForTest();
    EXPECT_FALSE(IsDirectory(made));
    EXPECT_TRUE(IsDirectory(empty));
    EXPECT_TRUE(IsFile(file));
  }
  // The counterpart of the "remove, nonexistent" row: the same call on the same directory now goes
  // through.
  EXPECT_EQ(Thrown([&] { RemoveDirectoryRecursive(empty); }), "none");
  EXPECT_FALSE(IsDirectory(empty));
}

TEST_F(FileFaultTest, ARuleCountsItsCallsAndMatchesItsLeafIgnoringCase) {
  // After the leaf come the number of calls to fail and the number of matching calls to let
  // through first. Here a does not match and uses up nothing, b is let through, the first a/b
  // throws and the second is past the limit. The a made by the first call is also the parent that
  // a/b needs.
  FailFileOperationForTest(FileOperation::kCreateDirectory, FileFault::kAccessDenied, L"B", 1, 1);
  EXPECT_EQ(Thrown([&] { CreateDirectory(WidePath(scratch_, "a")); }), "none");  // other leaf
  EXPECT_EQ(Thrown([&] { CreateDirectory(WidePath(scratch_, "b")); }), "none");  // succeeding
  EXPECT_EQ(Thrown([&] { CreateDirectory(WidePath(scratch_, "a/b")); }), "AccessDenied");
  EXPECT_EQ(Thrown([&] { CreateDirectory(WidePath(scratch_, "a/b")); }), "none");  // spent
  // The directory comes from the last call; had the failing one created it, the last would have
  // met an existing directory.
  EXPECT_TRUE(IsDirectory(WidePath(scratch_, "a/b")));
}

TEST_F(FileFaultTest, ASpentRuleLetsTheNextOneDecide) {
  // The rules are consulted in the order they were added. This one fails a single call and is then
  // spent, while the next has no count and takes over from the second call.
  FailFileOperationForTest(FileOperation::kDeleteFile, FileFault::kOSError, WString(), 1);
  FailFileOperationForTest(FileOperation::kDeleteFile, FileFault::kOutOfMemory);
  scratch_.WriteFile("f", "x");
  EXPECT_EQ(Thrown([&] { DeleteFile(WidePath(scratch_, "f")); }), "WinError 32");
  EXPECT_EQ(Thrown([&] { DeleteFile(WidePath(scratch_, "f")); }), "bad_alloc");
  ClearFileFaultsForTest();
  // The file is still there to delete, because neither faulted call reached the system.
  EXPECT_EQ(Thrown([&] { DeleteFile(WidePath(scratch_, "f")); }), "none");
}

}  // namespace
}  // namespace hj::brx::osdep

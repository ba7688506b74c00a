// Paths far beyond what the system accepts must fail like any other bad path:
// a reported failure, never a crash or a write past a buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/binary_file.h"
#include "hj/brx/osdep/directory_iterator.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/file_time.h"
#include "hj/brx/osdep/os_exception.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/registry.h"
#include "support/wide_paths.h"
#include "hj/brx/osdep/text_file.h"

namespace hj::brx::osdep {
namespace {

using hj::support::ScratchDirectory;

// What an operation did: "true", "false", "empty", or the exception's class.
std::string Outcome(const std::function<bool()>& call) {
  // Handlers are tried from the top, so the general exception::Exception comes last. Its text goes
  // into the result, which makes an unexpected class show its message in the failed comparison.
  // Anything outside that class passes through and fails the test.
  try {
    return call() ? "true" : "false";
  } catch (const WinError&) {
    return "WinError";
  } catch (const PosixError&) {
    return "PosixError";
  } catch (const exception::AccessDenied&) {
    return "AccessDenied";
  } catch (const exception::NonexistentException&) {
    return "NonexistentException";
  } catch (const exception::Exception& other) {
    return std::string("other: ") + other.what();
  }
}

// Runs each operation on two paths that break different limits. The expected column also records
// that the failure differs by function: false, an empty result, the minimum time or an exception
// of a certain class.
TEST(LongPathTest, EveryOperationReportsFailure) {
  ScratchDirectory scratch;
  // One component past the name limit, and a path past the path limit.
  const WString longName = WidePath(scratch, std::string(300, 'n'));
  std::string deep;
  // Each round adds 21 characters, 10500 in all and well over the 4096 of Linux, while every
  // component stays at 20. Only the total length is at fault, unlike in longName, whose single
  // component of 300 exceeds the usual 255.
  for (int i = 0; i < 500; ++i) deep += "level-of-a-deep-tree/";
  const WString longPath = WidePath(scratch, deep + "file");

  for (const WString& path : {longName, longPath}) {
    // The length tells the two paths apart in a failure message without printing them.
    SCOPED_TRACE(path.Length());
    // The rows are built anew for each path because their lambdas capture it by reference.
    struct Row {
      const char* name;
      std::function<bool()> call;
      const char* expected;
    };
    const Row rows[] = {
        {"IsDirectory", [&] { return IsDirectory(path); }, "false"},
        {"IsFile", [&] { return IsFile(path); }, "false"},
        {"DeleteFile",
         [&] {
           // Calls without a result return true afterwards, so an operation that wrongly succeeds
           // shows up as "true" against the expected class.
           DeleteFile(path);
           return true;
         },
         "WinError"},
        {"MoveFile",
         [&] {
           // Only the source is too long; the target is an ordinary path, so the failure has to
           // come from the source.
           MoveFile(path, WidePath(scratch, "x"));
           return true;
         },
         "WinError"},
        {"CreateDirectory",
         [&] {
           CreateDirectory(path);
           return true;
         },
         "AccessDenied"},
        {"CreateDirectories",
         [&] {
           // The added separator makes the last component a folder to create. Without it the long
           // name would count as a file name and be left alone, and the call could succeed.
           CreateDirectories(path + WString(L"/"));
           return true;
         },
         "AccessDenied"},
        {"RemoveDirectory",
         [&] {
           RemoveDirectory(path);
           return true;
         },
         "NonexistentException"},
        {"RemoveDirectoryRecursive",
         [&] {
           // The same answer as for a missing directory, so a caller cannot tell the two cases
           // apart by class.
           RemoveDirectoryRecursive(path);
           return true;
         },
         "NonexistentException"},
        {"GetFileLastWriteTime", [&] { return GetFileLastWriteTime(path) == AbsTimeMin; }, "true"},
        {"TextFile",
         [&] {
           TextFile file(NString(path), 0);
           return true;
         },
         "PosixError"},
        {"BinaryFile",
         [&] {
           BinaryFile file;
           file.Open(path, BinaryFile::kReadOnly);
           return true;
         },
         "PosixError"},
        {"DirectoryIterator",
         [&] { return DirectoryIterator().First(path + WString(L"/*")).IsEmpty(); }, "true"},
        {"RegKey",
         [&] {
           // The path serves as a key name here, so the registry code meets the same lengths.
           RegKey key(RegKey::kLocalMachine, path);
           return true;
         },
         "WinError"},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(Outcome(row.call), row.expected);
    }
  }
}

}  // namespace
}  // namespace hj::brx::osdep

// A fault knob for tests: makes chosen file and directory operations of this
// layer throw as if the system had refused them, so that the error ladders of
// installation and deletion can be driven rung by rung. Off by default; the
// operations then pay one relaxed atomic load. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

// The operations that consult the knob before they call the system.
enum class FileOperation : uint32_t {
  kCreateDirectory,  // CreateDirectory (so also each level of CreateDirectories)
  kRemoveDirectory,  // RemoveDirectoryUnchecked, the last step of every removal
  kDeleteFile,       // DeleteFile, also of the files of a tree being removed
  kOpenFile,         // BinaryFile::Open
};

// What an operation made to fail throws.
enum class FileFault : uint32_t {
  kAccessDenied,         // exception::AccessDenied naming the path
  kObjectAlreadyExists,  // exception::ObjectAlreadyExists
  kInvalidArgument,      // exception::InvalidArgument
  kNonexistent,          // exception::NonexistentException
  kOSError,              // WinError (ERROR_SHARING_VIOLATION: a file in use)
  kOutOfMemory,          // std::bad_alloc
};

constexpr uint32_t kEveryCallForTest = UINT32_MAX;

// From now on, of the calls of operation on a path whose leaf name is leaf
// (ignoring case; any path when leaf is empty), the first `succeeding` go
// through and the `failing` after them throw fault. Rules add up, the first
// matching one decides.
void FailFileOperationForTest(FileOperation operation, FileFault fault,
                              const WString& leaf = WString(), uint32_t failing = kEveryCallForTest,
                              uint32_t succeeding = 0);
void ClearFileFaultsForTest();

namespace detail {
extern std::atomic<uint32_t> fileFaultRules;
void ThrowFileFaultIfDue(FileOperation operation, const WString& path);
}  // namespace detail

// Called by the operations above before the system call; throws when a rule
// says this call fails.
inline void CheckFileFault(FileOperation operation, const WString& path) {
  if (detail::fileFaultRules.load(std::memory_order_relaxed) != 0) {
    detail::ThrowFileFaultIfDue(operation, path);
  }
}

}  // namespace hj::brx::osdep

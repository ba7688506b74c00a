// Windows error numbers for the system's errno values, so WinError's status
// table keeps its meaning: one table maps both ways. Stateless; thread-safe.
#pragma once

#include <cstdint>

namespace hj::brx::osdep {

// ERROR_GEN_FAILURE stands for an errno without a natural Windows error.
constexpr uint32_t kWindowsErrorGeneric = 31;

uint32_t WindowsErrorFromErrno(int errnoValue);
// The errno of a Windows error number, or -1 when none is natural.
int ErrnoFromWindowsError(uint32_t windowsError);
// The last system error (errno) as a Windows error number.
uint32_t GetLastError();

}  // namespace hj::brx::osdep

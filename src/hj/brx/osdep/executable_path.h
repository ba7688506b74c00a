// Where the host program's executable lies (the process's executable, not
// this library), from /proc/self/exe. Its directory and base name give the host
// program's INI file. Safe from any thread.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

// The executable's absolute path; when it cannot be read, WinError.
WString _GetExeFullPath();

// The executable's directory with a trailing '/'.
WString GetExeDirectory();

// The executable's leaf name up to its last '.' (the whole leaf without one).
WString GetExeBaseName();

// Makes the three calls above answer for this path instead; empty restores
// the real one. Lets tests place a host INI file beside a pretend executable.
void SetExeFullPathForTest(const WString& path);

}  // namespace hj::brx::osdep

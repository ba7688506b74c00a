// The socket library "RIVAVE": started and ended by count, so nested users
// each start it once and end it once. Safe from any thread.
#pragma once

#define HJ_RIVAVE_API __attribute__((visibility("default")))

extern "C" {
// In place of the library's ordinal 2: one more start.
HJ_RIVAVE_API void RivaveStartup();
// In place of ordinal 1: one start fewer (never below 0).
HJ_RIVAVE_API void RivaveCleanup();
// How many starts are not yet ended.
HJ_RIVAVE_API int RivaveStartedCount();
}

constexpr const char* kRivaveLibraryName = "RIVAVE";
constexpr const char* kRivaveStartupExport = "RivaveStartup";
constexpr const char* kRivaveCleanupExport = "RivaveCleanup";
constexpr const char* kRivaveCountExport = "RivaveStartedCount";

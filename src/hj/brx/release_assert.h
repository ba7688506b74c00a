// Release asserts: reports of a condition that a correct installation never
// meets (a library whose "GetInterface" returns the wrong interface). The
// registry chooses per machine: nothing (default), a message box, or a row in
// the process's internal event log. Reporting never throws and never stops
// the caller. Safe from any thread; one process-wide lock guards the log.
#pragma once

#include <cstdint>

#include "hj/brx/string_base.h"

namespace hj::brx {

// The values "ShowReleaseAsserts" and "ReleaseAssertLogFileSize" of the key
// "Common\BRX Shared" below the maker's key in HKEY_LOCAL_MACHINE; a missing
// key or value keeps the default.
struct ReleaseAssertSettings {
  static constexpr uint32_t kShowNothing = 0;
  static constexpr uint32_t kShowMessageBox = 1;
  static constexpr uint32_t kShowEventLog = 2;

  uint32_t show = kShowNothing;
  uint32_t logRows = 1000;  // read only for kShowEventLog
};
ReleaseAssertSettings ReadReleaseAssertSettings() noexcept;

// Reports as the settings say. The expression text is not shown.
void ReportReleaseAssert(const char* expression, const char* message, const char* sourceFile,
                         int32_t line) noexcept;

// Appends one event (priority 1000, sourceFile in the Module cell) to the
// process's event log, "BRX/Error Logs/<executable up to its first '.'>.html"
// below the maker's public application-data folder, created on first use with
// rows rows. Nothing is written when that folder is unknown or not absolute.
void WriteReleaseAssertToLog(const char* message, const NString& modulePath, const char* sourceFile,
                             int32_t line, uint32_t rows) noexcept;

// Forgets the process's event log, so the next event opens it again.
void ResetReleaseAssertLogForTest();

}  // namespace hj::brx

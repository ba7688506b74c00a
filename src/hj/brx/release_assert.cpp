#include "hj/brx/release_assert.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "hj/brx/event_log_file.h"
#include "hj/brx/exception.h"
#include "hj/brx/message_box.h"
#include "hj/brx/osdep/critical_section.h"
#include "hj/brx/osdep/executable_path.h"
#include "hj/brx/osdep/file_system.h"
#include "hj/brx/osdep/path.h"
#include "hj/brx/osdep/registry.h"
#include "hj/brx/osdep/scoped_lock.h"
#include "hj/brx/osdep/known_folders.h"

namespace hj::brx {
namespace {

constexpr uint32_t kEventPriority = 1000;
constexpr uint32_t kMessageBoxStyle = 0x201030;  // OK, exclamation, system modal, service notice
constexpr size_t kMessageBoxTextSize = 1000;     // at most 999 characters
constexpr const char* kMessageBoxCaption = "Unexpected Program Condition!";
constexpr const char* kMessageBoxFormat =
    "An unexpected condition occurred. Contact Veltrane with this information.\n"
    "    Module: %s:\n    File: %s\n    Line: %d\n\n    Message: %s\n";

osdep::CriticalSection& ReleaseAssertLogLock() {
  static osdep::CriticalSection lock;
  return lock;
}

// The process's log, created at its first event; guarded by the log lock.
std::unique_ptr<EventLogFile>& ProcessLog() {
  static std::unique_ptr<EventLogFile> log;
  return log;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The log's path for the executable at modulePath; empty when the maker's
// public folder is unknown, so that nothing lands in the working directory.
WString EventLogPath(const WString& modulePath) {
  const WString publicFolder = osdep::GetHJPubAppDataDir();
  if (!osdep::IsAbsolutePath(publicFolder.c_str())) return WString();
  const WString folder = osdep::JoinPath(publicFolder, WString(L"BRX/Error Logs/"));
  osdep::CreateDirectories(folder);
  const WString leaf = osdep::GetLeafName(modulePath);
  return folder + leaf.Substr(0, leaf.Find(L'.')) + L".html";
}

}  // namespace

ReleaseAssertSettings ReadReleaseAssertSettings() noexcept {
  ReleaseAssertSettings settings;
  try {
    const osdep::RegKey key(osdep::RegKey::kLocalMachine, WString(L"Common\\BRX Shared"));
    osdep::ReadRegDwordNoThrow(key, WString(L"ShowReleaseAsserts"), settings.show);
    if (settings.show == ReleaseAssertSettings::kShowEventLog) {
      osdep::ReadRegDwordNoThrow(key, WString(L"ReleaseAssertLogFileSize"), settings.logRows);
      settings.logRows = std::min(settings.logRows, EventLogFile::kMaxRows);
    }
  } catch (...) {
    // A missing key, or any other failure to read, keeps what was read so far.
  }
  return settings;
}

void ReportReleaseAssert(const char* /*expression*/, const char* message, const char* sourceFile,
                         int32_t line) noexcept {
  const ReleaseAssertSettings settings = ReadReleaseAssertSettings();
  if (settings.show != ReleaseAssertSettings::kShowMessageBox &&
      settings.show != ReleaseAssertSettings::kShowEventLog) {
    return;
  }
  try {
    bool moduleKnown = true;
    NString modulePath;
    try {
      modulePath = NString(osdep::_GetExeFullPath());
    } catch (const exception::Exception&) {
      moduleKnown = false;
      modulePath = "<unknown>";
    }
    if (settings.show == ReleaseAssertSettings::kShowMessageBox) {
      char text[kMessageBoxTextSize];
      std::snprintf(text, sizeof text, kMessageBoxFormat, modulePath.c_str(), OrEmpty(sourceFile),
                    line, OrEmpty(message));
      MessageBoxOnOwnThread(nullptr, text, kMessageBoxCaption, kMessageBoxStyle);
    } else if (moduleKnown) {
      WriteReleaseAssertToLog(message, modulePath, sourceFile, line, settings.logRows);
    }
  } catch (...) {
    // Reporting must never fail its caller.
  }
}

void WriteReleaseAssertToLog(const char* message, const NString& modulePath, const char* sourceFile,
                             int32_t line, uint32_t rows) noexcept {
  osdep::ScopedLock lock(ReleaseAssertLogLock());
  try {
    std::unique_ptr<EventLogFile>& log = ProcessLog();
    if (!log) {
      const WString path = EventLogPath(WString(modulePath));
      if (path.IsEmpty()) return;
      log = std::make_unique<EventLogFile>(path, rows, 0);
    }
    if (log->IsOpen()) {
      log->Append(AbsTime::Now(), kEventPriority, NString(OrEmpty(sourceFile)), line,
                  NString(OrEmpty(message)));
    }
  } catch (...) {
    // The event is lost; the caller carries on with its own failure path.
  }
}

void ResetReleaseAssertLogForTest() {
  osdep::ScopedLock lock(ReleaseAssertLogLock());
  ProcessLog().reset();
}

}  // namespace hj::brx

// The runtime's eleven tunable settings, read from section "WebServices" of
// "webservices.ini" into one process-wide table. Options is the handle
// through which the runtime reaches the table and owns its loading. The table
// is written only while the module starts (under its lock) and read without
// a lock afterwards.
#pragma once

#include <cstdint>

#include "hj/brx/ini_reader.h"
#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace belmix {

// Positions in the table, in file order.
enum OptionId : uint32_t {
  kSessionMaxAgeInSeconds = 0,
  kMaximumSessionCount,
  kMaximumBytesPerSession,
  kDefaultSystemAdminThreadTimer,
  kEnableSysAdminHousekeeping,
  kShutdownTimeout,
  kEnableStatusManager,
  kValidTimestampWindow,
  kSecurityAPIKey,
  kMaximumPackageSizeInMegabytes,   // the largest package the file-transfer service takes
  kMaximumWorkerPercentPerService,  // of the host's workers, what one service's requests may hold
  kOptionCount
};

enum OptionKind : uint32_t { kTextOption = 0, kIntegerOption = 1, kBooleanOption = 2 };

struct OptionRecord {
  hj::brx::WString optionText;  // the value as read; empty before the first load
  int32_t intValue = 0;
  bool boolValue = true;
  uint32_t optionKind;
  const char* keyName;
  const char* defaultText;  // null: the empty text
  // An integer below this is out of range and falls back to the default.
  int32_t minimum;
};

class Options {
 public:
  static constexpr const char* kSectionName = "WebServices";

  Options() = default;
  virtual ~Options() = default;
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;

  // Fills the table from the file; a missing or unreadable file or a missing
  // section gives every option its default, a missing key that option's.
  void Load(hj::brx::StatusChain& status);
  void LoadDefaults(hj::brx::StatusChain& status);
  void ReadOption(IniStructForwardReferenceTag* ini, const char* section, OptionRecord& record,
                  hj::brx::StatusChain& status);

  // Stores the text and its typed value: integers in base 10 up to the first
  // non-digit, booleans true for "true" in any case. An integer that does not
  // fit 32 bits or lies below the record's minimum takes the default instead.
  static void SetOptionValue(OptionRecord& record, const hj::brx::WString& text);

  // The public application-data folder / "Web Services Orlo 64-bit" / "webservices.ini".
  static hj::brx::NString GetIniFilePath();

  // The table, for readers after start-up.
  const OptionRecord& Get(OptionId id) const;
  int32_t IntValue(OptionId id) const { return Get(id).intValue; }
  bool BoolValue(OptionId id) const { return Get(id).boolValue; }
};

}  // namespace belmix

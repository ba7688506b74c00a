#include "service_model/common/options.h"

#include <climits>
#include <memory>
#include <new>

#include "hj/brx/exception.h"
#include "hj/brx/osdep/integer_text.h"
#include "hj/brx/osdep/path.h"
#include "service_model/common/belmix_logger.h"
#include "service_model/common/service_model_status.h"
#include "service_model/common/services_tree.h"

namespace belmix {
namespace {

using hj::brx::NString;
using hj::brx::WString;

// The process-wide table, in file order. Counts, sizes and times may not be
// negative; the administration thread's wait may not be 0 either (it would spin).
OptionRecord g_options[kOptionCount] = {
    {{}, 0, true, kIntegerOption, "SessionMaxAgeInSeconds", "300", 0},
    {{}, 0, true, kIntegerOption, "MaximumSessionCount", "128", 0},
    {{}, 0, true, kIntegerOption, "MaximumBytesPerSession", "500", 0},
    {{}, 0, true, kIntegerOption, "DefaultSystemAdminThreadTimer", "250", 1},
    {{}, 0, true, kBooleanOption, "EnableSysAdminHousekeeping", "false", 0},
    {{}, 0, true, kIntegerOption, "ShutdownTimeout", "15000", 0},
    {{}, 0, true, kBooleanOption, "EnableStatusManager", "true", 0},
    {{}, 0, true, kIntegerOption, "ValidTimestampWindow", nullptr, 0},
    {{}, 0, true, kTextOption, "SecurityAPIKey", nullptr, INT_MIN},
    {{}, 0, true, kIntegerOption, "MaximumPackageSizeInMegabytes", "2048", 1},
    {{}, 0, true, kIntegerOption, "MaximumWorkerPercentPerService", "75", 1},
};

constexpr wchar_t kFileName[] = L"webservices.ini";

const char* DefaultOrEmpty(const OptionRecord& record) {
  return record.defaultText != nullptr ? record.defaultText : "";
}
WString DefaultText(const OptionRecord& record) { return WString(DefaultOrEmpty(record)); }

// Reads the options file. A missing file is usual (every option has a
// default); a file that exists but cannot be read is worth an error line.
bool ReadFile(IniStructForwardReferenceTag* ini) {
  const NString path = Options::GetIniFilePath();
  const int result = Ini_ReadFromFile(ini, path.c_str());
  if (result != 0 && result != kIniCannotOpen) {
    hj::traceengine::TraceError(Logger(), "Options::Load",
                                "reading '%s' failed with %d; every option takes its default",
                                path.c_str(), result);
  }
  return result == 0;
}

// Whether the text is a whole decimal number, blanks around it allowed.
bool IsWholeNumber(const WString& text) {
  const NString narrow(text);
  const uint32_t first = narrow.FindFirstNotOf(" \t");
  if (first == NString::npos) return false;
  const uint32_t last = narrow.FindLastNotOf(" \t");
  const uint32_t digits = narrow[first] == '-' || narrow[first] == '+' ? first + 1 : first;
  if (digits > last) return false;
  const NString body = narrow.Substr(digits, last - digits + 1);
  return body.FindFirstNotOf("0123456789") == NString::npos;
}

// A value from the file that the option's kind does not take whole: the
// conversion still applies, and the line says what it made of it.
void WarnAboutValue(const OptionRecord& record, const WString& text) {
  if (record.optionKind == kBooleanOption && !text.EqualsNoCase(L"true") &&
      !text.EqualsNoCase(L"false")) {
    hj::traceengine::TraceError(
        Logger(), "Options::ReadOption",
        "warning: %s='%s' in '%s' is neither true nor false; it reads as false", record.keyName,
        NString(text).c_str(), Options::GetIniFilePath().c_str());
  } else if (record.optionKind == kIntegerOption && !IsWholeNumber(text)) {
    hj::traceengine::TraceError(Logger(), "Options::ReadOption",
                                "warning: %s='%s' in '%s' is not a whole number; it reads as %d",
                                record.keyName, NString(text).c_str(),
                                Options::GetIniFilePath().c_str(), record.intValue);
  }
}

// Keys of the section that name no option, most likely typing errors.
void WarnAboutUnknownKeys(IniStructForwardReferenceTag* ini) {
  Ini_ForEachItem(
      ini, Options::kSectionName,
      [](const char* name, void*) {
        const WString key(name);
        for (const OptionRecord& record : g_options) {
          if (key.EqualsNoCase(WString(record.keyName).c_str())) return;
        }
        hj::traceengine::TraceError(Logger(), "Options::Load",
                                    "warning: unknown key '%s' in section [%s] of '%s', ignored",
                                    name, Options::kSectionName, Options::GetIniFilePath().c_str());
      },
      nullptr);
}

struct IniDisposer {
  void operator()(IniStructForwardReferenceTag* ini) const { Ini_Dispose(ini); }
};

}  // namespace

void Options::SetOptionValue(OptionRecord& record, const WString& text) {
  record.optionText = text;
  if (record.optionKind == kBooleanOption) {
    record.boolValue = text.EqualsNoCase(L"true");
  } else if (record.optionKind == kIntegerOption) {
    int32_t value = 0;
    try {
      value = hj::brx::osdep::StringToInteger<int32_t>(text, 10);
    } catch (const hj::brx::exception::UnableToConvert&) {
      value = INT_MIN;  // beyond 32 bits: out of range like a value below the minimum
    }
    if (value < record.minimum) {
      if (IsWholeNumber(text)) {  // otherwise the reader says that it is none
        hj::traceengine::TraceError(Logger(), "Options::SetOptionValue",
                                    "%s='%s' is out of range; the default '%s' applies",
                                    record.keyName, NString(text).c_str(), DefaultOrEmpty(record));
      }
      SetOptionValue(record, DefaultText(record));
      return;
    }
    record.intValue = value;
  }
}

void Options::LoadDefaults(hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  for (OptionRecord& record : g_options) SetOptionValue(record, DefaultText(record));
}

void Options::ReadOption(IniStructForwardReferenceTag* ini, const char* section,
                         OptionRecord& record, hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  const char* text = nullptr;
  if (Ini_GetString(ini, section, record.keyName, &text) == 1) {
    const WString value(text);
    SetOptionValue(record, value);
    WarnAboutValue(record, value);
  } else {
    SetOptionValue(record, DefaultText(record));
  }
}

void Options::Load(hj::brx::StatusChain& status) {
  if (status.IsError()) return;
  try {
    std::unique_ptr<IniStructForwardReferenceTag, IniDisposer> ini(Ini_New(false));
    if (!ini || !ReadFile(ini.get()) || Ini_SectionExists(ini.get(), kSectionName) != 1) {
      LoadDefaults(status);
      return;
    }
    WarnAboutUnknownKeys(ini.get());
    for (OptionRecord& record : g_options) ReadOption(ini.get(), kSectionName, record, status);
  } catch (const std::bad_alloc&) {
    status.SetError(kStatusModelOutOfMemory);
  }
}

NString Options::GetIniFilePath() { return NString(ServicesTree::Below(kFileName)); }

const OptionRecord& Options::Get(OptionId id) const { return g_options[id]; }

}  // namespace belmix

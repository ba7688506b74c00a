// Status codes that Tav execution and the service-library container set in a
// status chain. Negative codes are errors. The family -67000 to -67037 is
// shared with service management, which adds its own codes to it.
#pragma once

#include <cstdint>

namespace tarvel {

constexpr int32_t kStatusNoFunctionTable = -67000;   // no C-interface table or no data address
constexpr int32_t kStatusUnknownService = -67001;    // no application for the service handle
constexpr int32_t kStatusAppNotCreated = -67002;     // the engine application could not be opened
constexpr int32_t kStatusTavRefNotCreated = -67003;  // a Tav reference could not be opened
constexpr int32_t kStatusAllocationFailure = -67004;
constexpr int32_t kStatusUnknownTav = -67005;  // no manager for the Tav name
constexpr int32_t kStatusTavAlreadyCached = -67006;
constexpr int32_t kStatusServiceRegistered = -67007;  // the service handle is registered already
constexpr int32_t kStatusNothingCached = -67008;      // a flush without a cached Tav
constexpr int32_t kStatusTavCallFailed = -67009;
constexpr int32_t kStatusUnsupportedType = -67010;  // a data type the copy cannot carry
constexpr int32_t kStatusCopyToTerminal = -67011;   // writing a value into a terminal failed
constexpr int32_t kStatusChecksum = -67019;         // checksum not obtainable or not matching
constexpr int32_t kStatusUnexpected = -67023;       // registry read, wait or loading exception
constexpr int32_t kStatusNoRunExport = -67024;
constexpr int32_t kStatusNoInitExport = -67025;
constexpr int32_t kStatusNoPauseExport = -67026;
constexpr int32_t kStatusNoResumeExport = -67027;
constexpr int32_t kStatusNoFinalizeExport = -67028;
constexpr int32_t kStatusNoSysAdminExport = -67029;
constexpr int32_t kStatusLibraryNotLoaded = -67030;  // the service library could not be loaded

}  // namespace tarvel

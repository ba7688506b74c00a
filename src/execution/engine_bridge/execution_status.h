// The runtime's status family -67000 to -67037, one table for every subsystem
// that sets these codes in a status chain (Tav execution and the service
// library container, service management, status publishing, the front end).
// Negative codes are errors. Some ids carry more than one meaning on purpose,
// each under its own name: -67016 (a directory tree not removed; an upload
// file or a script page not opened or written) and -67023 (an unexpected
// failure of a registry read, wait or load; the upload folder not made; an
// exception while loading or creating status points).
#pragma once

#include <cstdint>

#include "hj/brx/named_id.h"

namespace tarvel {

#define TARVEL_STATUS_CODES(X)                                                                     \
  X(std::int32_t, kStatusNoFunctionTable, -67000) /* no C-interface table or no data address */    \
  X(std::int32_t, kStatusUnknownService, -67001)  /* no application for the service handle */      \
  X(std::int32_t, kStatusAppNotCreated, -67002)   /* the engine application could not be opened */ \
  X(std::int32_t, kStatusTavRefNotCreated, -67003) /* a Tav reference could not be opened */       \
  X(std::int32_t, kStatusAllocationFailure, -67004)                                                \
  X(std::int32_t, kStatusUnknownTav, -67005) /* no manager for the Tav name */                     \
  X(std::int32_t, kStatusTavAlreadyCached, -67006)                                                 \
  X(std::int32_t, kStatusServiceRegistered, -67007) /* the service handle is registered already */ \
  X(std::int32_t, kStatusNothingCached, -67008)     /* a flush without a cached Tav */             \
  X(std::int32_t, kStatusTavCallFailed, -67009)                                                    \
  X(std::int32_t, kStatusUnsupportedType, -67010) /* a data type the copy cannot carry */          \
  X(std::int32_t, kStatusCopyToTerminal, -67011)  /* writing a value into a terminal failed */     \
  X(std::int32_t, kStatusBadDescription, -67012)  /* unreadable, missing or refused key */         \
  X(std::int32_t, kStatusMoreThanOneIni, -67013)  /* a service directory with two descriptions */  \
  X(std::int32_t, kStatusQueueShutDown, -67015)   /* a command after the queue stopped */          \
  X(std::int32_t, kStatusRemoveFailed, -67016)    /* a directory tree that cannot be removed */    \
  X(std::int32_t, kStatusTempFileFailure,                                                          \
    -67016)                             /* an upload file not opened or not fully written */       \
  X(std::int32_t, kStatusNoIni, -67017) /* a service directory without a description */            \
  X(std::int32_t, kStatusPointFailure, -67018)    /* a point not created, or a write refused */    \
  X(std::int32_t, kStatusChecksum, -67019)        /* checksum not obtainable or not matching */    \
  X(std::int32_t, kStatusCreateDirFailed, -67021) /* an instance directory that cannot be made */  \
  X(std::int32_t, kStatusUnexpected, -67023)      /* registry read, wait or loading exception */   \
  X(std::int32_t, kStatusTempFolderFailure, -67023) /* the upload folder could not be made */      \
  X(std::int32_t, kStatusPointException, -67023)    /* an exception while loading or creating */   \
  X(std::int32_t, kStatusNoRunExport, -67024)                                                      \
  X(std::int32_t, kStatusNoInitExport, -67025)                                                     \
  X(std::int32_t, kStatusNoPauseExport, -67026)                                                    \
  X(std::int32_t, kStatusNoResumeExport, -67027)                                                   \
  X(std::int32_t, kStatusNoFinalizeExport, -67028)                                                 \
  X(std::int32_t, kStatusNoSysAdminExport, -67029)                                                 \
  X(std::int32_t, kStatusLibraryNotLoaded, -67030) /* the service library could not be loaded */   \
  X(std::int32_t, kStatusPlatformMismatch, -67031) /* not built for "Windows x64" */               \
  X(std::int32_t, kStatusInvalidServiceType, -67032)                                               \
  X(std::int32_t, kStatusNameInUse, -67033) /* name or alias of a loaded service */                \
  X(std::int32_t, kStatusNotFound, -67034)  /* no entry for a service handle or Tav name */        \
  X(std::int32_t, kStatusScriptFailed,                                                             \
    -67035) /* no "espHandler" on the host, or the page failed */                                  \
  X(std::int32_t, kStatusUploadBufferFull,                                                         \
    -67036) /* a multipart line or part outgrew the body buffer */                                 \
  X(std::int32_t, kStatusMalformedMultipart,                                                       \
    -67037) /* no boundary, bad state or a truncated body */

TARVEL_STATUS_CODES(HJ_NAMED_ID_CONSTANT)
inline constexpr hj::brx::NamedId kStatusCodes[] = {TARVEL_STATUS_CODES(HJ_NAMED_ID_ROW)};

}  // namespace tarvel

/*
 * Looks up both entries once, at construction; if the library did not load, they stay null and
 * calls do nothing.
 */
#include "publishing/socket_library.h"

#include "networking/rivave.h"

namespace ukm {

SocketLibrary::SocketLibrary() : library_(hj::brx::WString(kRivaveLibraryName)) {
  if (!library_.IsLoaded()) return;
  start_ = reinterpret_cast<Entry>(library_.GetProcAddress(kRivaveStartupExport, true));
  end_ = reinterpret_cast<Entry>(library_.GetProcAddress(kRivaveCleanupExport, true));
}

}  // namespace ukm

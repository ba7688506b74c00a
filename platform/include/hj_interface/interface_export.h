// The interface-export rule of libraries the runtime loads at run time (the
// trace engine, the server points, the networking core): what their
// "GetInterface" export takes and gives back. The runtime's side is
// hj::brx::GetInterfaceCall; a library includes only this header.
#pragma once

#include <cstdint>
#include <cstring>

#include "hj_interface/ref_counted.h"

namespace hj::brx {

// The caller's status chain. A library touches only its first field, the
// 32-bit code (0 success, negative error), through SetInterfaceStatus.
struct StatusChain;

// GetInterface(version, status), with C linkage:
// - answers the interface of that version and sets the code to 0 (or a
//   warning); the pointer carries one reference that now belongs to the
//   caller (the library has counted it with AddRef before returning);
// - or answers null with an error code (E_NOINTERFACE for a version it does
//   not offer).
// The runtime presets the code to E_FAIL, so an export that sets none fails.
// With an error code the runtime releases any pointer returned anyway; with a
// code that is not an error it keeps the reference and releases it once done.
using GetInterfaceExport = IRefCounted* (*)(std::uint32_t version, StatusChain* status);

constexpr std::int32_t kInterfaceNotOffered = static_cast<std::int32_t>(0x80004002u);

inline void SetInterfaceStatus(StatusChain* status, std::int32_t code) {
  std::memcpy(static_cast<void*>(status), &code, sizeof code);
}

}  // namespace hj::brx

// Names of ".krws" package files: the service's name, optionally '-' and a
// GUID of 36 hexadecimal digits and hyphens (no braces), then ".krws". Giving
// every installed copy a GUID gives it a directory of its own. Stateless.
#pragma once

#include <cstdint>

#include "hj/brx/status_chain.h"
#include "hj/brx/string_base.h"

namespace belmix {

// True when the whole text is 8-4-4-4-12 hexadecimal digits of either case
// joined by '-'; false at once when the status holds an error.
bool IsGUIDString(const hj::brx::NString& text, hj::brx::StatusChain& status);

// Cuts the last n characters off the name, then appends '-', a new upper-case
// GUID and ".krws". Throws InitializationFailure when no GUID can be made.
void AppendGUIDToPackageName(hj::brx::WString& name, uint32_t n);

// A name that ends with ".krws" in any case gets that ending in lower case,
// as packages are named once taken; false, the name untouched, otherwise.
bool NormalisePackageExtension(hj::brx::WString& name);

// A name that contains ".krws" is taken to end with it: unless the 36
// characters before its last 5 are a GUID, those 5 become '-', a new GUID and
// ".krws". Other names are left alone. A GUID that cannot be made sets -67506.
void EnsureGUIDInPackageName(hj::brx::WString& name, hj::brx::StatusChain& status);

}  // namespace belmix

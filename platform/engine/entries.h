// Fill the C-interface table, area by area, with the entries that a table
// of the given version offers; the rest stay null.
#pragma once

#include <string>

#include "engine/kr_cint_table.h"

namespace krengine {

// Writes a new string handle holding text into the caller's out slot, which
// need not be aligned; the slot is left alone when the handle cannot be made.
int32_t HandOutText(const std::string& text, void* out);

void FillEngineEntries(KRCIntTable& table, int32_t version);   // start, applications
void FillTavEntries(KRCIntTable& table, int32_t version);      // Tav references
void FillDataEntries(KRCIntTable& table, int32_t version);     // handles, paths, types
void FillProjectEntries(KRCIntTable& table, int32_t version);  // projects and items

}  // namespace krengine
